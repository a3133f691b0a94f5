// The viewer's start: banner, the world host's name and the fatal ends of a
// connection that cannot be made or is lost.
#pragma once

#include <istream>
#include <string>

void printViewerBanner();

// The only argument, or the first word of a line typed at the prompt (asked
// again after an empty line). Too many arguments, or the end of the input
// before a name, end the viewer with status 1.
std::string worldHostName(int argc, char** argv, std::istream& input);

// Builds the interactive client on the host and runs it; a connection that
// fails, at the start or later, ends the viewer with status 1.
[[noreturn]] void runViewer(std::string const& hostName);
