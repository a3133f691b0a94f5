// The current role's commands and the keys bound to them, read from the
// settings and rebound one command after another through the console.
#pragma once

#include <SDL_keysym.h>

#include <exception>
#include <list>
#include <string>

#include "HashMap.h"
#include "Scheme.h"

// The viewer's own values; only the symbols (nullary, string, slow-toggle,
// fast-toggle) travel.
enum CommandType {
  nullaryCommandType = 0,
  stringCommandType = 1,
  slowToggleCommandType = 2,
  fastToggleCommandType = 3
};

struct Command {
  std::string name;
  std::string prettyName;
  CommandType type = nullaryCommandType;
  // The current state of a slow toggle.
  bool state = false;
};

enum KeyBindingsState { hiddenKeyBindings = 0, shownKeyBindings = 1 };

class UnboundKeyException : public std::exception {};

class KeyBindings {
public:
  // Needs theConsole and theSettings.
  KeyBindings();
  KeyBindings(KeyBindings const&) = delete;
  KeyBindings& operator=(KeyBindings const&) = delete;

  // The ((name prettyName type) ...) list of your-role-is; a malformed list
  // is fatal.
  void setCommands(scheme::SExpression commands);
  // Binds every command that the settings give a key for.
  void load();
  bool areAllCommandsBound();

  void startRebinding();
  // Escape cancels; any other key is bound to the command being asked for.
  void bindCurrentCommandTo(SDLKey key);
  void cancelRebinding();

  void clear();
  void addCommand(Command const& c);
  // The key sends only this command and the command has only this key.
  void bindCommand(Command const& command, SDLKey key);

  bool isShown() const;
  bool hasABindingFor(SDLKey key) const;
  // UnboundKeyException for a key without a command.
  Command& operator[](SDLKey key);
  std::string keyToName(SDLKey key) const;

private:
  static CommandType symbolToCommandType(scheme::SExpression symbol);
  static Command commandFromItem(scheme::SExpression item);
  void bindFromSettings(Command const& command, scheme::SExpression bindings);
  void forgetStaleEntries(std::string const& commandName, SDLKey key);
  void rebindNextCommand();
  void stopRebinding();
  static void say(std::string const& line);

  KeyBindingsState state;
  HashMap<SDLKey, Command> keyToCommand;
  HashMap<std::string, SDLKey> commandNameToKey;
  std::list<Command> commands;
  std::list<Command> stillToBeBoundCommands;
};
