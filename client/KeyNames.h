// The names under which the key rebinding shows SDL 1.2 key codes.
#pragma once

#include <SDL_keysym.h>

#include <string>

// "A" for SDLK_a, "enter (keypad)" for SDLK_KP_ENTER; a code outside SDL's
// list of named keys gives "Unnamed key (N as an SDLKey)".
std::string keyToName(SDLKey key);
