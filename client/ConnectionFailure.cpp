/*
 * Words the error code of a socket exception with its host and port. Errno values go to strerror
 * and resolver codes to hstrerror, two number sets that must not be mixed.
 */
#include "ConnectionFailure.h"

#include "CommonCompileTimeParameters.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace {

std::string portOf(std::string const& hostName, int port) {
  return "port " + std::to_string(port) + " of " + hostName;
}

// The hint is chosen by port number alone; any other port adds an empty string, so the reason ends
// after the host name.
std::string whatShouldListen(int port) {
  if (port == serverPort) return " (is a world host running there?)";
  if (port == fileServerPort) return " (is the world host's file server running there?)";
  return "";
}

}  // namespace

std::string connectionFailureReason(std::string const& hostName, CouldNotCreateSocketException const& failure) {
  if (failure.error == ECONNREFUSED)
    return "nothing listens on " + portOf(hostName, failure.port) + whatShouldListen(failure.port);
  return portOf(hostName, failure.port) + ": " + std::strerror(failure.error);
}

std::string lookUpFailureReason(std::string const& hostName, UnknonwHostException const& failure) {
  if (failure.lookUpError == HOST_NOT_FOUND || failure.lookUpError == NO_DATA)
    return "the host name " + hostName + " is unknown";
  return "the host name " + hostName + " could not be looked up: " + hstrerror(failure.lookUpError);
}
