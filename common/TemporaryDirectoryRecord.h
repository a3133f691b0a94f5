// The temporary directories that this process made and has not removed,
// kept where a signal handler can reach them: a handler that ends the
// process at once removes them first.
#pragma once

#include <string>

// Records a directory that makeTemporaryDirectory made. A name longer than
// the record holds, or one more directory than it holds, is not recorded.
void recordTemporaryDirectory(std::string const& name);
// Drops the directory from the record (a name never recorded is no error).
void forgetTemporaryDirectory(std::string const& name);

// Removes every recorded directory and what it holds, with
// async-signal-safe calls only; subdirectories deeper than a few levels
// are left. For a signal handler that ends the process right after.
void removeRecordedTemporaryDirectoriesNow();
