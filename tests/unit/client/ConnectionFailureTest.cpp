// The words of the viewer's fatal line for a connection that cannot be made.
#include "ConnectionFailure.h"

#include <netdb.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Builds the connection and lookup exceptions by hand from error numbers and compares the whole
// sentence made from each, so no network is needed. For a refusal, ports 12345 and 12346 add a
// hint about what should be running there, and port 80 gets none.
TEST(ConnectionFailure, ARefusedPortSaysWhatShouldListenThereAndOtherErrorsTheSystemsReason) {
  struct Case {
    int error;
    int port;
    char const* reason;
  };
  // The last two rows hold the C library's own message texts, so they depend on that library and
  // its locale.
  Case const cases[] = {
      {ECONNREFUSED, 12345, "nothing listens on port 12345 of here (is a world host running there?)"},
      {ECONNREFUSED, 12346, "nothing listens on port 12346 of here (is the world host's file server running there?)"},
      {ECONNREFUSED, 80, "nothing listens on port 80 of here"},
      {ETIMEDOUT, 12345, "port 12345 of here: Connection timed out"},
      {EHOSTUNREACH, 12346, "port 12346 of here: No route to host"},
  };
  for (Case const& c : cases)
    EXPECT_EQ(connectionFailureReason("here", CouldNotCreateSocketException(c.error, c.port)), c.reason);
}

// TRY_AGAIN is a temporary resolver failure, so the name is not called unknown.
TEST(ConnectionFailure, ANameThatDoesNotResolveIsUnknownOrSaysWhyItWasNotLookedUp) {
  EXPECT_EQ(lookUpFailureReason("far", UnknonwHostException(HOST_NOT_FOUND)), "the host name far is unknown");
  EXPECT_EQ(lookUpFailureReason("far", UnknonwHostException(NO_DATA)), "the host name far is unknown");
  EXPECT_EQ(lookUpFailureReason("far", UnknonwHostException(TRY_AGAIN)),
            "the host name far could not be looked up: Host name lookup failure");
}

}  // namespace
