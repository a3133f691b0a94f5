// The file listing, the file server in its own processes and the client
// side, over real loopback connections.
#include "FileTransferFixtures.h"

#include "ExitCleanUp.h"
#include "Scheme.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <optional>
#include <tuple>

using namespace files;
using loopback::frame;
using loopback::header;

namespace {

using Item = std::tuple<std::string, int, int>;

std::set<Item> itemsOf(scheme::SExpression listing) {
  std::set<Item> items;
  EXPECT_TRUE(listing.isProperList());
  for (scheme::SExpression rest = listing; !rest.isEOL(); rest = scheme::cdr(rest)) {
    scheme::SExpression item = scheme::car(rest);
    EXPECT_EQ(item.length(), 3);
    EXPECT_TRUE(scheme::car(item).isString());
    EXPECT_TRUE(scheme::cadr(item).isInt());
    EXPECT_TRUE(scheme::caddr(item).isInt());
    items.insert({scheme::car(item).toString(), scheme::cadr(item).toInt(), scheme::caddr(item).toInt()});
  }
  return items;
}

// Repeatable bytes from a linear congruential generator, whose unsigned arithmetic wraps by
// definition. The byte comes from bits 23 to 30, because the low bits of such a generator repeat
// after short periods. With seed 1 the first state is 1103527590, which gives the byte 131.
std::string pattern(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  unsigned state = seed;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 23);
  }
  return bytes;
}

// A world directory with one entry of every kind the listing must sort out.
struct MixedDirectory {
  TemporaryDirectory world;
  MixedDirectory() {
    writeFile(world / "a.txt", "abc", 1000000000);
    writeFile(world / "empty", "", 1234567890);
    writeFile(world / "data.xml", "<world/>", 1000000001);
    mkdir((world / "models").c_str(), 0700);
    writeFile(world / "models/inner.md2", "inner", 1000000002);
    // Opening a FIFO for reading normally blocks until a writer comes, so a listing that tried it
    // on this entry would hang.
    mkfifo((world / "pipe").c_str(), 0600);
    if (symlink("models", (world / "link-to-directory").c_str()) != 0) std::abort();
    int big = open((world / "big.bin").c_str(), O_CREAT | O_WRONLY, 0600);
    // ftruncate sets the length without writing the content. The size, 16777219, is odd and above
    // 2^24, so a 32-bit float cannot hold it: a size that passed through one would come back
    // changed.
    if (big < 0 || ftruncate(big, (1 << 24) + 3) != 0) std::abort();
    close(big);
    // The times are set last, because changing the length of the file sets its modification time
    // to now.
    timeval times[2] = {{1500000000, 0}, {1500000000, 0}};
    utimes((world / "big.bin").c_str(), times);
  }
  // Leaves out data.xml, the directory models, the FIFO and the link to a directory. The empty
  // file stays in, with size 0.
  std::set<Item> expected() const {
    return {{"a.txt", 3, 1000000000}, {"empty", 0, 1234567890}, {"big.bin", (1 << 24) + 3, 1500000000}};
  }
};

TEST(FileListing, HoldsTheRegularReadableFilesButTheWorldDescription) {
  MixedDirectory directory;
  EXPECT_EQ(itemsOf(directoryContentAsSExpression(directory.world.path)), directory.expected());
}

TEST(FileListing, AnEmptyDirectoryGivesTheEmptyList) {
  TemporaryDirectory world;
  EXPECT_TRUE(directoryContentAsSExpression(world.path).isEOL());
  writeFile(world / "data.xml", "<world/>");
  mkdir((world / "sub").c_str(), 0700);
  // The directory is no longer empty here, but both entries are of kinds the listing skips, so the
  // result is still the empty list.
  EXPECT_EQ(directoryContentAsSExpression(world.path).print(), "()");
}

TEST(FileListing, PlainFileNames) {
  struct Case {
    std::string name;
    bool plain;
  };
  // Three dots are an ordinary name, unlike one or two. The name with a zero byte needs its
  // explicit length of 3, since a plain literal would end at the zero and become "a", which is
  // plain.
  Case const cases[] = {{"a.txt", true},         {".hidden", true},   {"...", true},
                        {"", false},             {".", false},        {"..", false},
                        {"../escape", false},    {"a/b", false},      {"/etc/passwd", false},
                        {std::string("a\0b", 3), false}, {"dir/", false}};
  for (Case const& c : cases) EXPECT_EQ(isPlainFileName(c.name), c.plain) << c.name;
}

TEST(FileServer, SendsTheListingFirstAndServesExactBytes) {
  MixedDirectory directory;
  struct Case {
    char const* name;
    std::size_t length;
  };
  // The lengths lie one below, at and one above 65536, where an error at the edge of a block would
  // show. The last is 48 times 65536 plus 5 bytes, so it ends in a short remainder.
  Case const cases[] = {{"one", 1},       {"piece-less-one", 65535}, {"piece", 65536},
                        {"piece-and-one", 65537}, {"megabytes", 3 * 1024 * 1024 + 5}};
  unsigned seed = 1;
  // A new seed for each file gives each its own content, so a reply that carried the wrong file
  // would not pass for the right one.
  for (Case const& c : cases) writeFile(directory.world / c.name, pattern(c.length, seed++), 1600000000);
  FileServerProcess server(directory.world.path);
  ASSERT_TRUE(server.ready);
  TemporaryDirectory cache;
  InDirectory inCache(cache.path);
  FileSocket client("localhost", fileServerPort);
  std::set<Item> expected = directory.expected();
  for (Case const& c : cases) expected.insert({c.name, static_cast<int>(c.length), 1600000000});
  EXPECT_EQ(itemsOf(client.getDirectoryInformation()), expected);

  std::vector<std::string> names = {"a.txt", "empty", "big.bin"};
  for (Case const& c : cases) names.push_back(c.name);
  for (std::string const& name : names) {
    // The same question is asked before and after the transfer. It turns false only because
    // updateFile also gives the local copy the server's modification time; a copy dated now would
    // be needed again at once.
    EXPECT_TRUE(client.doWeNeed(name)) << name;
    client.updateFile(name);
    // The comparison is wrapped in EXPECT_TRUE because EXPECT_EQ would print both contents on a
    // failure, and big.bin alone has more than 16 million bytes.
    EXPECT_TRUE(readFile(name) == readFile(directory.world / name)) << name;
    EXPECT_EQ(modificationTime(name), modificationTime(directory.world / name)) << name;
    EXPECT_FALSE(client.doWeNeed(name)) << name;
  }
  // Equality of the whole set also shows that no temporary file was left beside the fetched ones.
  EXPECT_EQ(entriesOf(cache.path), std::set<std::string>(names.begin(), names.end()));
}

TEST(FileServer, NamesWithAnyBytesTravelThroughTheListing) {
  // These names hold characters that mean something in Scheme text, such as quotes, backslashes,
  // semicolons and parentheses, and bytes that are not ASCII. The literal "\x01" stands apart from
  // "control" because a hexadecimal escape takes in every hex digit that follows, and the c would
  // become part of it.
  std::string const names[] = {"two words.txt", "quote\"d", "back\\slash", "semi;colon", "paren(s)",
                               "line\nbreak", "tab\tbed", "caf\xe9.png", "\x01" "control", "#hash", "'quote", "high\xff"};
  TemporaryDirectory world;
  for (std::string const& name : names) writeFile(world / name, "content of " + name, 1600000000);
  FileServerProcess server(world.path);
  ASSERT_TRUE(server.ready);
  TemporaryDirectory cache;
  InDirectory inCache(cache.path);
  FileSocket client("localhost", fileServerPort);
  for (std::string const& name : names) {
    ASSERT_TRUE(client.doWeNeed(name)) << name;
    client.updateFile(name);
    EXPECT_EQ(readFile(name), "content of " + name) << name;
    EXPECT_FALSE(client.doWeNeed(name)) << name;
  }
  EXPECT_EQ(entriesOf(cache.path), std::set<std::string>(std::begin(names), std::end(names)));
}

TEST(FileClient, ALocalCopyThatChangedIsNeededAgain) {
  TemporaryDirectory world;
  writeFile(world / "texture.png", "PNGDATA", 1600000000);
  FileServerProcess server(world.path);
  ASSERT_TRUE(server.ready);
  TemporaryDirectory cache;
  InDirectory inCache(cache.path);
  FileSocket client("localhost", fileServerPort);
  struct Case {
    char const* change;
    std::string content;
    int time;
    bool needed;
  };
  // Size and time decide, not content: "pngdata" differs from "PNGDATA" but has the same 7 bytes
  // and the same time, so it is not needed. One second of difference, or 3 bytes in place of 7,
  // makes the file needed.
  Case const cases[] = {{"same size and time", "pngdata", 1600000000, false},
                        {"touched", "PNGDATA", 1600000001, true},
                        {"other size", "PNG", 1600000000, true}};
  for (Case const& c : cases) {
    writeFile("texture.png", c.content, c.time);
    EXPECT_EQ(client.doWeNeed("texture.png"), c.needed) << c.change;
  }
  unlink("texture.png");
  EXPECT_TRUE(client.doWeNeed("texture.png"));
}

TEST(FileServer, RefusesEveryNameOutsideItsListing) {
  TemporaryDirectory parent;
  writeFile(parent / "outside.txt", "secret");
  std::string world = parent / "world";
  mkdir(world.c_str(), 0700);
  writeFile(world + "/a.txt", "abc");
  writeFile(world + "/data.xml", "<world/>");
  mkdir((world + "/models").c_str(), 0700);
  mkfifo((world + "/pipe").c_str(), 0600);
  FileServerProcess server(world);
  ASSERT_TRUE(server.ready);
  // The absolute path names a file that exists, so only the rule about names can refuse it. The
  // name of 6 bytes ends in a zero: code that treated it as a C string would see "a.txt" and serve
  // it.
  std::string const refused[] = {"../outside.txt", parent / "outside.txt", "data.xml", "models", "pipe",
                                 "", ".", std::string("a.txt\0", 6), "a.txt/", std::string(100000, 'n')};
  for (std::string const& name : refused) {
    ASSERT_TRUE(aSlotIsFree(server.id()));
    Socket connection("localhost", fileServerPort);
    ASSERT_TRUE(connection.hasAMessage(10));
    connection.blockingReceive();
    connection.send(name);
    // A closed connection counts as a message here, because the end of the stream is readable.
    // This line shows that the server reacted within 10 seconds, and the next that it closed
    // instead of answering.
    EXPECT_TRUE(connection.hasAMessage(10)) << name.substr(0, 40);
    EXPECT_THROW(connection.blockingReceive(), NetworkErrorException) << name.substr(0, 40);
  }
  // After all the refusals a valid name is still served, so a refusal ends its own connection and
  // not the server.
  ASSERT_TRUE(aSlotIsFree(server.id()));
  Socket connection("localhost", fileServerPort);
  ASSERT_TRUE(connection.hasAMessage(10));
  connection.blockingReceive();
  connection.send("a.txt");
  ASSERT_TRUE(connection.hasAMessage(10));
  EXPECT_EQ(connection.blockingReceive(), "abc");
}

TEST(FileServer, RefusesAnOverlongNameWithoutWaitingForAllOfIt) {
  TemporaryDirectory world;
  writeFile(world / "a.txt", "abc");
  FileServerProcess server(world.path);
  ASSERT_TRUE(server.ready);
  struct Case {
    std::uint32_t announced;
    std::size_t sent;
  };
  // Only the first name arrives whole. In the other cases fewer bytes come than the header
  // announces, for example 5000 of 1073741824, so a server that gathered the full name before
  // judging it would wait without end.
  Case const cases[] = {{4097, 4097}, {1u << 30, 5000}, {2147483647u, 300000}, {100000, 4097}};
  for (Case const& c : cases) {
    int raw = loopback::connectRaw(fileServerPort);
    Socket connection(raw);
    ASSERT_TRUE(connection.hasAMessage(10));
    connection.blockingReceive();
    std::string request = header(c.announced) + std::string(c.sent, 'n');
    try {
      // A call may take fewer bytes than it was offered, so the loop moves on by what each call
      // returned.
      std::size_t done = 0;
      while (done < request.size()) done += connection.sendWithoutWaiting(request.data() + done, request.size() - done);
    } catch (NetworkErrorException const&) {
      // Refused before all of it was taken.
    }
    // The rest of the name never comes; the connection ends all the same.
    EXPECT_TRUE(connection.hasAMessage(10)) << c.announced;
    EXPECT_THROW(connection.blockingReceive(), NetworkErrorException) << c.announced;
  }
}

TEST(FileServer, ServesAFileThatAppearedAfterItStarted) {
  TemporaryDirectory world;
  FileServerProcess server(world.path);
  ASSERT_TRUE(server.ready);
  // By now the server has already answered the probing connection of acceptsConnections. The
  // client can find this file only if the listing is made anew for its own connection.
  writeFile(world / "stuff.scm", "(define x 1)", 1600000000);
  TemporaryDirectory cache;
  InDirectory inCache(cache.path);
  FileSocket client("localhost", fileServerPort);
  ASSERT_TRUE(client.doWeNeed("stuff.scm"));
  client.updateFile("stuff.scm");
  EXPECT_EQ(readFile("stuff.scm"), "(define x 1)");
}

TEST(FileClient, AFileThatCannotBeWrittenLeavesTheConnectionUsable) {
  TemporaryDirectory world;
  writeFile(world / "blocked", "content");
  writeFile(world / "fine", "more content");
  FileServerProcess server(world.path);
  ASSERT_TRUE(server.ready);
  TemporaryDirectory cache;
  InDirectory inCache(cache.path);
  mkdir("blocked", 0700);  // a directory where the file should go
  FileSocket client("localhost", fileServerPort);
  EXPECT_THROW(client.updateFile("blocked"), FileErrorException);
  // This works only if the refused transfer left nothing unread on the connection. Leftover bytes
  // of the first reply would be taken for the header of this one.
  client.updateFile("fine");
  EXPECT_EQ(readFile("fine"), "more content");
  // The directory "blocked" is still there, and no temporary file of the failed transfer is.
  EXPECT_EQ(entriesOf(cache.path), (std::set<std::string>{"blocked", "fine"}));
}

TEST(FileClient, WritesNoNameOfAHostileListingOutsideItsDirectory) {
  TemporaryDirectory scratch;
  std::string absolute = scratch / "absolute";
  // The listing offers each unsafe name, so a refusal must come from the name itself and not from
  // its absence. The zero byte travels as the text \x00, which the Scheme reader turns into the
  // byte.
  std::string listing = "((\"../escape\" 5 100) (\"" + absolute +
                        "\" 5 100) (\".\" 5 100) (\"..\" 5 100) (\"sub/name\" 5 100) (\"\" 5 100) "
                        "(\"nul\\x00x\" 5 100) (\"fine\" 5 100))";
  // The reply is the same for any name, so an unsafe name that got through would be given bytes to
  // write.
  ScriptedServerProcess server(listing, [](std::string const&) { return frame("BYTES"); });
  ASSERT_TRUE(server.ready);
  std::string cache = scratch / "cache";
  mkdir(cache.c_str(), 0700);
  mkdir((cache + "/sub").c_str(), 0700);
  InDirectory inCache(cache);
  FileSocket client("localhost", fileServerPort);
  std::string const unsafe[] = {"../escape", absolute, ".", "..", "sub/name", "", std::string("nul\0x", 5)};
  for (std::string const& name : unsafe) {
    EXPECT_THROW(client.doWeNeed(name), FileErrorException) << name;
    EXPECT_THROW(client.updateFile(name), FileErrorException) << name;
  }
  // The scripted server answers one request on each connection and then closes it. That this
  // transfer succeeds shows that none of the unsafe names was ever sent.
  client.updateFile("fine");
  EXPECT_EQ(readFile("fine"), "BYTES");
  // The cache lies inside the scratch directory, so both "../escape" and the absolute name would
  // have appeared here.
  EXPECT_EQ(entriesOf(scratch.path), (std::set<std::string>{"cache"}));
  EXPECT_EQ(entriesOf(cache), (std::set<std::string>{"sub", "fine"}));
  EXPECT_TRUE(entriesOf(cache + "/sub").empty());
}

TEST(FileClient, AnInterruptedTransferKeepsThePreviousCopy) {
  struct Case {
    char const* what;
    std::string reply;
  };
  // The stream breaks after 500 of 1000 payload bytes, then after the first 2 bytes of the header.
  // The last header announces 2147483648, which is 2^31 and one more than a signed 32-bit integer
  // can hold.
  Case const cases[] = {{"closed inside the payload", header(1000) + std::string(500, 'n')},
                        {"closed inside the header", header(1000).substr(0, 2)},
                        {"announced past the limit", header(2147483648u) + "nnnn"}};
  for (Case const& c : cases) {
    ScriptedServerProcess server("((\"model.md2\" 1000 100))", [&](std::string const&) { return c.reply; });
    ASSERT_TRUE(server.ready);
    TemporaryDirectory cache;
    InDirectory inCache(cache.path);
    writeFile("model.md2", "OLD");
    {
      // The client is destroyed before the directory is examined, so the checks below see what
      // remains once it is gone.
      FileSocket client("localhost", fileServerPort);
      // The scripted server closes after its reply; give it the time to.
      EXPECT_THROW(client.updateFile("model.md2"), NetworkErrorException) << c.what;
    }
    // The old copy has to survive byte for byte, which rules out opening the target for writing
    // before the whole reply has arrived.
    EXPECT_EQ(readFile("model.md2"), "OLD") << c.what;
    EXPECT_EQ(entriesOf(cache.path), std::set<std::string>{"model.md2"}) << c.what;
  }
}

TEST(FileClient, AListingThatIsNoListingIsAnError) {
  // Each text breaks one rule: a missing parenthesis, an entry of two items, a symbol as the name,
  // a dotted tail, a number in place of the list, and a string as the size.
  std::string const listings[] = {"(unclosed", "((\"x\" 1))", "((x 1 2))", "((\"x\" 1 2) . 3)", "42",
                                  "((\"x\" \"1\" 2))"};
  for (std::string const& listing : listings) {
    ScriptedServerProcess server(listing, [](std::string const&) { return std::string(); });
    ASSERT_TRUE(server.ready);
    // The constructor itself reads and checks the listing, so no client object exists after any of
    // these.
    EXPECT_THROW(FileSocket("localhost", fileServerPort), scheme::SchemeException) << listing;
  }
}

TEST(FileServer, ManyConnectionsInARowLeaveNoProcessBehind) {
  TemporaryDirectory world;
  writeFile(world / "a.txt", "abc");
  FileServerProcess server(world.path);
  ASSERT_TRUE(server.ready);
  int mostAtOnce = 0;
  for (int i = 0; i < 300; ++i) {
    // The previous connection was closed at the end of the last round, but its process may not be
    // collected yet and would still count against the address.
    ASSERT_TRUE(aSlotIsFree(server.id()));
    Socket connection("localhost", fileServerPort);
    ASSERT_TRUE(connection.hasAMessage(10)) << "connection " << i << " got no listing";
    connection.blockingReceive();
    connection.send("a.txt");
    ASSERT_TRUE(connection.hasAMessage(10)) << "connection " << i << " got no content";
    ASSERT_EQ(connection.blockingReceive(), "abc");
    // Counting children reads the status of every process on the machine, so it is done only in
    // every 50th round.
    if (i % 50 == 0) mostAtOnce = std::max(mostAtOnce, childrenOf(server.id()));
  }
  EXPECT_LE(mostAtOnce, FileServerSocket::maximumConnectionProcesses);
  // childrenOf also counts ended processes that wait to be collected, so zero means that the
  // server collected them all, not just that they ended.
  EXPECT_TRUE(eventually([&] { return childrenOf(server.id()) == 0; }));
}

TEST(FileServer, BoundsItsConnectionProcessesAndServesTheWaitingOnesLater) {
  TemporaryDirectory world;
  writeFile(world / "a.txt", "abc");
  FileServerProcess server(world.path);
  ASSERT_TRUE(server.ready);
  // One address holds only a few connections: the processes are filled from many.
  std::vector<std::unique_ptr<Socket>> served;
  for (int i = 0; i < FileServerSocket::maximumConnectionProcesses; ++i) {
    std::string from = "127.0.1." + std::to_string(1 + i / fileConnectionsPerAddress);
    served.push_back(std::make_unique<Socket>(loopback::connectRaw(fileServerPort, from.c_str())));
    // Waiting for each listing makes sure that the connection has its process before the next one
    // is opened.
    ASSERT_TRUE(served.back()->hasAMessage(10)) << i;
  }
  // This address holds no other connection, so only the limit on processes can keep it waiting.
  Socket waiting(loopback::connectRaw(fileServerPort, "127.0.2.1"));
  EXPECT_FALSE(waiting.hasAMessage(1));
  EXPECT_EQ(childrenOf(server.id()), FileServerSocket::maximumConnectionProcesses);
  // Accepting goes on meanwhile: one more from an address that holds its share is closed at once.
  int excess = loopback::connectRaw(fileServerPort, "127.0.1.1");
  EXPECT_TRUE(loopback::seesEndOfStream(excess, 2));
  close(excess);
  // Closing one served connection ends its process, and the freed place goes to the waiting
  // connection.
  served.front().reset();
  ASSERT_TRUE(waiting.hasAMessage(10));
  waiting.blockingReceive();
  waiting.send("a.txt");
  ASSERT_TRUE(waiting.hasAMessage(10));
  EXPECT_EQ(waiting.blockingReceive(), "abc");
  // Each remaining connection still has its own process.
  for (std::size_t i = 1; i < served.size(); i += 7) {
    // The listing was sent long ago but never read, so it has to be taken off the stream before
    // the answer. The loop starts at 1 because the first connection is gone.
    served[i]->blockingReceive();
    served[i]->send("a.txt");
    EXPECT_EQ(served[i]->blockingReceive(), "abc");
  }
}

// What the process that continues as the world host reports back.
struct WorldHostReport {
  // The report crosses the pipe as raw bytes, so its fields must be plain values; a string or
  // pointer would mean nothing in the reading process.
  pid_t worldHost = 0;
  bool listingArrived = false;
  bool worldPortClosedElsewhere = false;
};

TEST(FileServerProcess, SplitsOffAFileServerThatEndsWithTheWorldHost) {
  TemporaryDirectory world;
  writeFile(world / "a.txt", "abc");
  TemporaryDirectory markers;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  ChildProcess worldHostProgram([&] {
    close(report[0]);
    ServerSocket worldListener(serverPort);
    std::string markerDirectory = markers.path;
    // The clean-up leaves a file named after the process that runs it. Since it is registered
    // before the split, the file server inherits it, and a second file would show that it ran
    // there too.
    registerExitCleanUp([markerDirectory] { writeFile(markerDirectory + "/" + std::to_string(getpid()), ""); });
    // The listener is handed over because the new process inherits a copy of it. If that copy
    // stayed open, the world port would go on accepting after the world host closed its own, and
    // the check below would fail.
    createFileServerInASeparateProcess(world.path, fileServerPort, &worldListener);
    // From here on this is the world host.
    WorldHostReport result;
    result.worldHost = getpid();
    try {
      FileSocket files("localhost", fileServerPort);
      result.listingArrived = itemsOf(files.getDirectoryInformation()).size() == 1;
    } catch (...) {
    }
    worldListener.closeInThisProcess();
    try {
      // A refused connection proves that no process still listens on the world port.
      Socket("localhost", serverPort);
    } catch (CouldNotCreateSocketException const&) {
      result.worldPortClosedElsewhere = true;
    }
    if (write(report[1], &result, sizeof result) != sizeof result) _exit(2);
    // exit runs the registered clean-up, which _exit, used on the failure path, would skip.
    exit(0);
  });
  // With this copy of the write end closed, the read below returns at once if the child dies
  // without a report, and does not block for good.
  close(report[1]);
  WorldHostReport result;
  ASSERT_EQ(read(report[0], &result, sizeof result), ssize_t(sizeof result));
  close(report[0]);
  EXPECT_TRUE(result.listingArrived);
  EXPECT_TRUE(result.worldPortClosedElsewhere);
  // The caller of the split goes on as the world host under its old process number, and the file
  // server is the new process.
  EXPECT_EQ(result.worldHost, worldHostProgram.id());
  int status = 0;
  ASSERT_EQ(waitpid(worldHostProgram.id(), &status, 0), worldHostProgram.id());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Only the world host ran the clean-up, and its file server was gone
  // before the world host was.
  EXPECT_EQ(entriesOf(markers.path), std::set<std::string>{std::to_string(result.worldHost)});
  EXPECT_THROW(Socket("localhost", fileServerPort), CouldNotCreateSocketException);
}

TEST(FileServerProcess, AFileServerThatCannotStartRunsNoCleanUp) {
  TemporaryDirectory markers;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  ChildProcess worldHostProgram([&] {
    close(report[0]);
    std::string markerDirectory = markers.path;
    registerExitCleanUp([markerDirectory] { writeFile(markerDirectory + "/" + std::to_string(getpid()), ""); });
    // The directory does not exist, so the file server fails after the split. The call still
    // returns in the world host, which goes on to report and to exit normally.
    createFileServerInASeparateProcess(markers / "no-such-world", fileServerPort);
    pid_t self = getpid();
    if (write(report[1], &self, sizeof self) != sizeof self) _exit(2);
    exit(0);
  });
  close(report[1]);
  pid_t worldHost = 0;
  ASSERT_EQ(read(report[0], &worldHost, sizeof worldHost), ssize_t(sizeof worldHost));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(worldHostProgram.id(), &status, 0), worldHostProgram.id());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(worldHost, worldHostProgram.id());
  // One file, named after the world host, means that the failed file server ended without running
  // the clean-up it had inherited.
  EXPECT_EQ(entriesOf(markers.path), std::set<std::string>{std::to_string(worldHost)});
}

// What a stand-in world host saw of a file server it split off.
struct SplitReport {
  bool raised = false;
  // A fixed array and not a string, because the report is copied through a pipe byte by byte.
  // snprintf cuts a longer reason to 199 characters and a closing zero.
  char reason[200] = {};
  bool listingArrived = false;
  bool connectionClosedUnserved = false;
  int endStatus = 0;
  bool collectedOnce = false;
  bool parentDescriptorClosed = false;
};

// Runs `body` as a world host in a process of its own and returns its report.
SplitReport splitReportOf(std::function<void(SplitReport&)> const& body) {
  int report[2];
  if (pipe(report) != 0) std::abort();
  ChildProcess worldHost([&] {
    close(report[0]);
    SplitReport result;
    try {
      // Only FileServerStartException becomes part of the report. Any other exception leaves this
      // lambda, and ChildProcess ends the process with 99 before anything is written.
      body(result);
    } catch (FileServerStartException const& e) {
      result.raised = true;
      std::snprintf(result.reason, sizeof result.reason, "%s", e.what());
    }
    if (write(report[1], &result, sizeof result) != sizeof result) _exit(2);
    _exit(0);
  });
  close(report[1]);
  SplitReport result;
  // A missing or short report also counts as raised, but the reason stays empty. A test that
  // expects a failure therefore has to check the reason as well.
  if (read(report[0], &result, sizeof result) != ssize_t(sizeof result)) result.raised = true;
  close(report[0]);
  return result;
}

TEST(FileServerProcess, AHeldBackFileServerServesOnlyOnceReleased) {
  TemporaryDirectory world;
  writeFile(world / "a.txt", "abc");
  for (bool released : {true, false}) {
    SplitReport result = splitReportOf([&](SplitReport& r) {
      int release = -1;
      pid_t fileServer = createFileServerInASeparateProcess(world.path, fileServerPort, nullptr, &release);
      // The port listens at once; the connection waits for the release.
      int early = loopback::connectRaw(fileServerPort);
      // The empty literal still has its closing zero, and that one byte is the release. Closing
      // the pipe without it tells the file server to end without serving.
      if (released && write(release, "", 1) != 1) _exit(3);
      close(release);
      if (released) {
        // The first 4 bytes are the header of the listing, enough to show that serving began.
        r.listingArrived = loopback::readRaw(early, 4).size() == 4;
      } else {
        int status = -1;
        bool ended = eventually([&] { return waitpid(fileServer, &status, WNOHANG) == fileServer; });
        r.endStatus = status;
        // The end of the process is checked first, because while it holds the connection this read
        // could wait for bytes that never come. An empty result means that the connection closed
        // without a single byte.
        r.connectionClosedUnserved = ended && loopback::readRaw(early, 4).empty();
      }
      close(early);
    });
    EXPECT_FALSE(result.raised) << result.reason;
    if (released) {
      EXPECT_TRUE(result.listingArrived);
    } else {
      EXPECT_TRUE(result.connectionClosedUnserved);
      EXPECT_TRUE(WIFEXITED(result.endStatus) && WEXITSTATUS(result.endStatus) == 0) << result.endStatus;
    }
  }
}

TEST(FileServerProcess, AnEndedFileServerIsCollectedOnceWithItsSignal) {
  TemporaryDirectory world;
  SplitReport result = splitReportOf([&](SplitReport& r) {
    pid_t fileServer = createFileServerInASeparateProcess(world.path, fileServerPort);
    // Nothing has ended yet, so the first call must give no value and must not wait for the
    // process.
    bool runningSeen = !collectEndedFileServer().has_value();
    kill(fileServer, SIGKILL);
    std::optional<int> ended;
    // The status is handed out once, so the condition stores it as it tests it; a later call could
    // not get it back.
    eventually([&] { return (ended = collectEndedFileServer()).has_value(); });
    // Zero would read as a normal exit, so a file server that was never collected fails the check
    // for SIGKILL.
    r.endStatus = ended.value_or(0);
    r.collectedOnce = runningSeen && ended && !collectEndedFileServer().has_value();
  });
  EXPECT_FALSE(result.raised) << result.reason;
  EXPECT_TRUE(WIFSIGNALED(result.endStatus) && WTERMSIG(result.endStatus) == SIGKILL) << result.endStatus;
  EXPECT_TRUE(result.collectedOnce);
}

TEST(FileServerProcess, APortInUseIsRaisedAndTheCallerGoesOn) {
  ServerSocket holder(fileServerPort);
  TemporaryDirectory world;
  SplitReport result =
      splitReportOf([&](SplitReport&) { createFileServerInASeparateProcess(world.path, fileServerPort); });
  EXPECT_TRUE(result.raised);
  // The text also tells a real failure to listen from a lost report, which would leave the reason
  // empty.
  EXPECT_STREQ(result.reason, "cannot listen on the file port 12346 (Address already in use)");
}

TEST(FileServerProcess, TheFileServerKeepsNoOtherDescriptorOfItsParent) {
  // A viewer's connection that the world host closes must end, even when
  // the world host split off a file server while it was open.
  TemporaryDirectory world;
  SplitReport result = splitReportOf([&](SplitReport& r) {
    int connection[2];
    if (pipe(connection) != 0) _exit(3);
    createFileServerInASeparateProcess(world.path, fileServerPort);
    // A pipe reaches its end only when every copy of the write end is closed. After this line the
    // only copy that could remain is one the file server inherited.
    close(connection[1]);
    pollfd end{connection[0], POLLIN, 0};
    char byte;
    // The wait is limited to 10 seconds, so an inherited copy gives a failed test and not a hang.
    // A read of 0 bytes is the end of the pipe.
    r.parentDescriptorClosed = poll(&end, 1, 10000) == 1 && read(connection[0], &byte, 1) == 0;
  });
  EXPECT_FALSE(result.raised) << result.reason;
  EXPECT_TRUE(result.parentDescriptorClosed);
}

TEST(FileServerProcess, AProcessThatRunsAnotherThreadSplitsNothingOff) {
  TemporaryDirectory world;
  SplitReport result = splitReportOf([&](SplitReport& r) {
    int blocker[2];
    if (pipe(blocker) != 0) _exit(3);
    // This thread blocks on the empty pipe, so it is certain to be running while the split is
    // attempted.
    std::thread waiting([&] {
      char byte;
      if (read(blocker[0], &byte, 1) < 0) {
      }
    });
    try {
      createFileServerInASeparateProcess(world.path, fileServerPort);
    } catch (...) {
      // Closing the write end lets the blocked read return, so the thread can be joined. Without
      // the join, the exception would destroy a joinable std::thread, which ends the process
      // through std::terminate before any report is written.
      close(blocker[1]);
      waiting.join();
      throw;
    }
    close(blocker[1]);
    waiting.join();
    r.listingArrived = true;
  });
  EXPECT_TRUE(result.raised);
  EXPECT_NE(std::string(result.reason).find("runs a thread besides its own"), std::string::npos) << result.reason;
}


// The lines of a file, each with its "\n".
std::multiset<std::string> linesOf(std::string const& path) {
  // A multiset keeps the number of equal lines but not their order, because lines from the server
  // and its connection processes may interleave differently in each run.
  std::multiset<std::string> lines;
  std::string text = readFile(path);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline is kept as it is: "a\nb" gives "a\n" and "b".
    end = end == std::string::npos ? text.size() : end + 1;
    lines.insert(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

void sendStandardErrorTo(std::string const& path) {
  // Several processes write to this file through the inherited descriptor. O_APPEND puts each
  // write at the current end, so none overwrites another, even through a descriptor opened
  // separately.
  int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (descriptor < 0 || dup2(descriptor, STDERR_FILENO) < 0) _exit(97);
  close(descriptor);
}

// What a process that ran `body` wrote on standard error (through a pipe,
// so no file-size limit of the process applies), and its wait status.
struct Ending {
  int status = 0;
  std::string errors;
};

// Forks, runs the body with standard error led into a pipe, and reads that pipe to its end before
// it waits for the process. The reverse order could lock up: a child that fills the pipe would
// block while the parent waited for it to end. A body that returns gives the exit code 0, and one
// that throws gives 98.
Ending endingOfAProcessRunning(std::function<void()> const& body) {
  int errors[2];
  if (pipe(errors) != 0) std::abort();
  pid_t child = fork();
  if (child == 0) {
    close(errors[0]);
    if (dup2(errors[1], STDERR_FILENO) < 0) _exit(97);
    close(errors[1]);
    try {
      body();
    } catch (...) {
      _exit(98);
    }
    _exit(0);
  }
  // The parent has to drop its own write end, or the loop below would never see the end of the
  // pipe.
  close(errors[1]);
  Ending ending;
  char piece[4096];
  ssize_t got;
  while ((got = read(errors[0], piece, sizeof piece)) != 0)
    if (got > 0) {
      // A signal that interrupts the read only causes another try; any other error ends the
      // reading with what has arrived so far.
      ending.errors.append(piece, static_cast<std::size_t>(got));
    } else if (errno != EINTR) {
      break;
    }
  close(errors[0]);
  waitpid(child, &ending.status, 0);
  return ending;
}

// The exit code has meaning only after a normal exit, so a process killed by a signal gives false
// for every code.
bool endedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

TEST(FileListing, ItemsStandInTheReverseOfTheDirectoryOrder) {
  TemporaryDirectory world;
  for (char const* name : {"m", "b", "zz", "a", "q.png", "c.scm", "k"}) writeFile(world / name, name);
  std::vector<std::string> directoryOrder;
  DIR* entries = opendir(world.path.c_str());
  // The directory is read here in the system's own order, which is not sorted and which the test
  // cannot know beforehand. If it were m, b, zz, the listing would have to be zz, b, m.
  while (dirent* entry = readdir(entries))
    if (entry->d_name[0] != '.') directoryOrder.push_back(entry->d_name);
  closedir(entries);
  std::vector<std::string> listed;
  for (scheme::SExpression rest = directoryContentAsSExpression(world.path); !rest.isEOL(); rest = scheme::cdr(rest))
    listed.push_back(scheme::car(scheme::car(rest)).toString());
  std::reverse(directoryOrder.begin(), directoryOrder.end());
  EXPECT_EQ(listed, directoryOrder);
}

TEST(FileListing, ADirectoryThatCannotBeOpenedIsRaisedAndNamed) {
  // Library code never ends the process: the file server and the world
  // host decide.
  TemporaryDirectory scratch;
  std::string missing = scratch / "no-such-world";
  // The call runs in a process of its own, so that library code which ended the process would show
  // as a wrong status and not stop the whole test program. Only the handler below gives 3.
  Ending ending = endingOfAProcessRunning([&] {
    try {
      directoryContentAsSExpression(missing);
    } catch (DirectoryUnreadableException const& e) {
      fputs(e.what(), stderr);
      _exit(3);
    }
  });
  EXPECT_TRUE(endedWith(ending.status, 3)) << ending.status;
  EXPECT_EQ(ending.errors, "Couldn't open the directory " + missing + " (No such file or directory)");
}

TEST(FileServer, TellsEachConnectionOnStandardError) {
  struct Case {
    char const* what;
    std::vector<std::string> requests;  // sent one by one, each answered, then closed
    std::string lastLine;               // what the connection's process says at its end
  };
  // Each case is played against a new server with a new error file, so the lines of one case
  // cannot mix with those of another.
  Case const cases[] = {
      {"closes after the listing", {}, "FileServerSocket::FileServerSocket(): a connection fell.\n"},
      {"closes after a file", {"a.txt", "a.txt"}, "FileServerSocket::FileServerSocket(): a connection fell.\n"},
      {"asks for a file that is not there",
       {"a.txt", "nope"},
       "WARNING: FileSocket::sendFileContent(): the requested file nope does not exist. Closing connection.\n"},
      {"asks for the world description",
       {"data.xml"},
       "WARNING: FileSocket::sendFileContent(): the requested file data.xml does not exist. Closing connection.\n"},
  };
  std::string const waiting = "FileServerSocket: waiting for a connection...\n";
  std::string const accepted = "FileServerSocket: accepted a connection.\n";
  for (Case const& c : cases) {
    TemporaryDirectory world;
    writeFile(world / "a.txt", "abc");
    writeFile(world / "data.xml", "<world/>");
    TemporaryDirectory scratch;
    std::string const errors = scratch / "errors";
    std::string const directory = world.path;
    ChildProcess server([&] {
      sendStandardErrorTo(errors);
      if (chdir(directory.c_str()) != 0) _exit(98);
      FileServerSocket fileServer(fileServerPort);
    });
    ASSERT_TRUE(acceptsConnections(fileServerPort)) << c.what;
    // acceptsConnections made a connection of its own, closed at once.
    ASSERT_TRUE(eventually([&] { return linesOf(errors).count(accepted) == 1 && linesOf(errors).count(waiting) == 2; }))
        << c.what << "\n" << readFile(errors);
    // The four lines are waiting, accepted, waiting and the fall of the probing connection. The
    // last comes from another process and may arrive late; waiting for it here gives the real
    // connection a known start.
    ASSERT_TRUE(eventually([&] { return linesOf(errors).size() == 4; })) << c.what << "\n" << readFile(errors);
    {
      Socket connection("localhost", fileServerPort);
      ASSERT_TRUE(connection.hasAMessage(10)) << c.what;
      connection.blockingReceive();
      for (std::string const& request : c.requests) {
        connection.send(request);
        ASSERT_TRUE(connection.hasAMessage(10)) << c.what;
        // For a refused name there is nothing to receive: the message that hasAMessage saw is the
        // closing of the connection.
        if (request == "a.txt") {
          EXPECT_EQ(connection.blockingReceive(), "abc") << c.what;
        }
      }
    }
    // Seven lines in all: the four of the start and the probe, then one accepted, one more waiting
    // and the closing words of the connection under test.
    std::multiset<std::string> expected = {waiting, accepted, waiting,
                                           "FileServerSocket::FileServerSocket(): a connection fell.\n",
                                           accepted, waiting, c.lastLine};
    EXPECT_TRUE(eventually([&] { return linesOf(errors) == expected; })) << c.what << "\n" << readFile(errors);
  }
}

TEST(FileClient, ANameThatTheListingLacksIsRefusedAndTheConnectionGoesOn) {
  TemporaryDirectory world;
  writeFile(world / "a.txt", "abc");
  FileServerProcess server(world.path);
  ASSERT_TRUE(server.ready);
  TemporaryDirectory cache;
  InDirectory inCache(cache.path);
  FileSocket client("localhost", fileServerPort);
  using Operation = void (*)(FileSocket&);
  struct Case {
    char const* what;
    Operation operation;
  };
  Case const cases[] = {{"doWeNeed", [](FileSocket& client) { client.doWeNeed("stuff.scm"); }},
                        {"updateFile", [](FileSocket& client) { client.updateFile("stuff.scm"); }}};
  for (Case const& c : cases) {
    try {
      c.operation(client);
      // Without this line a call that threw nothing would pass unnoticed, since the comparison
      // stands in the handler.
      ADD_FAILURE() << c.what << " accepted a name the listing lacks";
    } catch (FileNotListedException const& e) {
      EXPECT_STREQ(e.what(), "the file stuff.scm isn't on the server") << c.what;
    }
  }
  EXPECT_TRUE(entriesOf(cache.path).empty());
  // The refusals happen before anything is requested or written, so the same connection still
  // serves a name that is listed.
  client.updateFile("a.txt");
  EXPECT_EQ(readFile("a.txt"), "abc");
}

TEST(FileClient, AZeroByteInOneListedNameSpoilsThatEntryAlone) {
  // The zero byte stands raw between the quotes, not as an escape, and is added as a string of
  // length 1 because a literal would end at it.
  std::string const listing = "((\"bad" + std::string(1, '\0') + "name\" 3 100) (\"good.txt\" 4 100))";
  ScriptedServerProcess server(listing, [](std::string const& request) {
    return request == "good.txt" ? frame("good") : std::string();
  });
  ASSERT_TRUE(server.ready);
  TemporaryDirectory cache;
  InDirectory inCache(cache.path);
  FileSocket client("localhost", fileServerPort);
  // The broken entry must not shrink to the part before its zero byte, so "bad" counts as not
  // listed.
  EXPECT_THROW(client.updateFile("bad"), FileNotListedException);
  EXPECT_THROW(client.updateFile(std::string("bad\0name", 8)), FileErrorException);
  // The scripted server gives only the first request on a connection an answer, so this transfer
  // also shows that the two refused names were never sent.
  client.updateFile("good.txt");
  EXPECT_EQ(readFile("good.txt"), "good");
}

TEST(FileClient, AFileWrittenShortIsRemovedAndTheCountsAreTold) {
  struct Case {
    std::size_t fileSize;
    rlim_t largestFile;
  };
  // The limits stop the file after 10 of 100 bytes, after 70000 of 200000 and after 1 of 5, so
  // both small and larger writes fall short.
  Case const cases[] = {{100, 10}, {200000, 70000}, {5, 1}};
  for (Case const& c : cases) {
    TemporaryDirectory world;
    writeFile(world / "big.bin", std::string(c.fileSize, 'b'), 1600000000);
    writeFile(world / "small.txt", "k", 1600000000);
    FileServerProcess server(world.path);
    ASSERT_TRUE(server.ready);
    TemporaryDirectory cache;
    // The limit is set in a separate process because lowering the hard limit cannot be undone
    // without privileges. The server was started before and keeps its own limits.
    Ending ending = endingOfAProcessRunning([&] {
      InDirectory inCache(cache.path);
      FileSocket client("localhost", fileServerPort);
      // The default action of SIGXFSZ ends the process. When it is ignored, the write past the
      // limit fails with an error that the client can report.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{c.largestFile, c.largestFile};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(96);
      try {
        client.updateFile("big.bin");
        _exit(95);
      } catch (FileErrorException const&) {
      }
      // The frame was taken whole: the connection still works.
      client.updateFile("small.txt");
      // The content is a single byte, so it fits even the smallest limit of 1. The codes 94, 95
      // and 96 tell apart wrong content, a missing exception and a failed setrlimit.
      _exit(readFile("small.txt") == "k" ? 0 : 94);
    });
    EXPECT_TRUE(endedWith(ending.status, 0)) << c.fileSize << " " << ending.status;
    // The counts come from the case itself: a file of 5 bytes under a limit of 1 must give "it
    // returned 1 instead of 5". The comparison is exact, so the process may write nothing else on
    // standard error.
    EXPECT_EQ(ending.errors, "fwrite() failed (it returned " + std::to_string(c.largestFile) + " instead of " +
                                    std::to_string(c.fileSize) + ")\n")
        << c.fileSize;
    EXPECT_EQ(entriesOf(cache.path), std::set<std::string>{"small.txt"}) << c.fileSize;
  }
}

}  // namespace
