/*
 * Hands out each phase's sorted batch merged with the pairs that arrive meanwhile. The caller runs
 * beginPhase, then nextPair until it answers false, then endPhase. What was not delivered, or came
 * again after its delivery, goes back to the scheduled pairs.
 */
#include "CollisionSchedule.h"

#include <algorithm>

void CollisionSchedule::beginPhase() {
  // Sorting serves unique, which drops only neighbouring repeats, and the binary search in
  // wasDelivered.
  std::sort(scheduled.begin(), scheduled.end());
  scheduled.erase(std::unique(scheduled.begin(), scheduled.end()), scheduled.end());
  batch.swap(scheduled);
  scheduled.clear();
  cursor = 0;
  isOpen = false;
}

void CollisionSchedule::takeLateOnes() {
  for (Key const key : scheduled)
    if (!(isOpen && key == open)) late.insert(key);
  scheduled.clear();
}

bool CollisionSchedule::wasDelivered(Key key) const {
  return std::binary_search(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(cursor), key) ||
         deliveredLate.count(key) != 0;
}

bool CollisionSchedule::nextPair(Pair& pair) {
  takeLateOnes();
  isOpen = false;
  Key key;
  for (;;) {
    bool const batchLeft = cursor < batch.size();
    if (!batchLeft && late.empty()) return false;
    if (batchLeft && (late.empty() || batch[cursor] <= *late.begin())) {
      key = batch[cursor++];
      // With equal keys the batch goes first, and the late copy is dropped so that the pair is not
      // given twice.
      late.erase(key);
      break;
    }
    key = *late.begin();
    late.erase(late.begin());
    if (wasDelivered(key)) {
      nextPhase.push_back(key);
      continue;
    }
    deliveredLate.insert(key);
    break;
  }
  open = key;
  isOpen = true;
  pair = pairOf(key);
  return true;
}

void CollisionSchedule::endPhase() {
  // Runs while isOpen still holds, so a pair scheduled again during its own delivery is dropped
  // and not carried over.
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
