/*
 * Opens and resizes the viewer's SDL window with its OpenGL context. initializeSDLGraphics picks a
 * mode, stores its size in viewportWidth and viewportHeight and passes it to resizeSDLViewport,
 * which also serves later resizes; the fullScreen flag must be set before that call, because it
 * decides the window flags. The order of the setup matters: SDL first, then icon and mode, then
 * what asks OpenGL, which needs the context.
 */
#include "SDLGraphics.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Filesystem.h"
#include "Lights.h"
#include "TwoDGraphics.h"
#include "VideoModeChoice.h"

namespace {

constexpr int minimumViewportWidth = 800;
constexpr int minimumViewportHeight = 600;
constexpr int minimumFullScreenWidth = 1024;
constexpr int minimumFullScreenHeight = 768;
constexpr char windowIconFileName[] = "orvane-icon-new.png";

bool fullScreen = false;

void showCursorAgain() { SDL_ShowCursor(SDL_ENABLE); }

[[noreturn]] void finalizeAndExit() {
  finalizeSDL();
  std::exit(1);
}

// Without the file the window simply has no icon.
void setWindowIcon() {
  SDL_Surface* icon = IMG_Load(getSharedFileName(windowIconFileName).c_str());
  if (icon == nullptr)
    return;
  // SDL takes the icon only before the first SDL_SetVideoMode call, hence the call ahead of the
  // mode choice.
  SDL_WM_SetIcon(icon, nullptr);
  SDL_FreeSurface(icon);
}

void getPreferredOpenGLSDLVideoMode(int minimumW, int minimumH, int& w, int& h) {
  SDL_Rect** modes =
      SDL_ListModes(nullptr, SDL_OPENGL | SDL_RESIZABLE | SDL_HWACCEL | SDL_FULLSCREEN);
  std::fputs("Available video modes:\n", stderr);
  // SDL_ListModes answers in three ways: null for no mode, -1 for any size, else a null-terminated
  // array. The -1 must be ruled out before modes[0] is read.
  if (modes == nullptr || (modes != reinterpret_cast<SDL_Rect**>(-1) && modes[0] == nullptr)) {
    std::fprintf(stderr,
                 "<no suitable video modes are available>: %s\nThis is a FATAL error.\n",
                 SDL_GetError());
    finalizeAndExit();
  }
  if (modes == reinterpret_cast<SDL_Rect**>(-1)) {
    VideoModeSize const mode = chooseVideoModeForAnySize(minimumW, minimumH);
    w = mode.width;
    h = mode.height;
    return;
  }
  std::vector<VideoModeSize> listed;
  for (int i = 0; modes[i] != nullptr; ++i)
    listed.push_back(VideoModeSize{modes[i]->w, modes[i]->h});
  std::optional<VideoModeSize> const mode = chooseVideoModeFromList(listed, minimumW, minimumH);
  if (!mode) {
    std::fputs("FATAL: no mode satisfies our requirements.\n", stderr);
    std::exit(1);
  }
  w = mode->width;
  h = mode->height;
}

}  // namespace

void initializeSDLGraphics(bool fullScreen_, std::string const& title) {
  std::fputs("Initializing SDL with OpenGL... ", stderr);
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    std::fprintf(stderr, "Unable to initialize SDL: %s\n", SDL_GetError());
    std::exit(1);
  }
  std::fputs("Ok, SDL was initialized.\n", stderr);
  SDL_WM_SetCaption(title.c_str(), title.c_str());
  setWindowIcon();
  if (fullScreen_)
    getPreferredOpenGLSDLVideoMode(minimumFullScreenWidth, minimumFullScreenHeight, viewportWidth,
                                   viewportHeight);
  else
    getPreferredOpenGLSDLVideoMode(minimumViewportWidth, minimumViewportHeight, viewportWidth,
                                   viewportHeight);
  std::fputs("Setting video mode...\n", stderr);
  fullScreen = fullScreen_;
  resizeSDLViewport(viewportWidth, viewportHeight);
  Lights::readOpenGLLightsNo();
  std::fprintf(stderr, "This OpenGL implementation supports %i lights.\n",
               Lights::getOpenGLLightsNo());
  SDL_ShowCursor(SDL_DISABLE);
  // Registered with atexit, so that fatal paths calling std::exit later also give the cursor back.
  std::atexit(showCursorAgain);
  SDL_EnableUNICODE(1);
}

void resizeSDLViewport(int w, int h) {
  // A request for 640 x 700 gives 800 x 700: each side is raised on its own.
  viewportWidth = std::max(w, minimumViewportWidth);
  viewportHeight = std::max(h, minimumViewportHeight);
  // Attributes take effect with the next SDL_SetVideoMode, so double buffering is asked for first.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 const flags = SDL_OPENGL | SDL_RESIZABLE | (fullScreen ? SDL_FULLSCREEN : 0);
  // Depth 0 asks for the display's current depth.
  if (SDL_SetVideoMode(viewportWidth, viewportHeight, 0, flags) == nullptr) {
    std::fprintf(stderr, "FATAL: Unable to create OpenGL screen: %s\n", SDL_GetError());
    finalizeAndExit();
  }
}

void finalizeSDL() {
  SDL_Quit();
  std::fputs("Done with SDL.\n", stderr);
}
