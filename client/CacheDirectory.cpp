/*
 * Chooses the directory that holds the viewer's downloaded files and removes it at exit when it is
 * a temporary one. makeClientDataDirectory tries the preferred path first and falls back to a
 * temporary directory. The fallback's path stays in a file-wide string because an atexit handler
 * takes no arguments and must still find it.
 */
#include "CacheDirectory.h"

#include "Filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::string temporaryClientDataDirectoryName;

// "/var/x" gives "/var"; "/var", or a path with no slash, gives "/".
std::string parentOf(std::string const& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// Creates the probe file where it is missing, without following a link,
// and tells whether this process may read and write it.
bool probeIsReadableAndWritable(std::string const& directory) {
  std::string const probe = directory + "/.something";
  int descriptor = open(probe.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor >= 0) close(descriptor);
  return access(probe.c_str(), R_OK | W_OK) == 0;
}

}  // namespace

// The checks use the opened descriptor rather than the path, so they concern the very directory
// that was opened. Mode 0755 passes, 0775 does not.
bool isAPrivateDirectory(std::string const& directory) {
  int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status;
  bool const statusRead = fstat(descriptor, &status) == 0;
  close(descriptor);
  return statusRead && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
         (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string makeClientDataDirectory(std::string const& preferred) {
  std::fprintf(stderr, "Trying to use %s as a cache directory... ", preferred.c_str());
  // mkdir fails on a directory that already exists, which is expected here; the checks below
  // decide.
  mkdir(parentOf(preferred).c_str(), 0700);
  mkdir(preferred.c_str(), 0700);
  // The probe goes in only once the directory is known to be this user's own.
  if (isAPrivateDirectory(preferred) && probeIsReadableAndWritable(preferred)) {
    std::fputs("ok.\n", stderr);
    return preferred;
  }
  std::fputs("failed.\nTrying to use a temporary directory as a cache directory...\n", stderr);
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
