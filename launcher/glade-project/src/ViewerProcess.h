// Running the viewer as a child process and waiting for it.
#pragma once

#include <string>

// Starts `program` without a shell, with `argument` as its one argument and
// `directory` as its working directory, and waits until it ends. True only
// when it ended by itself with status 0; a program that cannot be started,
// a failure status and a signal all give false.
bool runViewer(std::string const& program, std::string const& directory,
               std::string const& argument);
