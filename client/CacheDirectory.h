// The viewer's cache of world files: /var/orvane/client-data when it is
// safe to use, otherwise a fresh temporary directory removed at exit.
#pragma once

#include <string>

constexpr char sharedClientDataDirectory[] = "/var/orvane/client-data";

// Prepares the cache directory, with its progress lines on standard error,
// and returns its path. Creates the preferred directory and its parent
// (owner only) where missing and changes no permission. The preferred one is
// taken only when it is a real directory (not a symbolic link) owned by this
// user, not writable by group or others, and a probe file in it can be read
// and written; otherwise the line says why not.
std::string makeClientDataDirectory(std::string const& preferred = sharedClientDataDirectory);

// Why `directory` is not a real directory owned by this user that neither
// group nor others can write ("it is a symbolic link", ...); empty when it is.
std::string whyNotAPrivateDirectory(std::string const& directory);

// Removes the temporary cache directory, if one was made; registered with
// atexit when it is made.
void removeTemporaryClientDataDirectory();
