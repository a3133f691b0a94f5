/*
 * Turns a key code into display text by trying the word table first, then the ranges in which SDL
 * 1.2 numbers its keys consecutively, and last a fallback that shows the number. The range steps
 * compute the name from the code's distance to the first key of the range, so they depend on SDL's
 * order of codes.
 */
#include "KeyNames.h"

#include <cstdio>
#include <map>

namespace {

// The keys whose names are not made from their own character.
std::map<int, std::string> const wordNames = {
    {SDLK_UNKNOWN, "<unknown key>"},
    {SDLK_BACKSPACE, "Backspace"},
    {SDLK_TAB, "Tab"},
    {SDLK_CLEAR, "Clear"},
    {SDLK_RETURN, "Return"},
    {SDLK_PAUSE, "Pause"},
    {SDLK_ESCAPE, "Escape"},
    {SDLK_SPACE, "Space"},
    {SDLK_DELETE, "Delete"},
    {SDLK_KP_ENTER, "enter (keypad)"},
    {SDLK_UP, "Up"},
    {SDLK_DOWN, "Down"},
    {SDLK_RIGHT, "Right"},
    {SDLK_LEFT, "Left"},
    {SDLK_INSERT, "Insert"},
    {SDLK_HOME, "Home"},
    {SDLK_END, "End"},
    {SDLK_PAGEUP, "Page Up"},
    {SDLK_PAGEDOWN, "Page Down"},
    {SDLK_NUMLOCK, "Num Lock"},
    {SDLK_CAPSLOCK, "Caps Lock"},
    {SDLK_SCROLLOCK, "Scroll Lock"},
    {SDLK_RSHIFT, "Right Shift"},
    {SDLK_LSHIFT, "Left Shift"},
    {SDLK_RCTRL, "Right Control"},
    {SDLK_LCTRL, "Left Control"},
    {SDLK_RALT, "Right Alt"},
    {SDLK_LALT, "Left Alt"},
    {SDLK_RMETA, "Right Meta"},
    {SDLK_LMETA, "Left Meta"},
    {SDLK_LSUPER, "Left Super"},
    {SDLK_RSUPER, "Right Super"},
    {SDLK_MODE, "Mode"},
    {SDLK_COMPOSE, "Compose"},
    {SDLK_HELP, "Help"},
    {SDLK_PRINT, "Print"},
    {SDLK_SYSREQ, "SysReq"},
    {SDLK_BREAK, "Break"},
    {SDLK_MENU, "Menu"},
    {SDLK_POWER, "Power"},
    {SDLK_EURO, "Euro"},
    {SDLK_UNDO, "Undo"},
};

// The keypad keys named by their character, in code order from SDLK_KP0.
char const keypadCharacters[] = "0123456789./*-+";

// In these ranges the key code equals the ASCII code, so keyToName can cast it to the character.
// The excluded '%' ends up as "Unnamed key (37 as an SDLKey)".
bool isCharacterKey(int code) {
  // SDL 1.2 has no key for '%'.
  bool const punctuationOrDigit = code >= SDLK_EXCLAIM && code <= SDLK_AT && code != '%';
  return punctuationOrDigit || (code >= SDLK_LEFTBRACKET && code <= SDLK_BACKQUOTE);
}

std::string unnamedKey(int code) {
  // The longest int takes 11 characters, which makes 38 in all, so the text is not cut.
  char text[64];
  std::snprintf(text, sizeof text, "Unnamed key (%i as an SDLKey)", code);
  return text;
}

}  // namespace

std::string keyToName(SDLKey key) {
  int const code = key;
  auto const word = wordNames.find(code);
  if (word != wordNames.end())
    return word->second;
  if (isCharacterKey(code))
    return std::string(1, char(code));
  // Letters are shown as capitals: SDLK_c lies 2 after SDLK_a and gives "C".
  if (code >= SDLK_a && code <= SDLK_z)
    return std::string(1, char(code - SDLK_a + 'A'));
  // SDLK_KP_DIVIDE lies 11 after SDLK_KP0 and picks '/', giving "/ (keypad)".
  if (code >= SDLK_KP0 && code <= SDLK_KP_PLUS)
    return std::string(1, keypadCharacters[code - SDLK_KP0]) + " (keypad)";
  if (code == SDLK_KP_EQUALS)
    return "= (keypad)";
  if (code >= SDLK_F1 && code <= SDLK_F15)
    return "F" + std::to_string(code - SDLK_F1 + 1);
  return unnamedKey(code);
}
