// The client side of the file transfer against a file server that stops
// answering, in the build whose file connections have the test deadline.
#include "../net/FileTransferFixtures.h"

#include "CommonCompileTimeParameters.h"

#include <gtest/gtest.h>

using namespace files;
using loopback::header;

namespace {

// Plays a file server that goes quiet, either during a transfer or before any listing, and
// measures how long the client takes to give up. Each test takes a steady-clock start just before
// the call that must throw, and this function turns it into elapsed seconds. The tests then bound
// that time on both sides of fileTransferStallDeadline.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(FileClientStalls, AReplyThatStopsEndsTheTransferAtTheDeadlineAndLeavesNoPartialFile) {
  struct Case {
    char const* what;
    std::string reply;
  };
  Case const cases[] = {{"silent inside the payload", header(1000) + "ten bytes."},
                        {"no reply at all", ""},
                        {"stray bytes read as a header", header(2147483647u) + "stray"}};
  for (Case const& c : cases) {
    ScriptedServerProcess server("((\"model.md2\" 1000 100))", [&](std::string const&) { return c.reply; }, true);
    ASSERT_TRUE(server.ready);
    TemporaryDirectory cache;
    InDirectory inCache(cache.path);
    FileSocket client("localhost", fileServerPort);
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.updateFile("model.md2"), NetworkErrorException) << c.what;
    // The lower bound shows that the client waited out the deadline; an earlier exception would
    // mean it failed for some other reason, such as a closed connection.
    EXPECT_GT(secondsSince(start), fileTransferStallDeadline - 0.5) << c.what;
    EXPECT_LT(secondsSince(start), fileTransferStallDeadline + 10) << c.what;
    EXPECT_TRUE(entriesOf(cache.path).empty()) << c.what;
  }
}

TEST(FileClientStalls, AListingThatNeverComesEndsTheConnectionAtTheDeadline) {
  ChildProcess silent([] {
    ServerSocket listener(fileServerPort);
    // Each accepted socket is kept, so the client meets silence and not the end of the stream.
    std::vector<Socket> held;
    while (true) held.push_back(listener.blockingAccept());
  });
  ASSERT_TRUE(acceptsConnections(fileServerPort));
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(FileSocket("localhost", fileServerPort), NetworkErrorException);
  EXPECT_GT(secondsSince(start), fileTransferStallDeadline - 0.5);
  EXPECT_LT(secondsSince(start), fileTransferStallDeadline + 10);
}

}  // namespace
