#include "CacheDirectory.h"

#include "Filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string temporaryClientDataDirectoryName;

// "/var/x" gives "/var"; "/var", or a path with no slash, gives "/".
std::string parentOf(std::string const& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes the directory, owner only, where it is missing; the system's error
// number when that fails, else 0.
int makeMissingDirectory(std::string const& path) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
  return errno;
}

// Creates the probe file where it is missing, without following a link,
// and tells whether this process may read and write it.
bool probeIsReadableAndWritable(std::string const& directory) {
  std::string const probe = directory + "/.something";
  int descriptor = open(probe.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor >= 0) close(descriptor);
  return access(probe.c_str(), R_OK | W_OK) == 0;
}

// Why `path`, which could not be opened as a directory, is none.
std::string whyNoDirectory(std::string const& path, int openError) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return "it does not exist";
  if (S_ISLNK(status.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(status.st_mode)) return "it is not a directory";
  return std::string("it cannot be opened: ") + std::strerror(openError);
}

}  // namespace

std::string whyNotAPrivateDirectory(std::string const& directory) {
  int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return whyNoDirectory(directory, errno);
  struct stat status;
  int const statusRead = fstat(descriptor, &status);
  int const statusError = errno;
  close(descriptor);
  if (statusRead != 0) return std::string("its status cannot be read: ") + std::strerror(statusError);
  if (status.st_uid != geteuid()) return "it is owned by another user";
  if (status.st_mode & S_IWGRP) return "it is writable by its group";
  if (status.st_mode & S_IWOTH) return "it is writable by others";
  return "";
}

std::string makeClientDataDirectory(std::string const& preferred) {
  std::fprintf(stderr, "Trying to use %s as a cache directory... ", preferred.c_str());
  int const parentError = makeMissingDirectory(parentOf(preferred));
  int const error = makeMissingDirectory(preferred);
  // The probe goes in only once the directory is known to be this user's own.
  std::string reason = whyNotAPrivateDirectory(preferred);
  if (reason == "it does not exist" && (parentError != 0 || error != 0))
    reason = std::string("it cannot be made: ") + std::strerror(parentError != 0 ? parentError : error);
  if (reason.empty() && !probeIsReadableAndWritable(preferred)) reason = "it is not writable";
  if (reason.empty()) {
    std::fputs("ok.\n", stderr);
    return preferred;
  }
  std::fprintf(stderr, "failed: %s.\nTrying to use a temporary directory as a cache directory...\n", reason.c_str());
  temporaryClientDataDirectoryName = makeTemporaryDirectory();
  std::atexit(removeTemporaryClientDataDirectory);
  std::fputs("ok.\n", stderr);
  return temporaryClientDataDirectoryName;
}

void removeTemporaryClientDataDirectory() {
  if (temporaryClientDataDirectoryName.empty()) return;
  // The process may be working inside the directory, so it moves out before the removal.
  if (chdir("/") != 0) std::perror("chdir");
  removeTemporaryDirectory(temporaryClientDataDirectoryName);
}
