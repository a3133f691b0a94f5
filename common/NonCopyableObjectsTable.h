// A cache of objects loaded from files, keyed by the file name exactly as
// given; it loads each name once and owns what it loaded (fonts, images).
#pragma once

#include <map>
#include <memory>
#include <string>

// How a table makes an object from a file. Specialise it for a type whose
// constructor needs more than the file name.
template <class T>
struct ObjectFromFile {
  static T* load(std::string const& fileName) { return new T(fileName); }
};

template <class T>
class NonCopyableObjectsTable {
public:
  NonCopyableObjectsTable() = default;
  NonCopyableObjectsTable(NonCopyableObjectsTable const&) = delete;
  NonCopyableObjectsTable& operator=(NonCopyableObjectsTable const&) = delete;

  ~NonCopyableObjectsTable() {
    for (auto& item : table)
      delete item.second;
  }

  T* operator[](std::string const& fileName) { return lookup(fileName); }
  T* load(std::string const& fileName) { return lookup(fileName); }

private:
  // A load that throws stores nothing, so the next request tries again.
  T* lookup(std::string const& fileName) {
    if (isLoaded(fileName))
      return table.at(fileName);
    std::unique_ptr<T> object(ObjectFromFile<T>::load(fileName));
    table[fileName] = object.get();
    return object.release();
  }

  bool isLoaded(std::string const& fileName) const { return table.count(fileName) != 0; }

  std::map<std::string, T*> table;
};
