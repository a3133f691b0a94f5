// Key bindings: the role's commands, bindings read from the settings, the
// interactive rebinding with its console lines, and stale entries.
#include "KeyBindings.h"

#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "Console.h"
#include "Settings.h"

namespace {

using clienttest::InspectableConsole;
using clienttest::SocketPair;
using clienttest::WorkingDirectory;

// Each entry is (name "pretty name" type). The bare name is what the settings file binds and what
// command.name returns; the quoted one is what the console lines print. The order matters too,
// because a rebinding asks for the commands in the order of this list.
char const roleCommands[] =
    "((jump \"Jump\" nullary) (say \"Say something\" string)"
    " (run \"Run\" slow-toggle) (fire \"Fire\" fast-toggle))";

class KeyBindingsTest : public testing::Test {
protected:
  // Settings that bind some of the role's commands.
  void useSettings(std::string const& commandElements) {
    // The file holds an S-expression despite its .xml name, as Settings reads both forms. Every
    // element is (tag attributes children...), so commandElements become the children of the
    // commands element. With no elements passed, the role still has a commands element that can
    // take new bindings.
    testfiles::writeFile("client-settings.xml", "(settings () (game ((name \"g\")) (role ((name \"r\")) (commands ()" +
                                                    commandElements + "))))");
    // The settings member was constructed before this file was written, so the file has to be
    // loaded explicitly. The game must be chosen before the role, since setRole throws while no
    // game is set.
    settings.load();
    settings.setGame("g");
    settings.setRole("r");
  }

  // Returns the texts of the console lines from index first on, counting from 0. Tests take
  // console.lines.size() before an action and pass it here, so that only the lines added by that
  // action are compared.
  std::vector<std::string> linesSince(std::size_t first) const {
    std::vector<std::string> result;
    std::size_t i = 0;
    for (ConsoleLine const& line : console.lines)
      if (i++ >= first)
        result.push_back(line.text);
    return result;
  }

  WorkingDirectory directory;
  // Members are constructed in declaration order. The console needs sockets.viewer, and the
  // KeyBindings constructor ends the process unless a Console and a Settings already exist, so
  // keyBindings has to stay last.
  SocketPair sockets;
  InspectableConsole console{sockets.viewer, 50};
  Settings settings;
  KeyBindings keyBindings;
};

TEST_F(KeyBindingsTest, TheRolesListGivesTheFourKindsOfCommand) {
  // Codes may be decimal or hexadecimal: 106 is j, 0x73 is 7 * 16 + 3 = 115, which is s, 114 is r
  // and 102 is f.
  useSettings("(command ((name \"jump\") (sdl-key \"106\"))) (command ((name \"say\") (sdl-key \"0x73\")))"
              "(command ((name \"run\") (sdl-key \"114\"))) (command ((name \"fire\") (sdl-key \"102\")))");
  keyBindings.setCommands(scheme::SExpression(roleCommands));
  keyBindings.load();
  EXPECT_TRUE(keyBindings.areAllCommandsBound());
  struct Case {
    SDLKey key;
    std::string name, prettyName;
    CommandType type;
  };
  for (Case const& c : {Case{SDLK_j, "jump", "Jump", nullaryCommandType},
                        Case{SDLK_s, "say", "Say something", stringCommandType},
                        Case{SDLK_r, "run", "Run", slowToggleCommandType},
                        Case{SDLK_f, "fire", "Fire", fastToggleCommandType}}) {
    // An assertion rather than an expectation, because operator[] throws for an unbound key and
    // would end the test without naming the command.
    ASSERT_TRUE(keyBindings.hasABindingFor(c.key)) << c.name;
    Command const& command = keyBindings[c.key];
    EXPECT_EQ(command.name, c.name);
    EXPECT_EQ(command.prettyName, c.prettyName);
    EXPECT_EQ(command.type, c.type);
    EXPECT_FALSE(command.state);
  }
  EXPECT_FALSE(keyBindings.hasABindingFor(SDLK_x));
  EXPECT_THROW(keyBindings[SDLK_x], UnboundKeyException);
}

TEST_F(KeyBindingsTest, MissingOrUnreadableBindingsLeaveCommandsUnbound) {
  // Two commands fail in different ways, jump with a key that is not a number and say with no key
  // at all. Neither stops the loading, so run, which comes after them, is still bound.
  useSettings("(command ((name \"jump\") (sdl-key \"sixty\"))) (command ((name \"say\")))"
              "(command ((name \"run\") (sdl-key \"114\")))");
  keyBindings.setCommands(scheme::SExpression(roleCommands));
  keyBindings.load();
  EXPECT_FALSE(keyBindings.areAllCommandsBound());
  EXPECT_TRUE(keyBindings.hasABindingFor(SDLK_r));
  // Loading does not drop the entries it could not use: all three elements stay in the settings,
  // though only one gave a binding.
  EXPECT_EQ(scheme::length(settings.getCommandBindings()), 3);
}

TEST_F(KeyBindingsTest, ARebindingAsksForEveryCommandInOrderWithItsLines) {
  useSettings("(command ((name \"jump\") (sdl-key \"106\")))");
  keyBindings.setCommands(scheme::SExpression(roleCommands));
  keyBindings.load();
  // Taken before startRebinding, which itself prints the first prompt, so that the prompt for jump
  // is part of the comparison.
  std::size_t const first = console.lines.size();
  keyBindings.startRebinding();
  EXPECT_TRUE(keyBindings.isShown());
  EXPECT_TRUE(console.keepShown);
  // Each call binds the command that is being asked for and then moves on to the next prompt. The
  // role has four commands, so the fourth call also ends the rebinding and releases the console.
  keyBindings.bindCurrentCommandTo(SDLK_k);
  keyBindings.bindCurrentCommandTo(SDLK_KP_ENTER);
  keyBindings.bindCurrentCommandTo(SDLK_F2);
  keyBindings.bindCurrentCommandTo(SDLK_SPACE);
  EXPECT_FALSE(keyBindings.isShown());
  EXPECT_FALSE(console.keepShown);
  // Three lines per command, namely the prompt, the current key and the confirmation, then one
  // closing line: 4 * 3 + 1 = 13. Only jump had a key in the settings, so only its prompt names
  // one.
  EXPECT_EQ(linesSince(first), (std::vector<std::string>{
                                   "Plase hit the key that you want to bind to the command Jump.",
                                   "(the command is currently bound to [J])",
                                   "The command \"Jump\" is now bound to [K].",
                                   "Plase hit the key that you want to bind to the command Say something.",
                                   "(the command is currently bound to no key)",
                                   "The command \"Say something\" is now bound to [enter (keypad)].",
                                   "Plase hit the key that you want to bind to the command Run.",
                                   "(the command is currently bound to no key)",
                                   "The command \"Run\" is now bound to [F2].",
                                   "Plase hit the key that you want to bind to the command Fire.",
                                   "(the command is currently bound to no key)",
                                   "The command \"Fire\" is now bound to [Space].",
                                   "Finished rebinding commands",
                               }));
  // A new binding goes to two places, the key table that operator[] reads and the settings, so
  // both are checked.
  EXPECT_EQ(keyBindings[SDLK_KP_ENTER].name, "say");
  EXPECT_EQ(settings.getKey("fire"), SDLK_SPACE);
  EXPECT_EQ(settings.getKey("jump"), SDLK_k);
}

TEST_F(KeyBindingsTest, EscapeEndsTheRebindingAndKeepsWhatWasBound) {
  useSettings("");
  keyBindings.setCommands(scheme::SExpression(roleCommands));
  keyBindings.load();
  keyBindings.startRebinding();
  keyBindings.bindCurrentCommandTo(SDLK_k);
  // Taken after jump has been bound, so its confirmation and the prompt for say are already
  // counted and Escape may add just one line.
  std::size_t const first = console.lines.size();
  keyBindings.bindCurrentCommandTo(SDLK_ESCAPE);
  EXPECT_EQ(linesSince(first), std::vector<std::string>{"Finished rebinding commands"});
  EXPECT_FALSE(keyBindings.isShown());
  EXPECT_EQ(keyBindings[SDLK_k].name, "jump");
  EXPECT_FALSE(keyBindings.areAllCommandsBound());
  // Escape is a control key during a rebinding: it ends the dialogue and is not bound to say, the
  // command being asked for at that moment.
  EXPECT_FALSE(keyBindings.hasABindingFor(SDLK_ESCAPE));
}

TEST_F(KeyBindingsTest, RebindingAKeyLeavesNoStaleEntry) {
  useSettings("(command ((name \"jump\") (sdl-key \"106\"))) (command ((name \"say\") (sdl-key \"115\")))"
              "(command ((name \"run\") (sdl-key \"114\"))) (command ((name \"fire\") (sdl-key \"102\")))");
  keyBindings.setCommands(scheme::SExpression(roleCommands));
  keyBindings.load();
  keyBindings.startRebinding();
  // jump moves from j to s, which say had: j sends nothing and say is unbound.
  keyBindings.bindCurrentCommandTo(SDLK_s);
  EXPECT_FALSE(keyBindings.hasABindingFor(SDLK_j));
  EXPECT_EQ(keyBindings[SDLK_s].name, "jump");
  EXPECT_FALSE(keyBindings.areAllCommandsBound());
  // The last line belongs to the prompt for say, which follows jump in the list and has just lost
  // s to it.
  EXPECT_EQ(console.lines.back().text, "(the command is currently bound to no key)");
  // Binding a command to its own key again changes nothing.
  keyBindings.bindCurrentCommandTo(SDLK_x);
  // run and fire are given r and f, the keys they already hold. Removing the old key has to happen
  // before the new one is entered, or be skipped when both are equal; otherwise run would lose r
  // here.
  keyBindings.bindCurrentCommandTo(SDLK_r);
  keyBindings.bindCurrentCommandTo(SDLK_f);
  EXPECT_TRUE(keyBindings.areAllCommandsBound());
  EXPECT_EQ(keyBindings[SDLK_r].name, "run");
  EXPECT_EQ(keyBindings[SDLK_x].name, "say");
}

TEST_F(KeyBindingsTest, NewCommandsCancelARunningRebinding) {
  useSettings("(command ((name \"jump\") (sdl-key \"106\")))");
  keyBindings.setCommands(scheme::SExpression(roleCommands));
  keyBindings.startRebinding();
  // Replacing the list while a prompt is open invalidates the command being asked for, so
  // setCommands itself ends the rebinding and says so on the console.
  keyBindings.setCommands(scheme::SExpression("((jump \"Jump\" nullary))"));
  EXPECT_EQ(console.lines.back().text, "(Key binding request is cancelled)");
  EXPECT_FALSE(keyBindings.isShown());
  // Bindings are looked up for the new list only. jump is now its single command and has key 106
  // in the settings, so all commands count as bound although say, run and fire have no key.
  keyBindings.load();
  EXPECT_TRUE(keyBindings.areAllCommandsBound());
  // The console that the cancelled rebinding held up stays up.
  EXPECT_TRUE(console.keepShown);
}

TEST_F(KeyBindingsTest, ARoleWithoutCommandsInTheSettingsHasNoBindingsButCanBeBound) {
  // Unlike useSettings with no elements, this role has no commands element at all. Settings throws
  // XMLNotFoundException for such a role when bindings are read or set, so neither load nor a
  // rebinding may let that exception out, and the key table must still take the new key.
  testfiles::writeFile("client-settings.xml", "(settings () (game ((name \"g\")) (role ((name \"r\")))))");
  settings.load();
  settings.setGame("g");
  settings.setRole("r");
  keyBindings.setCommands(scheme::SExpression(roleCommands));
  keyBindings.load();
  EXPECT_FALSE(keyBindings.areAllCommandsBound());
  keyBindings.startRebinding();
  keyBindings.bindCurrentCommandTo(SDLK_k);
  EXPECT_EQ(keyBindings[SDLK_k].name, "jump");
}

using KeyBindingsDeathTest = KeyBindingsTest;

TEST_F(KeyBindingsDeathTest, AnUnknownCommandTypeEndsTheViewer) {
  // The statement runs in a child process, so the exit does not end the test program. The expected
  // message is a regular expression, hence the escaped parentheses around the echoed list.
  EXPECT_EXIT(keyBindings.setCommands(scheme::SExpression("((jump \"Jump\" toggle))")), testing::ExitedWithCode(1),
              "FATAL: Syntax error in the argument of KeyBindings::addCommands: \\(\\(jump \"Jump\" toggle\\)\\)\n");
}

TEST(KeyBindingsOrder, TheyAreMadeAfterTheConsoleAndTheSettings) {
  WorkingDirectory directory;
  // Neither object exists yet, and the message names the Console, so the console is checked first.
  // Once one has been made below, the same constructor gets as far as the check for the Settings.
  EXPECT_EXIT(KeyBindings(), testing::ExitedWithCode(1), "FATAL: A KeyBindings object must be created after a Console.\n");
  SocketPair sockets;
  Console console(sockets.viewer, 8);
  EXPECT_EXIT(KeyBindings(), testing::ExitedWithCode(1),
              "FATAL: A KeyBindings object must be created after a Settings.\n");
}

}  // namespace
