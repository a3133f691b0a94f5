// Why the viewer's connection to a world host failed, in words for its
// fatal line.
#pragma once

#include "Socket.h"

#include <string>

// "nothing listens on port 12345 of HOST (...)" for a refused connection,
// else the port and the system's own reason.
std::string connectionFailureReason(std::string const& hostName, CouldNotCreateSocketException const& failure);

// "the host name HOST is unknown", or why it could not be looked up.
std::string lookUpFailureReason(std::string const& hostName, UnknonwHostException const& failure);
