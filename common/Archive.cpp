/*
 * Unpacks an archive into a temporary directory by running ar as a child process, and on closing
 * runs ar again to store the files that changed. The constructor settles the directory and
 * extracts; close() writes back, then removes the directory, in that order, so a failed write-back
 * leaves the files in place. When the name is a directory, both steps are skipped and the
 * directory itself is used. The archive's size can be read from its headers beforehand, without
 * starting ar.
 */
#include "Archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Filesystem.h"

extern char** environ;

namespace {

// `ar` started in `workingDirectory` (the caller's own stays as it is).
bool runArchiverIn(const std::string& workingDirectory, std::vector<std::string> const& arguments) {
  std::vector<std::string> argumentStrings{"ar"};
  argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into argumentStrings, so they are taken only once that vector is complete; a
  // later insertion could move the strings. A null pointer ends the list, as the spawn call
  // requires.
  for (std::string& argument : argumentStrings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (!workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  pid_t child;
  int error = posix_spawnp(&child, "ar", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status;
  // A signal can interrupt the wait with EINTR while ar is still running, so the wait is repeated;
  // other errors count as a failed run.
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  // An ar killed by a signal has no exit status and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The entries that go back into the archive: regular files whose names do
// not begin with ".", in ascending byte order, as full names. Directories,
// links and other special files stay out.
std::vector<std::string> filesToWriteBack(const std::string& directoryName) {
  std::vector<std::string> names;
  DIR* directory = opendir(directoryName.c_str());
  if (directory == nullptr) throw ArchiveFileException();
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    std::string fullName = directoryName + pathSeparator + name;
    struct stat status;
    // lstat looks at the entry itself; stat would follow a link and let one to a regular file
    // through.
    if (lstat(fullName.c_str(), &status) == 0 && S_ISREG(status.st_mode)) names.push_back(name);
  }
  closedir(directory);
  // readdir gives no particular order, so sorting makes the order of the arguments repeatable.
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name = directoryName + pathSeparator + name;
  return names;
}

}  // namespace

bool isAnExistingDirectory(const std::string& name) {
  struct stat status;
  return stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isAPlainMemberName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool runArchiver(std::vector<std::string> const& arguments) { return runArchiverIn("", arguments); }

// The archive: "!<arch>\n", then per member a 60-byte header (name 16,
// date 12, owner 6, group 6, mode 8, size 10 in decimal, "`\n") and its
// bytes, padded to an even length.
std::optional<ArchiveContents> readArchiveContents(const std::string& fileName, int mostMembers) {
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::optional<ArchiveContents> contents;
  char magic[8];
  if (std::fread(magic, 1, sizeof magic, file) == sizeof magic && std::memcmp(magic, "!<arch>\n", 8) == 0) {
    contents = ArchiveContents();
    char header[60];
    // Counting stops one past the limit: with mostMembers 3 the loop ends at 4 members, which
    // tells the caller that the limit is exceeded. The byte total then covers just the members
    // counted.
    while (contents && contents->members <= mostMembers) {
      std::size_t const read = std::fread(header, 1, sizeof header, file);
      if (read == 0) break;
      char* end = nullptr;
      // The size field starts at offset 48 (16 + 12 + 6 + 6 + 8) and has no terminating NUL, so it
      // is copied into a string before strtoll reads it.
      std::string const sizeField(header + 48, 10);
      long long const size = std::strtoll(sizeField.c_str(), &end, 10);
      // Adding size & 1 steps over the padding byte: a member of 5 bytes is skipped by 6, one of 6
      // bytes by 6. A bad header or a failed seek discards the whole result, including members
      // already counted.
      if (read != sizeof header || std::memcmp(header + 58, "`\n", 2) != 0 || end == sizeField.c_str() || size < 0 ||
          std::fseek(file, long(size + (size & 1)), SEEK_CUR) != 0) {
        contents.reset();
        break;
      }
      ++contents->members;
      contents->bytes += size;
    }
  }
  std::fclose(file);
  return contents;
}

Archive::Archive(const std::string& archiveFileName_, bool createIfNeeded, Access access_,
                 const std::string& temporaryParent)
    : archiveFileName(archiveFileName_), areWeWorkingOnADirectory(isAnExistingDirectory(archiveFileName_)),
      access(access_), isClosed(false) {
  previousWorkingDirectoryName = getCurrentWorkingDirectory();
  // ar runs inside the temporary directory for the extraction, where a relative name would point
  // to another file.
  archiveFileName = makePathNameAbsolute(archiveFileName);
  if (areWeWorkingOnADirectory) {
    temporaryDirectoryName = archiveFileName;
    return;
  }
  temporaryDirectoryName = makeTemporaryDirectory(temporaryParent);
  try {
    extractAllFiles(createIfNeeded);
  } catch (ArchiveFileException const&) {
    // The destructor does not run for an object whose constructor throws, so the directory must be
    // removed here.
    removeTemporaryDirectory(temporaryDirectoryName);
    throw;
  }
}

// Two objects sharing one temporary directory would both write it back and remove it, so running
// this ends the process with status 1.
Archive::Archive(const Archive&) {
  std::fprintf(stderr,
               "Archive::Archive(const Archive &archive): FATAL: this copy\n"
               "constructor should never be executed.\n");
  std::exit(1);
}

Archive::~Archive() {
  if (isClosed) return;
  try {
    // The exception is caught because one that leaves a destructor ends the program.
    close();
  } catch (ArchiveFileException const&) {
    std::fprintf(stderr,
                 "Archive::~Archive(): WARNING: could not write the changes back into %s; "
                 "they are kept in %s\n",
                 archiveFileName.c_str(), temporaryDirectoryName.c_str());
  }
}

void Archive::close() {
  if (isClosed) return;
  // Set before the write-back, so that after a failure the destructor neither tries again nor
  // removes the directory that was kept.
  isClosed = true;
  if (areWeWorkingOnADirectory) return;
  if (access == writeBack) saveModifiedFiles();
  removeTemporaryDirectory(temporaryDirectoryName);
}

std::string Archive::getTemporaryDirectoryName() const { return temporaryDirectoryName; }

std::string Archive::getPreviousWorkingDirectoryName() const { return previousWorkingDirectoryName; }

// Members take the modification times stored for them ("o"), so that the
// write-back can tell which files changed.
void Archive::extractAllFiles(bool createIfNeeded) {
  bool extracted = runArchiverIn(temporaryDirectoryName, {"xo", archiveFileName});
  // Given no members, "r" creates an empty archive where none exists, so a new archive starts with
  // an empty directory.
  if (!extracted && createIfNeeded) extracted = runArchiverIn(temporaryDirectoryName, {"r", archiveFileName});
  if (!extracted) throw ArchiveFileException();
}

// "u" replaces a member only with a newer file; "U" stores the real times
// (this ar is deterministic by default, stores time 0 and ignores "u").
void Archive::saveModifiedFiles() {
  std::vector<std::string> names = filesToWriteBack(temporaryDirectoryName);
  // With no files ar is not run and the archive stays as it was. "r" adds and replaces but deletes
  // nothing, so a member whose extracted file was removed remains in the archive.
  if (names.empty()) return;
  std::vector<std::string> arguments{"ruU", archiveFileName};
  arguments.insert(arguments.end(), names.begin(), names.end());
  if (!runArchiver(arguments)) throw ArchiveFileException();
}
