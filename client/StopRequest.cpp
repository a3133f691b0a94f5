#include "StopRequest.h"

#include <SDL.h>

namespace {

// SDL's queue holds 128 events and drops what comes past that.
constexpr int queueSize = 128;

void foldMouseMotions() {
  SDL_Event motions[queueSize];
  int const taken = SDL_PeepEvents(motions, queueSize, SDL_GETEVENT, SDL_MOUSEMOTIONMASK);
  if (taken > 0)
    SDL_PushEvent(&motions[taken - 1]);
}

}  // namespace

void stopIfAsked() {
  SDL_PumpEvents();
  SDL_Event quit;
  if (SDL_PeepEvents(&quit, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0)
    throw StopRequestedException();
  foldMouseMotions();
}
