// The objects whose velocity, acceleration or angular velocity is not zero,
// walked in increasing id order by every step. A flat vector keeps the walk
// in one block of memory: insertions wait in a second vector and erasures
// leave a hole, both settled before the next walk.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

class ObjectInstance;

class MotionSet {
public:
  void insert(int id, ObjectInstance* object) { pending.emplace_back(id, object); }

  void erase(int id) {
    if (pending.size() > 32) settle();
    auto const place = std::lower_bound(members.begin(), members.end(), id,
                                        [](Member const& member, int key) { return member.first < key; });
    if (place != members.end() && place->first == id && place->second != nullptr) {
      place->second = nullptr;
      ++holes;
      return;
    }
    auto const waiting = std::find_if(pending.begin(), pending.end(), [id](Member const& m) { return m.first == id; });
    if (waiting != pending.end()) pending.erase(waiting);
  }

  // Calls f with each object in increasing id order; f must not change the set.
  template <class F> void forEach(F&& f) {
    forEach(f, [](ObjectInstance&, int) {});
  }

  // The same, and calls ahead(object, stage) for stages 2, 1 and 0 while f
  // is still some members before that object, so that ahead can prefetch
  // what f will read of it, one level of memory deeper at each stage.
  template <class F, class Ahead> void forEach(F&& f, Ahead&& ahead) {
    settle();
    std::size_t const count = members.size();
    for (std::size_t i = 0; i < count; ++i) {
      for (int stage = 2; stage >= 0; --stage) {
        std::size_t const later = i + prefetchDistance * (stage + 1);
        if (later < count) ahead(*members[later].second, stage);
      }
      f(*members[i].second);
    }
  }

private:
  using Member = std::pair<int, ObjectInstance*>;
  static constexpr std::size_t prefetchDistance = 4;

  void settle() {
    if (holes > 0) {
      members.erase(std::remove_if(members.begin(), members.end(), [](Member const& m) { return m.second == nullptr; }),
                    members.end());
      holes = 0;
    }
    if (!pending.empty()) {
      std::sort(pending.begin(), pending.end());
      std::size_t const middle = members.size();
      members.insert(members.end(), pending.begin(), pending.end());
      std::inplace_merge(members.begin(), members.begin() + static_cast<std::ptrdiff_t>(middle), members.end());
      pending.clear();
    }
  }

  std::vector<Member> members;  // sorted by id; erased members are holes
  std::vector<Member> pending;
  std::size_t holes = 0;
};
