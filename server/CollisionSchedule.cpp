#include "CollisionSchedule.h"

#include <algorithm>

void CollisionSchedule::beginPhase() {
  std::sort(scheduled.begin(), scheduled.end());
  scheduled.erase(std::unique(scheduled.begin(), scheduled.end()), scheduled.end());
  batch.swap(scheduled);
  scheduled.clear();
  cursor = 0;
  isOpen = false;
}

void CollisionSchedule::takeLateOnes() {
  for (Pair const& pair : scheduled)
    if (!(isOpen && pair == open)) late.insert(pair);
  scheduled.clear();
}

bool CollisionSchedule::wasDelivered(Pair const& pair) const {
  return std::binary_search(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(cursor), pair) ||
         deliveredLate.count(pair) != 0;
}

bool CollisionSchedule::nextPair(Pair& pair) {
  takeLateOnes();
  isOpen = false;
  for (;;) {
    bool const batchLeft = cursor < batch.size();
    if (!batchLeft && late.empty()) return false;
    if (batchLeft && (late.empty() || batch[cursor] <= *late.begin())) {
      pair = batch[cursor++];
      late.erase(pair);
      break;
    }
    pair = *late.begin();
    late.erase(late.begin());
    if (wasDelivered(pair)) {
      nextPhase.push_back(pair);
      continue;
    }
    deliveredLate.insert(pair);
    break;
  }
  open = pair;
  isOpen = true;
  return true;
}

void CollisionSchedule::endPhase() {
  takeLateOnes();
  isOpen = false;
  nextPhase.insert(nextPhase.end(), batch.begin() + static_cast<std::ptrdiff_t>(cursor), batch.end());
  nextPhase.insert(nextPhase.end(), late.begin(), late.end());
  scheduled.swap(nextPhase);
  nextPhase.clear();
  batch.clear();
  cursor = 0;
  late.clear();
  deliveredLate.clear();
}
