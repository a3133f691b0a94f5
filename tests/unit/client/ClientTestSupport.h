// What the tests of the viewer's interface share: a connected pair of
// message sockets standing for the viewer and the world host, a working
// directory of their own, a real window with software OpenGL, font and PNG
// files made on the spot, and pixels read back.
#pragma once

#include <GL/gl.h>
#include <SDL.h>
#include <png.h>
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
#include "SDLGraphics.h"
#include "Socket.h"
#include "TestFiles.h"
#include "TwoDGraphics.h"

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

// An 800 x 600 window, opened once per test program.
inline void openWindow() {
  static bool const opened = [] {
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
      std::abort();
    resizeSDLViewport(800, 600);
    return true;
  }();
  (void)opened;
}

inline void clearWindow() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// A font without glyphs: every character draws as a solid block.
inline void writeBlockFont(std::string const& fileName, int width, int height) {
  testfiles::writeFile(fileName, std::to_string(width) + " " + std::to_string(height) + "\n\n");
}

// A PNG of one colour.
inline void writePNG(std::string const& fileName, int width, int height, unsigned char r, unsigned char g,
                     unsigned char b) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels;
  for (int i = 0; i < width * height; ++i)
    pixels.insert(pixels.end(), {r, g, b, 255});
  if (!png_image_write_to_file(&image, fileName.c_str(), 0, pixels.data(), 0, nullptr))
    std::abort();
}

struct Pixel {
  int r, g, b;
  bool operator==(Pixel const& other) const { return r == other.r && g == other.g && b == other.b; }
  bool operator!=(Pixel const& other) const { return !(*this == other); }
};

inline std::ostream& operator<<(std::ostream& out, Pixel const& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// The pixel at (x, y) from the bottom left of the window's back buffer.
inline Pixel pixelAt(int x, int y) {
  unsigned char rgb[3];
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  return Pixel{rgb[0], rgb[1], rgb[2]};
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
