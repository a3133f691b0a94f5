// What the tests of the viewer's interface share: a connected pair of
// message sockets standing for the viewer and the world host, a working
// directory of their own, a real window with software OpenGL, font and PNG
// files made on the spot, and pixels read back (the last three from
// tests/unit/support).
#pragma once

#include <GL/gl.h>
#include <SDL.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Console.h"
#include "Filesystem.h"
#include "FixtureScripts.h"
#include "Socket.h"
#include "TestFiles.h"
#include "TestWindow.h"
#include "WindowPixels.h"

namespace clienttest {

// viewer: what the interface sends on; host: where the test reads it.
class SocketPair {
public:
  SocketPair() : SocketPair(makePair()) {}

  // Every message that has arrived, in order.
  std::vector<std::string> received() {
    std::vector<std::string> messages;
    while (host.hasAMessage(0))
      messages.push_back(host.nonBlockingReceive());
    return messages;
  }

  Socket viewer;
  Socket host;

private:
  struct Descriptors {
    int viewer, host;
  };
  explicit SocketPair(Descriptors d) : viewer(d.viewer), host(d.host) {}
  static Descriptors makePair() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
      std::abort();
    return Descriptors{pair[0], pair[1]};
  }
};

// A fresh working directory for the test's life, removed afterwards.
class WorkingDirectory {
public:
  WorkingDirectory() : previous(getCurrentWorkingDirectory()), directory(makeTemporaryDirectory()) {
    if (chdir(directory.c_str()) != 0)
      std::abort();
  }
  ~WorkingDirectory() {
    if (chdir(previous.c_str()) != 0)
      std::abort();
    removeTemporaryDirectory(directory);
  }

private:
  std::string previous;
  std::string directory;
};

using windowpixels::Pixel;
using windowpixels::pixelAt;

// An 800 x 600 window, opened once per test program.
inline void openWindow() {
  static bool const opened = [] {
    testwindow::openWindow(800, 600);
    return true;
  }();
  (void)opened;
}

inline void clearWindow() { testwindow::clearToBlack(); }

// A font without glyphs: every character draws as a solid block.
inline void writeBlockFont(std::string const& fileName, int width, int height) {
  testfiles::writeFile(fileName, std::to_string(width) + " " + std::to_string(height) + "\n\n");
}

// The console with its fields in view.
class InspectableConsole : public Console {
public:
  using Console::Console;
  using Console::charactersPerLine;
  using Console::inputString;
  using Console::keepShown;
  using Console::lines;
  using Console::maximumPosition;
  using Console::position;
  using Console::state;
};

inline SDL_keysym keysym(SDLKey sym, Uint16 unicode) {
  SDL_keysym k{};
  k.sym = sym;
  k.unicode = unicode;
  return k;
}

// Each character as a key with its own code.
inline void typeInto(Console& console, std::string const& text) {
  for (char c : text)
    console.manageInputCharacter(keysym(SDLKey(c), Uint16(c)));
}

inline void sleepFor(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace clienttest
