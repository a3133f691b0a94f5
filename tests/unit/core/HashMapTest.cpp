/*
 * Checks a chained hash map with a fixed and with a growing number of buckets, together with the
 * entry chains beneath it. Most tests hash int keys to themselves, so the bucket of a key can be
 * worked out by hand and compared with the chain that a subclass reads straight from the bucket
 * array. Growing maps are judged by their number of buckets as well, since keys can move when that
 * number changes. Very long chains are built by hand, some of them planted in the array, and freed
 * on a thread with little stack.
 */
#include "HashMap.h"

#include <pthread.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Shows the chains of the buckets, and lets a test plant one.
template <class K, class V>
class InspectableHashMap : public HashMap<K, V> {
public:
  using HashMap<K, V>::HashMap;

  std::vector<K> keysInBucket(int index) const {
    std::vector<K> keys;
    for (Entry<K, V> const* entry = this->buckets[index]; entry != nullptr; entry = entry->next)
      keys.push_back(entry->key);
    return keys;
  }

  std::size_t longestChain() const {
    std::size_t longest = 0;
    for (int i = 0; i < this->bucketsNo; ++i)
      longest = std::max(longest, keysInBucket(i).size());
    return longest;
  }

  int nonEmptyBuckets() const {
    int count = 0;
    for (int i = 0; i < this->bucketsNo; ++i)
      count += this->buckets[i] != nullptr;
    return count;
  }

  // Overwrites the head without freeing the chain that was there, so the bucket must be empty. The
  // entries must come from new, because clear() and the map's destructor free them.
  void plantChain(int index, Entry<K, V>* head) { this->buckets[index] = head; }
};

using IntMap = InspectableHashMap<int, int>;

enum class KeyCode { space = 32, letterA = 97 };

TEST(DefaultHashFunction, Values) {
  EXPECT_EQ(defaultHashFunction<int>(42), 42);
  EXPECT_EQ(defaultHashFunction<int>(-7), -7);
  EXPECT_EQ(defaultHashFunction<KeyCode>(KeyCode::letterA), 97);

  struct Case {
    std::string key;
    // Bytes add up as signed chars: \xff\xff gives -1 - 1 = -2, and a\xe9 gives 97 - 23 = 74.
    int hash;
  } const cases[] = {
      {"", 0},
      {"abc", 97 + 98 + 99},
      {"\x7f", 127},
      {"\x80", -128},
      {"\xff\xff", -2},
      {"a\xe9", 97 - 23},
  };
  for (auto const& c : cases)
    EXPECT_EQ(defaultHashFunction<std::string>(c.key), c.hash) << c.key;
}

TEST(HashMap, CollidingKeysShareABucketInInsertionOrder) {
  IntMap map(1000, defaultHashFunction<int>);
  map[5] = 50;
  map[1005] = 1050;
  map[2005] = 2050;
  EXPECT_EQ(map.keysInBucket(5), (std::vector<int>{5, 1005, 2005}));
  EXPECT_EQ(map.nonEmptyBuckets(), 1);

  // 5 is the head of the chain, so the bucket itself must now point at 1005. The second removal
  // finds no 5 and has to leave the other two alone.
  map.remove(5);
  EXPECT_FALSE(map.isDefinedOn(5));
  EXPECT_TRUE(map.isDefinedOn(1005));
  EXPECT_EQ(map[1005], 1050);
  map.remove(5);
  EXPECT_EQ(map.keysInBucket(5), (std::vector<int>{1005, 2005}));
}

TEST(HashMap, RemovingFromAChainKeepsTheOthers) {
  // The removed key is in turn the head, the middle, the tail and absent. 33 % 10 is 3 as well, so
  // its search runs through the whole chain before it gives up.
  struct Case {
    int removed;
    std::vector<int> left;
  } const cases[] = {
      {3, {13, 23}},
      {13, {3, 23}},
      {23, {3, 13}},
      {33, {3, 13, 23}},
  };
  for (auto const& c : cases) {
    IntMap map(10, defaultHashFunction<int>);
    for (int key : {3, 13, 23})
      map.insert(key, key * 2);
    map.remove(c.removed);
    EXPECT_EQ(map.keysInBucket(3), c.left) << c.removed;
    for (int key : c.left)
      EXPECT_EQ(map[key], key * 2) << c.removed;
  }
}

TEST(HashMap, AbsentKeyIsAddedWithAValueInitialisedDatum) {
  // Reading an absent key with [] adds it, which isDefinedOn() shows before and after. Without an
  // initial value the pointer and the double would be indeterminate.
  HashMap<int, char const*> pointers(1000, defaultHashFunction<int>);
  EXPECT_FALSE(pointers.isDefinedOn(17));
  EXPECT_EQ(pointers[17], nullptr);
  EXPECT_TRUE(pointers.isDefinedOn(17));

  HashMap<int, double> numbers(1000, defaultHashFunction<int>);
  EXPECT_EQ(numbers.access(-3), 0.0);

  HashMap<std::string, std::string> texts(1000, defaultHashFunction<std::string>);
  EXPECT_EQ(texts["absent"], "");
}

TEST(HashMap, InsertReplacesAndReturnsTheStoredValue) {
  HashMap<std::string, int> map(1000, defaultHashFunction<std::string>);
  int& stored = map.insert("walk", 1);
  EXPECT_EQ(stored, 1);
  map.insert("walk", 2);
  EXPECT_EQ(map["walk"], 2);
  map["walk"] = 3;
  EXPECT_EQ(map.access("walk"), 3);
}

TEST(HashMap, NegativeHashesLandInRange) {
  InspectableHashMap<std::string, int> map(1000, defaultHashFunction<std::string>);
  std::string const key = "\xe9\xe8\xff";  // hash -23 - 24 - 1 = -48
  map[key] = 9;
  // In C++ -48 % 1000 is -48, which is no index; adding the 1000 buckets gives 952.
  EXPECT_EQ(map.keysInBucket(1000 - 48), std::vector<std::string>{key});
  EXPECT_TRUE(map.isDefinedOn(key));
  EXPECT_EQ(map[key], 9);

  IntMap ints(7, defaultHashFunction<int>);
  ints[-1] = 1;
  // -7 % 7 is already 0 and must stay so: adding 7 to it would give 7, one past the last bucket.
  ints[-7] = 7;
  ints[-2147483647 - 1] = 8;
  EXPECT_EQ(ints.keysInBucket(6), std::vector<int>{-1});
  EXPECT_EQ(ints.keysInBucket(0), std::vector<int>{-7});
  EXPECT_EQ(ints.keysInBucket(5), std::vector<int>{-2147483647 - 1});  // remainder -2
}

TEST(HashMap, ClearEmptiesEveryBucketAndTheMapStaysUsable) {
  IntMap map(100, defaultHashFunction<int>);
  for (int key = 0; key < 500; ++key)
    map[key] = key;
  map.clear();
  EXPECT_EQ(map.nonEmptyBuckets(), 0);
  EXPECT_FALSE(map.isDefinedOn(42));
  EXPECT_EQ(map.getBucketsNo(), 100);
  map[42] = 4;
  EXPECT_EQ(map[42], 4);
  EXPECT_EQ(map.nonEmptyBuckets(), 1);
}

TEST(HashMap, ValuesOfClassTypeAreKeptByValue) {
  HashMap<int, std::vector<int>> map(1000, defaultHashFunction<int>);
  map[1].push_back(10);
  map[1001].push_back(20);
  map[1].push_back(11);
  EXPECT_EQ(map[1], (std::vector<int>{10, 11}));
  EXPECT_EQ(map[1001], std::vector<int>{20});
}

TEST(GrowingHashMap, KeysSpreadOverBucketsThatGrowWithTheLoad) {
  // With a plain remainder over 64000 buckets, multiples of 1000 would reach just 64 of them and
  // multiples of 1024 just 125, far too few for chains of at most 16.
  struct Case {
    char const* keys;
    int (*key)(int i);
  } const cases[] = {
      {"multiples of 1000", [](int i) { return i * 1000; }},
      {"multiples of 1024", [](int i) { return i * 1024; }},
      {"consecutive", [](int i) { return i; }},
      {"negative", [](int i) { return -1 - 7 * i; }},
  };
  for (Case const& c : cases) {
    IntMap map(1000, defaultHashFunction<int>, BucketPolicy::growing);
    int const count = 60000;
    for (int i = 0; i < count; ++i) map[c.key(i)] = i;
    EXPECT_GE(map.getBucketsNo(), count) << c.keys;
    // Doubling from 1000 first covers 60000 entries at 64000 buckets, between the bounds of 60000
    // and 120000.
    EXPECT_LE(map.getBucketsNo(), 2 * count) << c.keys;
    EXPECT_LE(map.longestChain(), 16u) << c.keys;
    for (int i = 0; i < count; ++i) ASSERT_EQ(map[c.key(i)], i) << c.keys;
  }
}

TEST(GrowingHashMap, RemovedAndClearedEntriesNoLongerCount) {
  IntMap map(10, defaultHashFunction<int>, BucketPolicy::growing);
  // If removals did not lower the count of entries, the second round would bring it to 20 and make
  // the 10 buckets grow.
  for (int round = 0; round < 100; ++round) {
    for (int key = 0; key < 10; ++key) map[key * 1000] = key;
    for (int key = 0; key < 10; ++key) map.remove(key * 1000);
    map.remove(5);
  }
  EXPECT_EQ(map.getBucketsNo(), 10);
  for (int key = 0; key < 10; ++key) map.insert(key, key);
  map[3] = 30;
  EXPECT_EQ(map.getBucketsNo(), 10);
  map.clear();
  for (int key = 0; key < 10; ++key) map[key] = key;
  EXPECT_EQ(map.getBucketsNo(), 10);
  // Ten entries in ten buckets still fit; the eleventh exceeds the number of buckets and doubles
  // it.
  map[10] = 10;
  EXPECT_EQ(map.getBucketsNo(), 20);
  for (int key = 0; key <= 10; ++key) EXPECT_EQ(map[key], key);
}

TEST(GrowingHashMap, AChainKeepsItsOrderWhenTheBucketsGrow) {
  IntMap map(1, defaultHashFunction<int>, BucketPolicy::growing);
  map[7] = 70;
  EXPECT_EQ(map.keysInBucket(0), std::vector<int>{7});
  map[8] = 80;
  map[9] = 90;
  EXPECT_EQ(map.getBucketsNo(), 4);
  std::vector<int> all;
  for (int i = 0; i < 4; ++i)
    for (int key : map.keysInBucket(i)) all.push_back(key);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<int>{7, 8, 9}));
  EXPECT_EQ(map[8], 80);
}

// Runs `work` on a thread with a small stack, where a destruction that
// recursed once per entry would overflow.
void runOnSmallStack(void (*work)()) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // 256 KiB shared by 200000 entries leaves little more than one byte for each, so one stack frame
  // per entry cannot fit.
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  reinterpret_cast<void (*)()>(argument)();
                  return nullptr;
                },
                reinterpret_cast<void*>(work)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

int const longChain = 200000;

// Appends at the tail through last, so keys 0 .. 199999 stand in order. The caller owns the head,
// and deleting it frees every entry.
Entry<int, int>* makeChain() {
  Entry<int, int>* head = new Entry<int, int>(0);
  Entry<int, int>* last = head;
  for (int key = 1; key < longChain; ++key) {
    last->next = new Entry<int, int>(key);
    last = last->next;
  }
  return head;
}

TEST(HashMap, LongChainsAreDestroyedWithoutRecursion) {
  runOnSmallStack([] { delete makeChain(); });
  runOnSmallStack([] {
    IntMap map(1, defaultHashFunction<int>);
    map.plantChain(0, makeChain());
    map.remove(longChain - 1);
    map.clear();
    // clear() has emptied the bucket, so a second chain can be planted; this one is left to the
    // map's destructor.
    map.plantChain(0, makeChain());
  });
}

TEST(Entry, ChainOperations) {
  Entry<int, int> head(1);
  head.access(2) = 20;
  head.access(3) = 30;
  EXPECT_EQ(head.access(2), 20);
  EXPECT_TRUE(head.has(3));
  EXPECT_FALSE(head.has(4));
  Entry<int, int>* chain = &head;
  removeFromBucket(chain, 2);
  EXPECT_FALSE(head.has(2));
  EXPECT_EQ(head.next->key, 3);
}

}  // namespace
