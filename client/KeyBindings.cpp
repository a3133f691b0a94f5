/*
 * Keeps which key runs which command in two tables that mirror each other, and leads the user
 * through rebinding on the console. setCommands comes first and forgets earlier bindings; load
 * then binds the commands for which the settings hold a key. During a rebinding, the commands wait
 * in a queue: each key passed to bindCurrentCommandTo binds the front one and prompts for the
 * next, until the queue is empty or Escape is hit. Both ways of binding end in bindCommand, which
 * updates the two tables and the settings together.
 */
#include "KeyBindings.h"

#include <cstdio>
#include <cstdlib>

#include "Console.h"
#include "KeyNames.h"
#include "ReportedText.h"
#include "Settings.h"
#include "XML.h"

KeyBindings::KeyBindings()
    : state(hiddenKeyBindings),
      keyToCommand(1000, defaultHashFunction<SDLKey>),
      commandNameToKey(1000, defaultHashFunction<std::string>) {
  // The other methods use theConsole and theSettings without testing them, so a wrong order of
  // construction stops the program here.
  if (theConsole == nullptr) {
    std::fputs("FATAL: A KeyBindings object must be created after a Console.\n", stderr);
    std::exit(1);
  }
  if (theSettings == nullptr) {
    std::fputs("FATAL: A KeyBindings object must be created after a Settings.\n", stderr);
    std::exit(1);
  }
}

void KeyBindings::say(std::string const& line) { theConsole->display(line, 1, 1, 1); }

// An unknown type throws a Scheme exception, which setCommands turns into the end of the program.
CommandType KeyBindings::symbolToCommandType(scheme::SExpression symbol) {
  std::string const type = symbol.toSymbol();
  if (type == "nullary")
    return nullaryCommandType;
  if (type == "string")
    return stringCommandType;
  if (type == "slow-toggle")
    return slowToggleCommandType;
  if (type == "fast-toggle")
    return fastToggleCommandType;
  throw scheme::SchemeException(scheme::list(scheme::makeSymbol("unknown-command-type"), symbol));
}

// Expects a symbol, a string and a type symbol, as in (jump "Jump" nullary); further elements are
// ignored.
Command KeyBindings::commandFromItem(scheme::SExpression item) {
  Command command;
  command.name = scheme::car(item).toSymbol();
  command.prettyName = scheme::cadr(item).toString();
  command.type = symbolToCommandType(scheme::caddr(item));
  return command;
}

void KeyBindings::setCommands(scheme::SExpression commandList) {
  clear();
  try {
    // Checked before the walk, which stops only at the empty list that ends a proper one.
    if (!commandList.isProperList())
      throw scheme::SchemeException(scheme::list(scheme::makeSymbol("wrong-type-arg")));
    for (scheme::SExpression rest = commandList; !rest.isEOL(); rest = scheme::cdr(rest))
      addCommand(commandFromItem(scheme::car(rest)));
  } catch (scheme::SchemeException const&) {
    writeOnStandardError("FATAL: Syntax error in the argument of KeyBindings::addCommands: " +
                         reportedValue(commandList));
    std::exit(1);
  }
}

// Without stored bindings every command simply stays unbound. Each binding found is also written
// back and saved, as bindCommand makes no difference between a loaded key and a chosen one.
void KeyBindings::load() {
  scheme::SExpression bindings;
  try {
    bindings = theSettings->getCommandBindings();
  } catch (scheme::XMLNotFoundException const&) {
    return;
  }
  for (Command const& command : commands)
    bindFromSettings(command, bindings);
}

void KeyBindings::bindFromSettings(Command const& command, scheme::SExpression bindings) {
  // An element around the bindings, so that they are searched as its children.
  scheme::XMLPhrase element(scheme::cons(scheme::makeSymbol("commands"), scheme::cons(scheme::eol, bindings)));
  try {
    std::string const key = element.getIncludedObject("command", "name", command.name).getAttribute("sdl-key");
    int code;
    // %i reads decimal, hexadecimal and octal, so "32" and "0x20" both mean the space key. Text
    // that is not a number leaves the command unbound, like a missing element or attribute.
    if (std::sscanf(key.c_str(), "%i", &code) == 1)
      bindCommand(command, SDLKey(code));
  } catch (scheme::XMLNotFoundException const&) {
  } catch (scheme::XMLUnboundAttributeException const&) {
  }
}

// True also when there are no commands.
bool KeyBindings::areAllCommandsBound() {
  for (Command const& command : commands)
    if (!commandNameToKey.isDefinedOn(command.name))
      return false;
  return true;
}

// Keeps the tables one to one. With jump on A and fire on B, binding jump to B removes A from the
// first table and fire from the second, leaving fire without a key. It must run before bindCommand
// writes, while the old entries can still be read.
void KeyBindings::forgetStaleEntries(std::string const& commandName, SDLKey key) {
  if (commandNameToKey.isDefinedOn(commandName)) {
    SDLKey const oldKey = commandNameToKey[commandName];
    if (oldKey != key)
      keyToCommand.remove(oldKey);
  }
  if (keyToCommand.isDefinedOn(key)) {
    std::string const oldCommandName = keyToCommand[key].name;
    if (oldCommandName != commandName)
      commandNameToKey.remove(oldCommandName);
  }
}

void KeyBindings::bindCommand(Command const& command, SDLKey key) {
  forgetStaleEntries(command.name, key);
  keyToCommand[key] = command;
  commandNameToKey[command.name] = key;
  try {
    theSettings->setKey(command.name, key);
  } catch (scheme::XMLNotFoundException const&) {
    // The role has no commands element: the binding holds for this run.
  }
  theSettings->save();
}

void KeyBindings::startRebinding() {
  if (state == shownKeyBindings)
    return;
  state = shownKeyBindings;
  theConsole->preventHiding();
  // A copy serves as the queue, so popping it leaves the full list for the next rebinding. With no
  // commands at all, the call below finishes at once.
  stillToBeBoundCommands = commands;
  rebindNextCommand();
}

void KeyBindings::rebindNextCommand() {
  if (stillToBeBoundCommands.empty()) {
    stopRebinding();
    return;
  }
  Command const& command = stillToBeBoundCommands.front();
  say("Plase hit the key that you want to bind to the command " + command.prettyName + ".");
  std::string const currentKey = commandNameToKey.isDefinedOn(command.name)
                                     ? "[" + keyToName(commandNameToKey[command.name]) + "]"
                                     : "no key";
  say("(the command is currently bound to " + currentKey + ")");
}

// Call only while isShown() is true: the queue must not be empty, as front() on an empty one is
// undefined.
void KeyBindings::bindCurrentCommandTo(SDLKey key) {
  // Escape can therefore not be chosen as a key here. Commands rebound before it keep their new
  // keys, already saved.
  if (key == SDLK_ESCAPE) {
    cancelRebinding();
    return;
  }
  Command const command = stillToBeBoundCommands.front();
  bindCommand(command, key);
  say("The command \"" + command.prettyName + "\" is now bound to [" + keyToName(key) + "].");
  stillToBeBoundCommands.pop_front();
  rebindNextCommand();
}

void KeyBindings::cancelRebinding() { stopRebinding(); }

void KeyBindings::stopRebinding() {
  state = hiddenKeyBindings;
  say("Finished rebinding commands");
  // Undoes the preventHiding() of startRebinding.
  theConsole->allowHiding();
}

void KeyBindings::clear() {
  if (state == shownKeyBindings)
    say("(Key binding request is cancelled)");
  state = hiddenKeyBindings;
  commands.clear();
  stillToBeBoundCommands.clear();
  keyToCommand.clear();
  commandNameToKey.clear();
}

void KeyBindings::addCommand(Command const& c) {
  commands.push_back(c);
  if (state == shownKeyBindings)
    stillToBeBoundCommands.push_back(c);
}

bool KeyBindings::isShown() const { return state == shownKeyBindings; }

bool KeyBindings::hasABindingFor(SDLKey key) const { return keyToCommand.isDefinedOn(key); }

// Throws for an unbound key because the table's own [] would add an entry, as bindCommand relies
// on. Ask hasABindingFor first to avoid the exception.
Command& KeyBindings::operator[](SDLKey key) {
  if (!keyToCommand.isDefinedOn(key))
    throw UnboundKeyException();
  return keyToCommand[key];
}

// The leading :: picks the free function; without it the method would call itself forever.
std::string KeyBindings::keyToName(SDLKey key) const { return ::keyToName(key); }
