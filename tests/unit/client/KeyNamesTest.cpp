// The names of SDL 1.2 key codes shown by the key rebinding.
#include "KeyNames.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(KeyNames, AFewKeysOfEachGroup) {
  // Letters are shown in upper case and keypad keys carry a suffix that tells them from the main
  // ones. A code without a name falls back to its number: 37 is '%', which has no SDL 1.2
  // constant, 160 to 255 are the international keys, and 323 is one past SDLK_UNDO, the end of the
  // list.
  std::vector<std::pair<int, std::string>> const cases = {
      {SDLK_UNKNOWN, "<unknown key>"},
      {SDLK_BACKSPACE, "Backspace"},
      {SDLK_TAB, "Tab"},
      {SDLK_CLEAR, "Clear"},
      {SDLK_RETURN, "Return"},
      {SDLK_PAUSE, "Pause"},
      {SDLK_ESCAPE, "Escape"},
      {SDLK_SPACE, "Space"},
      {SDLK_DELETE, "Delete"},
      {SDLK_EXCLAIM, "!"},
      {SDLK_QUOTE, "'"},
      {SDLK_1, "1"},
      {SDLK_AT, "@"},
      {SDLK_LEFTBRACKET, "["},
      {SDLK_BACKQUOTE, "`"},
      {SDLK_a, "A"},
      {SDLK_z, "Z"},
      {SDLK_KP0, "0 (keypad)"},
      {SDLK_KP9, "9 (keypad)"},
      {SDLK_KP_PERIOD, ". (keypad)"},
      {SDLK_KP_DIVIDE, "/ (keypad)"},
      {SDLK_KP_MULTIPLY, "* (keypad)"},
      {SDLK_KP_MINUS, "- (keypad)"},
      {SDLK_KP_PLUS, "+ (keypad)"},
      {SDLK_KP_EQUALS, "= (keypad)"},
      {SDLK_KP_ENTER, "enter (keypad)"},
      {SDLK_UP, "Up"},
      {SDLK_PAGEUP, "Page Up"},
      {SDLK_PAGEDOWN, "Page Down"},
      {SDLK_F1, "F1"},
      {SDLK_F15, "F15"},
      {SDLK_NUMLOCK, "Num Lock"},
      {SDLK_SCROLLOCK, "Scroll Lock"},
      {SDLK_RCTRL, "Right Control"},
      {SDLK_LSUPER, "Left Super"},
      {SDLK_MODE, "Mode"},
      {SDLK_SYSREQ, "SysReq"},
      {SDLK_EURO, "Euro"},
      {SDLK_UNDO, "Undo"},
      {SDLK_WORLD_0, "Unnamed key (160 as an SDLKey)"},
      {SDLK_WORLD_95, "Unnamed key (255 as an SDLKey)"},
      {'%', "Unnamed key (37 as an SDLKey)"},
      {SDLK_UNDO + 1, "Unnamed key (323 as an SDLKey)"},
  };
  for (auto const& [code, name] : cases)
    EXPECT_EQ(keyToName(SDLKey(code)), name) << "key " << code;
}

TEST(KeyNames, EveryKeyOfSDLsListButTheInternationalOnesHasAName) {
  int named = 0;
  // The codes run from 0 to 322. Gaps between the constants and the 96 international keys take the
  // numbered fallback, while SDLK_UNKNOWN counts as named because its text has another beginning.
  // Searching backwards from position 0 tests for the prefix only.
  for (int code = SDLK_UNKNOWN; code <= SDLK_UNDO; ++code)
    if (keyToName(SDLKey(code)).rfind("Unnamed key", 0) != 0)
      ++named;
  EXPECT_EQ(named, 136);
}

}  // namespace
