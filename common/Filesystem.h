// Path names, the working directory, temporary directories, copying a file
// and the location of the installation's shared files.
#pragma once

#include <exception>
#include <string>

// Constant data, so usable while other units initialise (the Scheme
// start-up finds utility.scm through getSharedFileName).
constexpr char pathSeparator[] = "/";

// The working directory cannot be read for a reason other than the size of
// the buffer (for instance, it was removed).
class WorkingDirectoryUnknownException : public std::exception {
public:
  char const* what() const noexcept override;
};

// An empty name is fatal.
bool isPathNameAbsolute(std::string const& pathName);
// "." and ".." are kept as they are.
std::string makePathNameAbsolute(std::string const& pathName);

// Throws WorkingDirectoryUnknownException.
std::string getCurrentWorkingDirectory();
// The working directory in a buffer that the caller frees, or null when it
// cannot be read.
char* gnu_getcwd();

// A new directory in `parent` that only its owner can use; failure is fatal.
std::string makeTemporaryDirectory(std::string const& parent = "/tmp");
// Removes the tree without following symbolic links; a missing name is no
// failure, anything left behind is reported with a warning line.
void removeTemporaryDirectory(std::string const& directoryName);

// Copies the bytes of `from` over `to`, creating or truncating it. Returns
// false when the copy failed; a missing or unreadable source leaves `to`
// untouched.
[[nodiscard]] bool copyFile(std::string const& from, std::string const& to);

std::string getSharedFileName(std::string const& name);
