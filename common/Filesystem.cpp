/*
 * Resolves names against the working directory, creates and removes temporary directories, and
 * copies files through raw descriptors. A temporary directory is recorded as soon as it exists and
 * forgotten only once its whole tree is gone, so a failed removal keeps its record. Removal
 * empties each directory through its descriptor before removing its name from the parent.
 */
#include "Filesystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CommonCompileTimeParameters.h"
#include "TemporaryDirectoryRecord.h"

char const* WorkingDirectoryUnknownException::what() const noexcept {
  return "the current working directory cannot be determined";
}

bool isPathNameAbsolute(std::string const& pathName) {
  if (pathName.empty()) {
    std::fputs("FATAL: isPathNameAbsolute() called with an empty string\n", stderr);
    std::exit(1);
  }
  return pathName[0] == '/';
}

std::string makePathNameAbsolute(std::string const& pathName) {
  if (isPathNameAbsolute(pathName))
    return pathName;
  // With the working directory /srv/world, "a/b" becomes "/srv/world/a/b".
  return getCurrentWorkingDirectory() + pathSeparator + pathName;
}

char* gnu_getcwd() {
  std::size_t size = 100;
  for (;;) {
    char* buffer = static_cast<char*>(std::malloc(size));
    if (buffer == nullptr)
      return nullptr;
    if (getcwd(buffer, size) == buffer)
      return buffer;
    // Saved before free(), which may change errno.
    int const error = errno;
    std::free(buffer);
    if (error != ERANGE)
      return nullptr;
    // ERANGE means the path and its closing NUL did not fit: a path of 250 bytes fails at 100 and
    // 200 and fits at 400.
    size *= 2;
  }
}

std::string getCurrentWorkingDirectory() {
  char* buffer = gnu_getcwd();
  if (buffer == nullptr)
    throw WorkingDirectoryUnknownException();
  std::string const directory(buffer);
  std::free(buffer);
  return directory;
}

std::string makeTemporaryDirectory(std::string const& parent) {
  // mkdtemp() overwrites the six X in place, so afterwards the string holds the real name.
  std::string name = parent + "/orvane-temporary-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) {
    std::fputs("FATAL: makeTemporaryDirectory(): mkdtemp() failed\n", stderr);
    std::exit(1);
  }
  recordTemporaryDirectory(name);
  return name;
}

namespace {

// Empties the directory open as `directory` (which this function closes),
// working relative to its descriptor so that no symbolic link is followed,
// even one put in place while the walk runs. Goes on past failures and
// reports whether everything went.
bool removeDirectoryContent(int directory) {
  // On success the stream owns the descriptor and closedir() closes it; until then the *at() calls
  // below may still use it.
  DIR* stream = fdopendir(directory);
  if (stream == nullptr) {
    close(directory);
    return false;
  }
  bool removedAll = true;
  while (dirent* item = readdir(stream)) {
    std::string const name = item->d_name;
    if (name == "." || name == "..")
      continue;
    struct stat status;
    if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that vanished since readdir() returned it counts as removed.
      removedAll = removedAll && errno == ENOENT;
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      int const subdirectory =
          openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The recursive call closes the subdirectory's descriptor. A subdirectory that could not be
      // emptied is skipped, since removing it would fail too.
      if (subdirectory < 0 || !removeDirectoryContent(subdirectory)) {
        removedAll = false;
        continue;
      }
    }
    if (unlinkat(directory, name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0)
      removedAll = false;
  }
  closedir(stream);
  return removedAll;
}

bool removeTree(std::string const& name) {
  struct stat status;
  if (lstat(name.c_str(), &status) != 0)
    return errno == ENOENT;
  // lstat() does not follow links, so a symbolic link to a directory is unlinked itself and its
  // target stays.
  if (!S_ISDIR(status.st_mode))
    return unlink(name.c_str()) == 0;
  int const directory = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory < 0)
    return false;
  bool const emptied = removeDirectoryContent(directory);
  return rmdir(name.c_str()) == 0 && emptied;
}

// write() may take only part: of 65536 bytes with 40000 written, the loop goes on with the
// remaining 25536.
bool writeAll(int file, char const* bytes, ssize_t count) {
  while (count > 0) {
    ssize_t const written = write(file, bytes, count);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes += written;
    count -= written;
  }
  return true;
}

bool copyContent(int source, int target) {
  char buffer[65536];
  for (;;) {
    ssize_t const count = read(source, buffer, sizeof buffer);
    if (count == 0)
      return true;
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (!writeAll(target, buffer, count))
      return false;
  }
}

}  // namespace

void removeTemporaryDirectory(std::string const& directoryName) {
  if (removeTree(directoryName))
    forgetTemporaryDirectory(directoryName);
  else
    std::fprintf(stderr, "WARNING: couldn't remove the directory %s\n", directoryName.c_str());
}

bool copyFile(std::string const& from, std::string const& to) {
  int const source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0)
    return false;
  struct stat sourceStatus;
  // A directory can be opened for reading, so it is refused here, before the target is created.
  if (fstat(source, &sourceStatus) != 0 || S_ISDIR(sourceStatus.st_mode)) {
    close(source);
    return false;
  }
  // Not truncated on opening: a target that is the source itself must keep
  // its bytes.
  int const target = open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (target < 0) {
    close(source);
    return false;
  }
  struct stat targetStatus;
  bool succeeded = fstat(target, &targetStatus) == 0;
  // Device and inode together identify a file, so hard links and symbolic links to the source are
  // recognised as well.
  bool const sameFile = succeeded && targetStatus.st_dev == sourceStatus.st_dev &&
                        targetStatus.st_ino == sourceStatus.st_ino;
  // Copying a file onto itself succeeds without touching it.
  if (succeeded && !sameFile)
    succeeded = ftruncate(target, 0) == 0 && copyContent(source, target);
  close(source);
  // close() comes first so that it runs even after a failure; an error it reports also fails the
  // copy.
  return close(target) == 0 && succeeded;
}

std::string getSharedFileName(std::string const& name) {
  return std::string(sharedDataDirectory) + pathSeparator + name;
}
