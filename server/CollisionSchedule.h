// The pairs of objects scheduled to collide, as (lower id, higher id), and
// the order in which the collision phase delivers them: lowest pair first,
// including pairs that the reactions schedule during the phase.
//
// A pair is delivered once per phase: reactions that keep a group of
// objects overlapping would otherwise schedule each other's pairs again and
// again, and the phase would never end. A pair scheduled again after its
// delivery waits for the next phase; scheduled again during its own
// delivery, it is delivered once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class CollisionSchedule {
public:
  using Pair = std::pair<int, int>;

  // Any number of times: a pair is kept once. Ids are not negative.
  void schedule(int lessId, int greaterId) { scheduled.push_back(keyOf(lessId, greaterId)); }

  void beginPhase();
  // The phase begun has no pair at all.
  bool isPhaseEmpty() const { return batch.empty(); }
  // Ends the delivery of the pair it last gave and gives the next one, or
  // answers false when the phase has no more.
  bool nextPair(Pair& pair);
  // What waits for the next phase, also what an interrupted phase did not reach.
  void endPhase();

private:
  // A pair as one number that sorts as the pair does, which sorts faster.
  using Key = std::uint64_t;
  static Key keyOf(int lessId, int greaterId) {
    return static_cast<Key>(static_cast<std::uint32_t>(lessId)) << 32 | static_cast<std::uint32_t>(greaterId);
  }
  static Pair pairOf(Key key) { return Pair(static_cast<int>(key >> 32), static_cast<int>(key & 0xffffffffu)); }

  void takeLateOnes();
  bool wasDelivered(Key key) const;

  std::vector<Key> scheduled;  // since the last look, unsorted, repeated
  std::vector<Key> batch;      // the phase's pairs at its start, sorted, once each
  std::size_t cursor = 0;      // batch[0, cursor) are delivered
  std::set<Key> late;          // scheduled during the phase, not delivered
  std::set<Key> deliveredLate;
  std::vector<Key> nextPhase;
  Key open = 0;
  bool isOpen = false;
};
