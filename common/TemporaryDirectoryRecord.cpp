#include "TemporaryDirectoryRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// Plenty for a world and the model archives open while it loads.
constexpr int recordCapacity = 32;
constexpr std::size_t longestName = 63;
// Subdirectories below this depth are left in place.
constexpr int deepestLevel = 8;

char recordedNames[recordCapacity][longestName + 1];
// Set only once the name beside it is complete, so a handler never reads a
// name being written.
volatile std::sig_atomic_t recorded[recordCapacity];

bool isDotOrDotDot(char const* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Empties the directory open as `directory`. Entries are removed while the
// directory is read, so it is read again from its start until a pass
// removes nothing.
void emptyDirectory(int directory, int levelsLeft) {
  alignas(dirent64) char entries[2048];
  bool removedSome = true;
  while (removedSome) {
    removedSome = false;
    if (lseek(directory, 0, SEEK_SET) < 0) return;
    ssize_t got;
    while ((got = getdents64(directory, entries, sizeof entries)) > 0) {
      for (ssize_t at = 0; at < got;) {
        auto const* entry = reinterpret_cast<dirent64 const*>(entries + at);
        at += entry->d_reclen;
        if (isDotOrDotDot(entry->d_name)) continue;
        if (unlinkat(directory, entry->d_name, 0) == 0) {
          removedSome = true;
          continue;
        }
        if (errno != EISDIR || levelsLeft == 0) continue;
        int inner = openat(directory, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        emptyDirectory(inner, levelsLeft - 1);
        close(inner);
        if (unlinkat(directory, entry->d_name, AT_REMOVEDIR) == 0) removedSome = true;
      }
    }
  }
}

}  // namespace

void recordTemporaryDirectory(std::string const& name) {
  if (name.size() > longestName) return;
  for (int i = 0; i < recordCapacity; ++i) {
    if (recorded[i]) continue;
    std::memcpy(recordedNames[i], name.c_str(), name.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    recorded[i] = 1;
    return;
  }
}

void forgetTemporaryDirectory(std::string const& name) {
  for (int i = 0; i < recordCapacity; ++i)
    if (recorded[i] && name == recordedNames[i]) recorded[i] = 0;
}

void removeRecordedTemporaryDirectoriesNow() {
  for (int i = 0; i < recordCapacity; ++i) {
    if (!recorded[i]) continue;
    int directory = open(recordedNames[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) continue;
    emptyDirectory(directory, deepestLevel);
    close(directory);
    if (rmdir(recordedNames[i]) == 0) recorded[i] = 0;
  }
}
