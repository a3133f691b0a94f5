// Opens the viewer's window as the viewer does and closes it again, so that
// a test can run it on an X server of its own size:
//   window_probe full|window
#include <cstdio>
#include <cstring>

#include "SDLGraphics.h"
#include "TwoDGraphics.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_probe full|window\n", stderr);
    return 2;
  }
  initializeSDLGraphics(std::strcmp(argv[1], "full") == 0, "ORVANE window probe");
  std::fprintf(stderr, "opened %ix%i\n", viewportWidth, viewportHeight);
  finalizeSDL();
  return 0;
}
