// Hash map with a bucket count fixed at construction and collision chains of
// Entry nodes; the id tables, key bindings and role types use it.
#pragma once

#include <string>
#include <type_traits>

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

template <class K, class V>
class HashMap {
public:
  HashMap(int bucketsNo, int (*hashFunction)(K const&))
      : bucketsNo(bucketsNo), hashFunction(hashFunction), buckets(new Entry<K, V>*[bucketsNo]()) {}
  HashMap(HashMap const&) = delete;
  HashMap& operator=(HashMap const&) = delete;

  ~HashMap() {
    clear();
    delete[] buckets;
  }

  // An absent key is added with a value-initialised datum.
  V& operator[](K const& key) { return access(key); }

  V& access(K const& key) {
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

  void remove(K const& key) { removeFromBucket(bucketOf(key), key); }

  // Empties the map; the buckets stay allocated.
  void clear() {
    for (int i = 0; i < bucketsNo; ++i) {
      delete buckets[i];
      buckets[i] = nullptr;
    }
  }

  int getBucketsNo() const { return bucketsNo; }

protected:
  // The non-negative remainder of the hash by the bucket count.
  int bucketIndex(K const& key) const {
    int const remainder = hashFunction(key) % bucketsNo;
    return remainder < 0 ? remainder + bucketsNo : remainder;
  }

  Entry<K, V>*& bucketOf(K const& key) { return buckets[bucketIndex(key)]; }

  int const bucketsNo;
  int (*hashFunction)(K const&);
  Entry<K, V>** buckets;
};
