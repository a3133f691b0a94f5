// The message socket and the listening socket over real loopback TCP.
#include "LoopbackPeers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace loopback;

namespace {

// The value at index i is i * 7 plus i / 251, cut to a byte: index 1 gives 7 and index 251 gives
// 222. The added i / 251 keeps the pattern from repeating every 256 bytes, so a block that is
// lost, doubled or shifted by a buffer's length shows up as a mismatch.
std::string allByteValues(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

// Fails the test by ending the process if a call that must not wait blocks.
struct Watchdog {
  // The default action of SIGALRM ends the whole process, so a hang becomes a failed run. A
  // process has one alarm: a second Watchdog alive at the same time would replace the first, and
  // setitimer with ITIMER_REAL shares the same timer.
  explicit Watchdog(unsigned seconds) { alarm(seconds); }
  ~Watchdog() { alarm(0); }
};

TEST(SocketFraming, PayloadsArriveWhole) {
  struct Case {
    char const* what;
    std::string payload;
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"one byte", "x"},
      {"zero bytes inside", std::string("\0ab\0\0c\0", 7)},
      {"only zero bytes", std::string(5, '\0')},
      {"buffer size", allByteValues(1000)},
      {"one past the buffer size", allByteValues(1001)},
      {"many buffer sizes", allByteValues(123457)},
      {"several megabytes", allByteValues(3 * 1024 * 1024 + 17)},
  };
  SocketToSocket pair;
  for (Case const& c : cases) {
    // Sending on a second thread lets payloads larger than the stream's buffers through; on one
    // thread the send would wait for a reader that never gets its turn.
    std::thread sender([&] { pair.client.send(c.payload); });
    std::string received = pair.server.blockingReceive();
    sender.join();
    EXPECT_EQ(received.size(), c.payload.size()) << c.what;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes; the size check before
    // it gives the useful number.
    EXPECT_TRUE(received == c.payload) << c.what;
  }
}

TEST(SocketFraming, TheThreeSendFormsFrameTheirBytes) {
  SocketToSocket pair;
  std::string withZero("ab\0cd", 5);
  pair.client.send(withZero);
  // The pointer-and-length form must carry all five bytes, the zero byte included, while the
  // pointer-only form two lines on yields just "ab". The empty string sent last must still arrive
  // as a message of its own.
  pair.client.send(withZero.data(), 5);
  pair.client.send(withZero.c_str());  // stops at the zero byte
  pair.client.send("");
  EXPECT_EQ(pair.server.blockingReceive(), withZero);
  EXPECT_EQ(pair.server.blockingReceive(), withZero);
  EXPECT_EQ(pair.server.blockingReceive(), "ab");
  EXPECT_EQ(pair.server.blockingReceive(), "");
}

TEST(SocketFraming, TheWireFormIsALittleEndianLengthThenTheBytes) {
  RawToSocket pair;
  std::string payload(300, 'q');
  pair.socket.send(payload);
  std::string wire = readRaw(pair.raw, 4 + payload.size());
  // 300 is 0x012c, so the lowest byte 2c comes first, then 01 and two zeros. The literal needs its
  // explicit length 4, since a plain C string would end at the first zero byte.
  EXPECT_EQ(wire, std::string("\x2c\x01\x00\x00", 4) + payload);
  EXPECT_EQ(Socket::frame(payload), wire);
}

TEST(SocketFraming, BackToBackFramesComeOutInOrder) {
  RawToSocket pair;
  std::string stream;
  // Lengths and letters cycle at different periods, and the index is appended so that no two
  // payloads are equal: i = 38 gives one 'm' and then "38". The whole stream is about 12 KB, small
  // enough to be written before anything is read.
  for (int i = 0; i < 500; ++i) stream += frame(std::string(i % 37, char('a' + i % 26)) + std::to_string(i));
  writeRaw(pair.raw, stream);
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(pair.socket.hasAMessage(5));
    EXPECT_EQ(pair.socket.blockingReceive(), std::string(i % 37, char('a' + i % 26)) + std::to_string(i));
  }
  // Nothing may be left over once the last frame is out, neither in the receive buffer nor in the
  // stream.
  EXPECT_FALSE(pair.socket.hasAMessage(0));
}

TEST(SocketFraming, ReceiveBufferGrowsToTheLargestPayloadAndIsCutBack) {
  struct Case {
    std::size_t payload;
    int capacityAfterIt;
    int capacityAfterTheNextSmallOne;
  };
  // The buffer starts at 1000 bytes and grows to just the payload's size, 1001 for 1001. A
  // capacity of 10000000 is kept for later messages; one byte more is still there after its own
  // message but is back to 1000 once the next small one has been received.
  Case const cases[] = {
      {10, 1000, 1000},
      {1000, 1000, 1000},
      {1001, 1001, 1001},
      {10000000, 10000000, 10000000},
      {10000001, 10000001, 1000},
  };
  for (Case const& c : cases) {
    // A fresh connection per case, because the capacity left by one case would otherwise be the
    // starting point of the next.
    SocketToSocket pair;
    std::string payload = allByteValues(c.payload);
    std::thread sender([&] {
      pair.client.send(payload);
      pair.client.send("small");
    });
    EXPECT_TRUE(pair.server.blockingReceive() == payload) << c.payload;
    EXPECT_EQ(pair.server.readBufferCapacity(), c.capacityAfterIt) << c.payload;
    EXPECT_EQ(pair.server.blockingReceive(), "small");
    EXPECT_EQ(pair.server.readBufferCapacity(), c.capacityAfterTheNextSmallOne) << c.payload;
    sender.join();
  }
}

TEST(SocketFraming, PartialFramesWaitInTheBufferWithoutBlockingAPoll) {
  // Cuts of one frame: inside the header, right after it, inside the payload.
  std::string const payload = "(update-objects (1 2 3))";
  std::string const wire = frame(payload);
  // The wire form is 4 header bytes and 24 payload bytes. Cuts 1 to 3 split the header, 4 leaves
  // it whole with no payload, 5 brings one payload byte and 20 leaves eight missing.
  for (std::size_t cut : {1u, 2u, 3u, 4u, 5u, 20u}) {
    RawToSocket pair;
    Watchdog watchdog(20);
    writeRaw(pair.raw, wire.substr(0, cut));
    EXPECT_FALSE(pair.socket.hasAMessage(1)) << cut;
    EXPECT_FALSE(pair.socket.hasAMessage(0)) << cut;
    // A receive that finds only part of a frame must throw without dropping that part; the payload
    // check further down fails if any of it was consumed.
    EXPECT_THROW(pair.socket.nonBlockingReceive(), NoMessagesException) << cut;
    // The rest of the frame and a whole second one go out in a single write, so the read that
    // completes the first may also take in the second.
    writeRaw(pair.raw, wire.substr(cut) + frame("next"));
    ASSERT_TRUE(pair.socket.hasAMessage(5)) << cut;
    EXPECT_EQ(pair.socket.blockingReceive(), payload) << cut;
    // The second frame may already sit in the receive buffer with nothing more coming from the
    // stream, so the poll has to look at the buffered bytes and not only at the descriptor.
    ASSERT_TRUE(pair.socket.hasAMessage(5)) << cut;
    EXPECT_EQ(pair.socket.nonBlockingReceive(), "next") << cut;
  }
}

TEST(SocketFraming, AFrameTricklingInByteByByteIsAssembled) {
  RawToSocket pair;
  std::string const payload = allByteValues(200);
  std::string const wire = frame(payload);
  std::thread writer([&] {
    for (char byte : wire) {
      // connectRaw turned on TCP_NODELAY, so single bytes are sent on without being gathered into
      // larger segments. With 204 bytes and 200 microseconds after each, the frame takes at least
      // 40 milliseconds.
      writeRaw(pair.raw, std::string(1, byte));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  Watchdog watchdog(30);
  int polls = 0;
  while (!pair.socket.hasAMessage(0)) ++polls;
  writer.join();
  // At least one poll must have come back empty-handed, or the test would not have seen a partly
  // arrived frame.
  EXPECT_GT(polls, 0);
  EXPECT_TRUE(pair.socket.blockingReceive() == payload);
}

TEST(SocketFraming, APollThatDoesNotWaitReadsABoundedAmount) {
  // A peer streaming one huge frame as fast as it can: each zero-wait poll
  // returns after a bounded read instead of following the stream.
  RawToSocket pair;
  int const sendBuffer = 16 << 20;  // as root: far more than one poll may read
  setsockopt(pair.raw, SOL_SOCKET, SO_SNDBUFFORCE, &sendBuffer, sizeof sendBuffer);
  // 256 MiB is far more than the stream will hold, so the frame stays incomplete and no poll in
  // this test may report a message.
  std::uint32_t const announced = 256u << 20;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> written{0};
  std::thread writer([&] {
    std::string const chunk(1 << 16, 'x');
    try {
      writeRaw(pair.raw, header(announced));
      while (!stop) {
        writeRaw(pair.raw, chunk);
        written += chunk.size();
      }
    } catch (std::runtime_error const&) {
    }
  });
  Watchdog watchdog(60);
  // Let the writer fill the stream until it blocks.
  for (std::size_t seen = 0; seen == 0 || written != seen;) {
    seen = written;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  for (int poll = 1; poll <= 8; ++poll) {
    EXPECT_FALSE(pair.socket.hasAMessage(0));
    // The bound grows with the number of polls: after the third, the buffer may hold at most six
    // times largestReadPerPoll. The factor two leaves room for a buffer that grows ahead of its
    // contents.
    EXPECT_LE(std::size_t(pair.socket.readBufferCapacity()), 2 * poll * Socket::largestReadPerPoll) << poll;
  }
  // The flag is set before the shutdown so that the writer leaves its loop whichever way its
  // current write ends. A write cut short makes writeRaw throw, and the writer catches that,
  // because an exception leaving a thread would end the process.
  stop = true;
  shutdown(pair.raw, SHUT_RDWR);  // ends a send blocked on the full stream
  writer.join();
}

TEST(SocketFraming, AnnouncedLengthsAreNotAllocatedAheadOfTheirBytes) {
  struct Case {
    std::uint32_t announced;
    bool refused;
  };
  // The first two lengths do not fit a signed 32-bit int and are refused; 2147483647 is the
  // largest that fits, so it is accepted as a length although only 5000 bytes of it ever come.
  Case const cases[] = {{2147483648u, true}, {4294967295u, true}, {2147483647u, false}, {1u << 30, false}};
  for (Case const& c : cases) {
    RawToSocket pair;
    writeRaw(pair.raw, header(c.announced) + std::string(5000, 'z'));
    pair.closeRaw();
    // Refused at once, or grown only by what came: far below the announcement.
    int const largestFitting = c.refused ? 1000 : 20000;
    // A true result means that a receive will not wait. It may still throw, as it does here, where
    // the stream ended inside the frame.
    ASSERT_TRUE(pair.socket.hasAMessage(5));
    EXPECT_LE(pair.socket.readBufferCapacity(), largestFitting) << c.announced;
    EXPECT_THROW(pair.socket.blockingReceive(), NetworkErrorException) << c.announced;
    EXPECT_LE(pair.socket.readBufferCapacity(), largestFitting) << c.announced;
  }
}

// Receives until a frame comes out, polling as the viewer does.
std::string nextPayloadAfterPolls(Socket& socket) {
  // The sleeping loop has no limit of its own, so the watchdog bounds it. When the receive throws,
  // the destructor still cancels the alarm on the way out.
  Watchdog watchdog(60);
  while (!socket.hasAMessage(0)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return socket.blockingReceive();
}

TEST(SocketFrameLimit, FramesPastTheLimitAreDroppedAndTheStreamGoesOn) {
  std::uint32_t const limit = 100000;
  struct Case {
    std::uint32_t length;
    bool dropped;
  } const cases[] = {{0, false}, {limit, false}, {limit + 1, true}, {3 * limit, true}};
  for (Case const& c : cases) {
    RawToSocket pair;
    pair.socket.limitFrameLength(limit);
    std::string const payload = allByteValues(c.length);
    // Both frames are written before this thread reads anything, so together they have to fit in
    // the stream's buffers. Raising the limit much further would call for a writer thread.
    writeRaw(pair.raw, frame(payload) + frame("next"));
    if (!c.dropped) {
      EXPECT_TRUE(nextPayloadAfterPolls(pair.socket) == payload) << c.length;
    } else {
      try {
        nextPayloadAfterPolls(pair.socket);
        ADD_FAILURE() << "received " << c.length;
      } catch (OversizedFrameException const& e) {
        // The exception tells the announced length and carries the first bytes of the payload, cut
        // at keptBytesOfOversizedFrames.
        EXPECT_EQ(e.length, c.length);
        EXPECT_EQ(e.start, payload.substr(0, Socket::keptBytesOfOversizedFrames));
      }
    }
    // This receive fails if the drop took one byte too many or too few, since the next header
    // would then be read from the wrong place.
    EXPECT_EQ(nextPayloadAfterPolls(pair.socket), "next") << c.length;
    EXPECT_LE(std::size_t(pair.socket.readBufferCapacity()), 2 * std::size_t(limit)) << c.length;
  }
}

TEST(SocketFrameLimit, AnyAnnouncedLengthPastTheLimitIsDroppedAsItArrives) {
  RawToSocket pair;
  pair.socket.limitFrameLength(1000);
  // Far beyond the receive side's own limit of 2^31 - 1, 40 MB of it sent.
  std::string const piece(1 << 20, 'p');
  std::atomic<bool> sent{false};
  std::thread writer([&] {
    writeRaw(pair.raw, header(4294967295u));
    for (int i = 0; i < 40; ++i) writeRaw(pair.raw, piece);
    sent = true;
  });
  Watchdog watchdog(60);
  // Each poll drops at most its share; the buffer never grows.
  std::size_t polls = 0;
  // The polls run until the writer has handed over its last piece. Were the polls to stop draining
  // the stream, the writer would block and the watchdog would end the process.
  for (; !sent; ++polls) {
    EXPECT_FALSE(pair.socket.hasAMessage(0));
    EXPECT_EQ(pair.socket.readBufferCapacity(), Socket::initialReadBufferSize);
  }
  writer.join();
  EXPECT_GE(polls, 30u) << "40 MB in polls of at most 1 MB each, less what the stream holds";
  // Closing leaves the announced 4 GiB unfinished. The polls drop what the stream still holds,
  // then report the end, and the receive raises the network error rather than the oversized-frame
  // one.
  pair.closeRaw();
  while (!pair.socket.hasAMessage(0)) ++polls;
  EXPECT_EQ(pair.socket.readBufferCapacity(), Socket::initialReadBufferSize);
  EXPECT_THROW(pair.socket.blockingReceive(), NetworkErrorException);
}

TEST(SocketFrameLimit, ABlockingReceiveDropsTheWholeFrameToo) {
  RawToSocket pair;
  pair.socket.limitFrameLength(10);
  // Five MiB need a writer of their own while this thread receives. The exception comes only after
  // the whole frame has been taken off the stream, so the very next receive yields "after".
  std::thread writer([&] { writeRaw(pair.raw, frame(std::string(5 << 20, 'q')) + frame("after")); });
  EXPECT_THROW(pair.socket.blockingReceive(), OversizedFrameException);
  EXPECT_EQ(pair.socket.blockingReceive(), "after");
  writer.join();
}

TEST(SocketFraming, APeerThatClosesEndsTheStreamWithAnError) {
  struct Case {
    char const* what;
    std::string sentBeforeClosing;
  };
  std::vector<Case> const cases = {
      {"between messages", ""},
      {"inside the header", std::string("\x05\x00", 2)},
      {"after the header", header(10)},
      {"inside the payload", header(10) + "abc"},
  };
  for (Case const& c : cases) {
    RawToSocket pair;
    writeRaw(pair.raw, c.sentBeforeClosing);
    pair.closeRaw();
    // The end of the stream counts as something to receive, which is how a loop that only polls
    // gets to learn of it.
    EXPECT_TRUE(pair.socket.hasAMessage(5)) << c.what;
    EXPECT_THROW(pair.socket.blockingReceive(), NetworkErrorException) << c.what;
    // The end is lasting: after the first exception a poll still answers true, and the
    // non-blocking receive raises the network error instead of reporting that no message waits.
    EXPECT_TRUE(pair.socket.hasAMessage(0)) << c.what;
    EXPECT_THROW(pair.socket.nonBlockingReceive(), NetworkErrorException) << c.what;
  }
}

TEST(SocketFraming, AMessageSentBeforeClosingIsStillDelivered) {
  RawToSocket pair;
  writeRaw(pair.raw, frame("last words"));
  pair.closeRaw();
  ASSERT_TRUE(pair.socket.hasAMessage(5));
  EXPECT_EQ(pair.socket.blockingReceive(), "last words");
  // The whole frame comes out first; the end of the stream is reported only after it.
  EXPECT_TRUE(pair.socket.hasAMessage(0));
  EXPECT_THROW(pair.socket.blockingReceive(), NetworkErrorException);
}

TEST(SocketFraming, PollingWithZeroSecondsReportsNothingWhenNothingWaits) {
  SocketToSocket pair;
  EXPECT_FALSE(pair.server.hasAMessage(0));
  EXPECT_THROW(pair.server.nonBlockingReceive(), NoMessagesException);
  pair.client.send("now");
  ASSERT_TRUE(pair.server.hasAMessage(5));
  EXPECT_EQ(pair.server.nonBlockingReceive(), "now");
}

// An installed handler is needed even though it does nothing: a signal set to SIG_IGN would
// interrupt no call, and the default action would end the process.
void ignoreSignal(int) {}

// The raw peer's threads leave the timer's signal to the socket under test.
void blockAlarmInThisThread() {
  // SIGALRM is sent to the process, and the kernel picks a thread that does not block it. The raw
  // helpers do not retry after EINTR: writeRaw would throw and readRaw would stop early.
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
}

TEST(SocketFraming, InterruptedCallsAreRetried) {
  // A timer interrupts the blocking reads and writes many times over.
  struct sigaction action {};
  action.sa_handler = ignoreSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no automatic restart: the calls see EINTR
  sigaction(SIGALRM, &action, nullptr);
  // The timer fires every 500 microseconds, first after the same delay.
  itimerval every{{0, 500}, {0, 500}};
  setitimer(ITIMER_REAL, &every, nullptr);
  RawToSocket pair;
  std::string const payload = allByteValues(300000);
  std::thread writer([&] {
    blockAlarmInThisThread();
    std::string wire = frame(payload);
    // The 300004 bytes go out in 31 pieces with 2 milliseconds after each, so the receive spans at
    // least 60 milliseconds, over a hundred timer periods.
    for (std::size_t at = 0; at < wire.size(); at += 10000) {
      writeRaw(pair.raw, wire.substr(at, 10000));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::string received;
  EXPECT_NO_THROW(received = pair.socket.blockingReceive());
  writer.join();
  std::string big = allByteValues(8 * 1024 * 1024);
  // Eight MiB are more than the stream takes in at once, so the send has to wait for this reader,
  // and it is in those waits that the signal interrupts it.
  std::thread reader([&] {
    blockAlarmInThisThread();
    readRaw(pair.raw, 4 + big.size());
  });
  EXPECT_NO_THROW(pair.socket.send(big));
  reader.join();
  itimerval off{};
  // The timer stops before the default action returns; in the other order a late SIGALRM would end
  // the process.
  setitimer(ITIMER_REAL, &off, nullptr);
  signal(SIGALRM, SIG_DFL);
  EXPECT_TRUE(received == payload);
}

TEST(SocketCopies, CopiesShareTheStreamAndTheLastOneClosesIt) {
  RawToSocket pair;
  auto copy = std::make_unique<Socket>(pair.socket);
  {
    // This copy dies at the end of its block, and the stream must stay open for the remaining
    // ones.
    Socket second(*copy);
    writeRaw(pair.raw, frame("one"));
    EXPECT_EQ(second.blockingReceive(), "one");
  }
  // A frame half read through one copy is finished through another.
  writeRaw(pair.raw, frame("two").substr(0, 5));
  // Five of the seven bytes have come, the header and the 't'. They are read through this copy,
  // and another made below and an older one must see the same half-filled state.
  EXPECT_FALSE(pair.socket.hasAMessage(1));
  Socket third(pair.socket);
  writeRaw(pair.raw, frame("two").substr(5));
  EXPECT_EQ(copy->blockingReceive(), "two");
  copy->send("from a copy");
  EXPECT_EQ(readRaw(pair.raw, 4 + 11), frame("from a copy"));
  // Two copies remain, pair.socket and third, so the peer must not see an end yet.
  copy.reset();
  EXPECT_FALSE(seesEndOfStream(pair.raw, 0));
}

TEST(SocketCopies, DestroyingTheLastCopyClosesTheStream) {
  // The parts are set up by hand because RawToSocket would keep its own Socket alive for the whole
  // test, and the stream could then not close.
  ServerSocket listener(testPort);
  int raw = connectRaw(testPort);
  {
    Socket accepted = listener.blockingAccept();
    Socket copy(accepted);
  }
  EXPECT_TRUE(seesEndOfStream(raw, 5));
  close(raw);
}

TEST(SocketDescriptors, ChildProgramsInheritNoSocket) {
  ServerSocket listener(testPort);
  int raw = connectRaw(testPort);
  pid_t sleeper;
  {
    Socket accepted = listener.blockingAccept();
    Socket connected("localhost", testPort);
    sleeper = fork();
    // The child holds copies of all the descriptors until it runs the new program; close-on-exec
    // drops them at that moment, and the five-second wait below leaves time for it.
    if (sleeper == 0) {
      execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // Were the descriptor inherited, the sleeping program would hold the
  // stream open and the peer would see no end.
  EXPECT_TRUE(seesEndOfStream(raw, 5));
  kill(sleeper, SIGKILL);
  waitpid(sleeper, nullptr, 0);
  close(raw);
}

TEST(SocketDescriptors, DescriptorsBeyondTheSelectLimitArePolled) {
  // The limit comes first because the loop below ends only once open returns a number of at least
  // FD_SETSIZE + 10. With all lower numbers taken, the sockets made next get descriptors that an
  // fd_set cannot hold.
  rlimit limit{4096, 4096};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::vector<int> filler;
  while (filler.empty() || filler.back() < FD_SETSIZE + 10) filler.push_back(open("/dev/null", O_RDONLY));
  {
    SocketToSocket pair;
    EXPECT_FALSE(pair.server.hasAMessage(0));
    pair.client.send("far away");
    ASSERT_TRUE(pair.server.hasAMessage(5));
    EXPECT_EQ(pair.server.blockingReceive(), "far away");
    EXPECT_FALSE(pair.listener->hasAConnectionRequest());
  }
  for (int descriptor : filler) close(descriptor);
}

TEST(SocketErrors, WritingToAClosedPeerRaisesAndTheProcessGoesOn) {
  RawToSocket pair;
  pair.closeRaw();
  std::string block(64 * 1024, 'w');
  bool raised = false;
  // The first sends may succeed, since the kernel accepts bytes before it learns that the peer is
  // gone. The loop therefore goes on until one fails, at most 1000 times.
  for (int i = 0; i < 1000 && !raised; ++i) {
    try {
      pair.socket.send(block);
    } catch (NetworkErrorException const&) {
      raised = true;
    }
  }
  EXPECT_TRUE(raised);
}

TEST(SocketErrors, ConnectingFailuresAreTold) {
  // The top-level domain "invalid" is reserved and never resolves, so the failure comes from the
  // name lookup. The next line has a name that resolves but a port without a listener.
  EXPECT_THROW(Socket("no-such-host.invalid", testPort), UnknonwHostException);
  EXPECT_THROW(Socket("localhost", fileServerPort), CouldNotCreateSocketException);  // nobody listens
}

TEST(SocketErrors, SigpipeIsBlockedBeforeMain) {
  sigset_t blocked;
  // With a null set the call changes nothing and only reads the current mask.
  ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &blocked), 0);
  EXPECT_TRUE(sigismember(&blocked, SIGPIPE));
}

TEST(SocketQueuedOutput, SendingWithoutWaitingStopsWhenThePeerDoesNotReadAndLosesNothing) {
  SocketToSocket pair;
  std::string const framed = Socket::frame(allByteValues(50000));
  std::string pending;
  std::size_t framesQueued = 0;
  // Queue frames until the stream takes nothing more: the call never waits.
  while (true) {
    // A new frame is started only when the last one has been taken completely, because the stream
    // may take part of a frame and the rest must follow before anything else.
    if (pending.empty()) {
      pending = framed;
      ++framesQueued;
    }
    std::size_t taken = pair.server.sendWithoutWaiting(pending.data(), pending.size());
    if (taken == 0) break;
    pending.erase(0, taken);
  }
  // When the loop ends, pending holds the unsent rest of the last counted frame. This thread keeps
  // offering it, with 0 as the answer while the stream is full, and gets room only because the
  // main thread reads below.
  std::thread rest([&] {
    std::size_t done = 0;
    while (done < pending.size()) done += pair.server.sendWithoutWaiting(pending.data() + done, pending.size() - done);
  });
  for (std::size_t i = 0; i < framesQueued; ++i) EXPECT_TRUE(pair.client.blockingReceive() == allByteValues(50000)) << i;
  rest.join();
  EXPECT_GT(framesQueued, 1u);
  EXPECT_FALSE(pair.client.hasAMessage(0));
}

TEST(SocketQueuedOutput, SendsThatNeverWaitQueueForAPeerThatDoesNotReadAndKeepTheOrder) {
  SocketToSocket pair;
  Socket copy(pair.client);
  // The mode is set through one copy and the sends go through the other, so it has to belong to
  // the shared stream.
  pair.client.makeSendsNeverWait();
  std::string const payload = allByteValues(50000);
  int sent = 0;
  {
    Watchdog watchdog(20);
    // Far more than the kernel's buffers hold: no send may wait.
    for (; sent < 400; ++sent) copy.send(payload);
  }
  EXPECT_GT(pair.client.queuedOutputBytes(), 0u);
  // A poll that finds no whole message is followed by a flush, which moves more of the queue into
  // the room that the reading has made. Without the flushes the loop would wait for bytes still
  // held on the client's side.
  for (int i = 0; i < sent; ++i) {
    while (!pair.server.hasAMessage(0)) pair.client.flushQueuedOutput();
    ASSERT_TRUE(pair.server.blockingReceive() == payload) << i;
  }
  EXPECT_EQ(pair.client.queuedOutputBytes(), 0u);
}

TEST(SocketQueuedOutput, AQueuePastItsBoundLosesTheStream) {
  SocketToSocket pair;
  pair.client.makeSendsNeverWait();
  std::string const payload = allByteValues(100000);
  // The thousand extra sends amount to 100 MB beyond the bound, which allows for what the kernel's
  // buffers take before the queue starts to fill.
  std::size_t const sendsPastTheBound = Socket::largestQueuedOutput / payload.size() + 1000;
  std::size_t sent = 0;
  {
    Watchdog watchdog(20);
    try {
      for (; sent < sendsPastTheBound; ++sent) pair.client.send(payload);
    } catch (NetworkErrorException const&) {
    }
  }
  EXPECT_LT(sent, sendsPastTheBound) << "the queue grew without a bound";
  // The queue may pass the bound by at most one frame, here 100004 bytes.
  EXPECT_LE(pair.client.queuedOutputBytes(), Socket::largestQueuedOutput + Socket::frame(payload).size());
  // What was queued before the bound still reaches a peer that reads again.
  EXPECT_TRUE(pair.server.blockingReceive() == payload);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(SocketDeadlines, AReceiveEndsWhenItsFrameIsNotWholeInTime) {
  // The peer falls silent at three points: before any byte, after two of four header bytes, and
  // after two of five payload bytes.
  std::string const sent[] = {"", header(5).substr(0, 2), header(5) + "ab"};
  for (std::string const& bytes : sent) {
    RawToSocket pair;
    pair.socket.limitWaiting(1, 1);
    writeRaw(pair.raw, bytes);
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(pair.socket.blockingReceive(), NetworkErrorException) << bytes.size();
    // The lower bound is a little under the one-second limit to allow for timing differences; the
    // upper one leaves slack for a busy machine.
    EXPECT_GT(secondsSince(start), 0.9) << bytes.size();
    EXPECT_LT(secondsSince(start), 5) << bytes.size();
  }
}

TEST(SocketDeadlines, AFrameThatArrivesInTimeIsReceived) {
  RawToSocket pair;
  pair.socket.limitWaiting(1, 2);
  std::thread writer([&] {
    writeRaw(pair.raw, header(3) + "a");
    // The pause is longer than the first value given to limitWaiting and shorter than the second,
    // so a frame that has begun must not be held to the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    writeRaw(pair.raw, "bc");
  });
  EXPECT_EQ(pair.socket.blockingReceive(), "abc");
  writer.join();
}

TEST(SocketDeadlines, AReceiveWithLimitedStallsEndsOnlyWhenItMakesNoProgress) {
  RawToSocket pair;
  pair.socket.limitStalls(1);
  std::string const payload = allByteValues(12);
  std::thread writer([&] {
    // Three seconds for the whole frame, never more than half a second idle.
    std::string const bytes = frame(payload);
    // Sixteen bytes at 200 milliseconds each take 3.2 seconds, three times the stall limit, yet no
    // single gap comes near it.
    for (char byte : bytes) {
      writeRaw(pair.raw, std::string(1, byte));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    writeRaw(pair.raw, header(1000) + "ten bytes.");
  });
  EXPECT_TRUE(pair.socket.blockingReceive() == payload);
  writer.join();
  // The writer has been joined, so the ten bytes of the second frame are already sent and the
  // silence being timed has begun.
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(pair.socket.blockingReceive(), NetworkErrorException);
  EXPECT_GT(secondsSince(start), 0.9);
  EXPECT_LT(secondsSince(start), 5);
}

TEST(SocketDeadlines, AReceiveThatFallsBehindTheRateFloorEndsHoweverSteadilyItTrickles) {
  RawToSocket trickled;
  trickled.socket.limitReceiveRate(1000, 1);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Ten bytes a second, never idle for more than a tenth of one.
    std::string const bytes = header(1000) + std::string(1000, 't');
    // Unhindered, the 1004 bytes would take about 100 seconds; the flag, checked before each byte,
    // lets the join return soon after the receive has failed.
    for (std::size_t i = 0; i < bytes.size() && !done; ++i) {
      writeRaw(trickled.raw, bytes.substr(i, 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(trickled.socket.blockingReceive(), NetworkErrorException);
  EXPECT_GT(secondsSince(start), 0.9);
  EXPECT_LT(secondsSince(start), 5);
  done = true;
  writer.join();
}

TEST(SocketDeadlines, TheRateFloorCountsFromItsRestartWithTheGrantedBytes) {
  RawToSocket pair;
  pair.socket.limitReceiveRate(1000, 1);
  std::string const payload = allByteValues(5000);
  std::thread writer([&] {
    // 2000 bytes a second for two seconds and a half: past the grace, above the floor.
    std::string const bytes = frame(payload);
    for (std::size_t at = 0; at < bytes.size(); at += 500) {
      writeRaw(pair.raw, bytes.substr(at, 500));
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  EXPECT_TRUE(pair.socket.blockingReceive() == payload);
  writer.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // idle time does not count after a restart
  pair.socket.restartRateFloor();
  // At 1000 bytes a second the granted 2000 bytes stand for two seconds, and with the grace of one
  // second the receive fails after about three.
  pair.socket.grantRateFloorBytes(2000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(pair.socket.blockingReceive(), NetworkErrorException);
  EXPECT_GT(secondsSince(start), 2.9);  // the grace and two seconds granted
  EXPECT_LT(secondsSince(start), 6);
}

TEST(SocketDeadlines, AWaitRunsTheCheckAndEndsWhenItThrows) {
  struct Stop {};
  RawToSocket pair;
  pair.socket.limitStalls(10);
  int checks = 0;
  // The check is set on the class and not on one socket, and it refers to a local counter. It
  // therefore has to be removed before the test returns, as the last line does.
  Socket::checkWhileWaiting([&] {
    if (++checks == 3) throw Stop();
  }, std::chrono::milliseconds(50));
  writeRaw(pair.raw, header(10) + "half");
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(pair.socket.blockingReceive(), Stop);
  // The third check falls after about 150 milliseconds, long before the ten-second stall limit, so
  // the end can only come from the check.
  EXPECT_LT(secondsSince(start), 2);
  EXPECT_EQ(checks, 3);
  Socket::checkWhileWaiting(nullptr, std::chrono::milliseconds(0));
}

TEST(SocketDeadlines, ASendEndsOnlyWhenItMakesNoProgress) {
  std::string const large = allByteValues(16 * 1024 * 1024);
  {
    RawToSocket stalled;
    stalled.socket.limitWaiting(1, 1);
    auto start = std::chrono::steady_clock::now();
    // The raw end never reads, so the send fills the stream's buffers and then makes no progress
    // at all.
    EXPECT_THROW(stalled.socket.send(large), NetworkErrorException);
    EXPECT_GT(secondsSince(start), 0.9);
    EXPECT_LT(secondsSince(start), 5);
  }
  RawToSocket slow;
  slow.socket.limitWaiting(1, 1);
  std::string received;
  std::thread reader([&] {
    while (received.size() < large.size() + 4) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // readRaw waits until it has the full count, so the last piece is cut to what is left;
      // asking for more would block on bytes that never come. At most 512 KiB per 50 milliseconds
      // means at least 1.6 seconds in all.
      std::string piece = readRaw(slow.raw, std::min<std::size_t>(512 * 1024, large.size() + 4 - received.size()));
      if (piece.empty()) break;
      received += piece;
    }
  });
  auto start = std::chrono::steady_clock::now();
  slow.socket.send(large);
  reader.join();
  EXPECT_GT(secondsSince(start), 1.0);  // longer than the limit, never stalled as long
  EXPECT_TRUE(received == frame(large));
}

TEST(ServerSocketTest, AcceptsOnlyWhatWaitsAndNeverWaitsWhenPolling) {
  ServerSocket listener(testPort);
  EXPECT_FALSE(listener.hasAConnectionRequest());
  EXPECT_THROW(listener.nonBlockingAccept(), NoConnectionsRequested);
  // The kernel completes the connection before anyone accepts it, so the constructor returns
  // although this same thread does the accepting later.
  Socket client("127.0.0.1", testPort);
  // The request may take a moment to show, so the loop polls for up to five seconds, 500 times 10
  // milliseconds.
  for (int i = 0; i < 500 && !listener.hasAConnectionRequest(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Socket accepted = listener.nonBlockingAccept();
  accepted.send("hello");
  EXPECT_EQ(client.blockingReceive(), "hello");
  EXPECT_FALSE(listener.hasAConnectionRequest());
}

TEST(ServerSocketTest, APortInUseCannotBeListenedOn) {
  ServerSocket first(testPort);
  EXPECT_THROW(ServerSocket second(testPort), CouldNotCreateSocketException);
}

TEST(ServerSocketTest, APortCanBeListenedOnAgainRightAfterUse) {
  for (int round = 0; round < 3; ++round) {
    // Connections closed in one round can linger on the port in the TIME_WAIT state, and the
    // listener of the next round has to bind in spite of them.
    SocketToSocket pair;
    pair.client.send("round");
    EXPECT_EQ(pair.server.blockingReceive(), "round");
  }
}

TEST(ServerSocketTest, ClosingInAForkedProcessLeavesTheOwnerListening) {
  ServerSocket listener(testPort);
  pid_t child = fork();
  if (child == 0) {
    // The child's descriptor refers to the same listening socket as the parent's, so closing it
    // must not shut the socket down for both.
    listener.closeInThisProcess();
    // _exit skips the destructors and exit handlers that the child inherited, so only
    // closeInThisProcess acts on the listener there.
    _exit(0);
  }
  // Waiting first makes certain that the child has closed its side before the client connects.
  waitpid(child, nullptr, 0);
  Socket client("localhost", testPort);
  Socket accepted = listener.blockingAccept();
  client.send("still here");
  EXPECT_EQ(accepted.blockingReceive(), "still here");
}

}  // namespace
