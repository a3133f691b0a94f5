// Hash map with collision chains of Entry nodes; the id tables, key
// bindings and role types use it. Its buckets follow one of two policies:
// - fixed: the count given at construction, and the hash value's
//   non-negative remainder by it as the bucket;
// - growing: the count doubles whenever the map holds more entries than
//   buckets, and each hash value is first spread over 32 bits by a
//   multiplier drawn at random once per process, so that no choice of keys
//   (ids that are all multiples of 1000, say) crowds one bucket, whatever
//   the keys' sender knows of the map.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

// Integers and enumerations (key codes among them) hash to their own value.
template <class K>
int defaultHashFunction(K const& key) {
  static_assert(std::is_integral<K>::value || std::is_enum<K>::value,
                "no default hash function for this key type");
  return static_cast<int>(key);
}

// The sum of the bytes, each taken as a signed 8-bit value.
template <>
inline int defaultHashFunction<std::string>(std::string const& key) {
  int sum = 0;
  for (char byte : key)
    sum += static_cast<signed char>(byte);
  return sum;
}

// One node of a collision chain. An entry owns the rest of its chain.
template <class K, class V>
class Entry {
public:
  explicit Entry(K const& key) : key(key), datum(), next(nullptr) {}
  Entry(Entry const&) = delete;
  Entry& operator=(Entry const&) = delete;

  // Deletes the rest of the chain one entry at a time: a recursive delete
  // would use stack in proportion to the chain's length.
  ~Entry() {
    Entry* rest = next;
    while (rest != nullptr) {
      Entry* following = rest->next;
      rest->next = nullptr;
      delete rest;
      rest = following;
    }
  }

  // The datum stored under `key` in this chain; appends an entry when none.
  V& access(K const& key) {
    Entry* entry = this;
    for (;;) {
      if (entry->key == key)
        return entry->datum;
      if (entry->next == nullptr) {
        entry->next = new Entry(key);
        return entry->next->datum;
      }
      entry = entry->next;
    }
  }

  bool has(K const& key) const {
    for (Entry const* entry = this; entry != nullptr; entry = entry->next)
      if (entry->key == key)
        return true;
    return false;
  }

  K const key;
  V datum;
  Entry* next;
};

// Unlinks the entry with `key` from the chain that starts at `head` and
// deletes it alone.
template <class K, class V>
void removeFromBucket(Entry<K, V>*& head, K const& key) {
  Entry<K, V>** link = &head;
  while (*link != nullptr && !((*link)->key == key))
    link = &(*link)->next;
  Entry<K, V>* removed = *link;
  if (removed == nullptr)
    return;
  *link = removed->next;
  removed->next = nullptr;
  delete removed;
}

enum class BucketPolicy { fixed, growing };

// The odd multiplier of growing maps, the same for all of them.
inline std::uint64_t bucketSpreadingMultiplier() {
  static std::uint64_t const multiplier = [] {
    std::random_device device;
    return ((std::uint64_t(device()) << 32) ^ device()) | 1;
  }();
  return multiplier;
}

template <class K, class V>
class HashMap {
public:
  HashMap(int bucketsNo, int (*hashFunction)(K const&), BucketPolicy policy = BucketPolicy::fixed)
      : bucketsNo(bucketsNo), hashFunction(hashFunction), buckets(new Entry<K, V>*[bucketsNo]()), policy(policy) {}
  HashMap(HashMap const&) = delete;
  HashMap& operator=(HashMap const&) = delete;

  ~HashMap() {
    clear();
    delete[] buckets;
  }

  // An absent key is added with a value-initialised datum.
  V& operator[](K const& key) { return access(key); }

  V& access(K const& key) {
    if (policy == BucketPolicy::growing && !isDefinedOn(key)) makeRoomForOneMore();
    Entry<K, V>*& head = bucketOf(key);
    if (head == nullptr) {
      head = new Entry<K, V>(key);
      return head->datum;
    }
    return head->access(key);
  }

  V& insert(K const& key, V const& value) { return access(key) = value; }

  bool isDefinedOn(K const& key) const {
    Entry<K, V> const* head = buckets[bucketIndex(key)];
    return head != nullptr && head->has(key);
  }

  void remove(K const& key) {
    if (policy == BucketPolicy::growing && isDefinedOn(key)) --entriesNo;
    removeFromBucket(bucketOf(key), key);
  }

  // Empties the map; the buckets stay allocated.
  void clear() {
    for (int i = 0; i < bucketsNo; ++i) {
      delete buckets[i];
      buckets[i] = nullptr;
    }
    entriesNo = 0;
  }

  int getBucketsNo() const { return bucketsNo; }

protected:
  static constexpr int largestBucketsNo = 1 << 30;

  int bucketIndex(K const& key) const { return bucketIndex(key, bucketsNo); }

  int bucketIndex(K const& key, int count) const {
    int const hash = hashFunction(key);
    if (policy == BucketPolicy::growing) {
      auto const spread = std::uint32_t((std::uint64_t(std::uint32_t(hash)) * bucketSpreadingMultiplier()) >> 32);
      return int(spread % std::uint32_t(count));
    }
    int const remainder = hash % count;
    return remainder < 0 ? remainder + count : remainder;
  }

  Entry<K, V>*& bucketOf(K const& key) { return buckets[bucketIndex(key)]; }

  void makeRoomForOneMore() {
    if (++entriesNo > bucketsNo && bucketsNo <= largestBucketsNo / 2) rebuildWith(2 * bucketsNo);
  }

  // Moves every entry into `count` new buckets, each chain in its order.
  void rebuildWith(int count) {
    auto** rebuilt = new Entry<K, V>*[count]();
    std::vector<Entry<K, V>**> ends(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) ends[std::size_t(i)] = &rebuilt[i];
    for (int i = 0; i < bucketsNo; ++i) {
      for (Entry<K, V>* entry = buckets[i]; entry != nullptr;) {
        Entry<K, V>* const following = entry->next;
        entry->next = nullptr;
        Entry<K, V>**& end = ends[std::size_t(bucketIndex(entry->key, count))];
        *end = entry;
        end = &entry->next;
        entry = following;
      }
    }
    delete[] buckets;
    buckets = rebuilt;
    bucketsNo = count;
  }

  int bucketsNo;
  int (*hashFunction)(K const&);
  Entry<K, V>** buckets;
  BucketPolicy const policy;
  int entriesNo = 0;  // counted by growing maps only
};
