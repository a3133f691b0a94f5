#include "Settings.h"

#include "ClientCompileTimeParameters.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

Settings* theSettings = nullptr;

namespace {

char const placeholderDocument[] = "(client-settings () (graphics ()))";
char const defaultDocument[] = "(settings () (graphics ()))";

std::string printedName(std::string const& name) { return scheme::makeString(name).print(); }

std::string printedKey(SDLKey key) { return scheme::SExpression(int(key)).print(); }

}  // namespace

Settings::Settings() : settings(scheme::SExpression(placeholderDocument)), fileName("client-settings.xml") {
  if (theSettings != nullptr) {
    std::fputs("FATAL: trying to create more than one instance of Settings.\n", stderr);
    std::exit(1);
  }
  setDefaultSettings();
  load();
  theSettings = this;
}

Settings::~Settings() {
  save();
  theSettings = nullptr;
}

void Settings::setDefaultSettings() { settings = scheme::SExpression(defaultDocument); }

void Settings::load() {
  try {
    scheme::XMLPhrase document = parseXMLFile(fileName);
    // A document that reads but is no element cannot hold settings either.
    if (!document.isElement())
      throw XMLParseErrorException();
    settings = document;
  } catch (XMLFileErrorException const&) {
    std::fputs("File error while reading the saved XML settings file.\n", stderr);
    setDefaultSettings();
  } catch (XMLParseErrorException const&) {
    forgetDamagedFile();
  } catch (XMLUnmatchedTagException const&) {
    forgetDamagedFile();
  }
}

void Settings::forgetDamagedFile() {
  std::fputs("Parse error while reading the saved XML settings file.\n", stderr);
  unlink(fileName.c_str());
  setDefaultSettings();
}

void Settings::load(std::string const& fileName_) {
  fileName = fileName_;
  load();
}

void Settings::save() {
  std::fprintf(stderr, "*Not* saving client settings into %s :-)\n", fileName.c_str());
}

void Settings::save(std::string const& fileName_) {
  fileName = fileName_;
  save();
}

scheme::XMLPhrase Settings::getDocument() const { return scheme::XMLPhrase(settings.get()); }

scheme::XMLPhrase Settings::findOrAdd(scheme::XMLPhrase parent, std::string const& tag,
                                      std::string const& name, std::string const& missingText) {
  try {
    return parent.getIncludedObject(tag, "name", name);
  } catch (scheme::XMLNotFoundException const&) {
    forgetTheFirstBeyond(parent, tag, largestSettingsEntriesNo - 1);
    parent.addIncludedObject(scheme::SExpression(missingText));
    return parent.getIncludedObject(tag, "name", name);
  }
}

void Settings::forgetTheFirstBeyond(scheme::XMLPhrase parent, std::string const& tag, int kept) {
  int count = 0;
  for (scheme::SExpression rest = parent.getIncludedObjects(); !rest.isEOL(); rest = scheme::cdr(rest))
    count += scheme::XMLPhrase(scheme::car(rest)).isElement(tag);
  // Each pass unlinks the first child with the tag.
  for (; count > kept; --count) {
    scheme::SExpression before = scheme::cdr(parent);  // the pair whose cdr is the children
    while (!scheme::XMLPhrase(scheme::cadr(before)).isElement(tag)) before = scheme::cdr(before);
    scheme::setCdr(before, scheme::cddr(before));
  }
}

void Settings::setGame(std::string const& gameName_) {
  gameName = gameName_;
  game = findOrAdd(getDocument(), "game", gameName,
                   "(game ((name " + printedName(gameName) + ")) (graphics ()))");
}

void Settings::setRole(std::string const& roleName_) {
  if (gameName.empty())
    throw UndefinedGameException();
  roleName = roleName_;
  role = findOrAdd(scheme::XMLPhrase(game.get()), "role", roleName,
                   "(role ((name " + printedName(roleName) + ")) (commands ()))");
}

void Settings::requireGameAndRole() const {
  if (gameName.empty())
    throw UndefinedGameException();
  if (roleName.empty())
    throw UndefinedRoleException();
}

scheme::XMLPhrase Settings::currentCommands() {
  return scheme::XMLPhrase(role.get()).getIncludedObject("commands");
}

void Settings::setKey(std::string const& commandName, SDLKey key) {
  requireGameAndRole();
  scheme::XMLPhrase commands = currentCommands();
  try {
    commands.getIncludedObject("command", "name", commandName).setAttribute("sdl-key", printedKey(key));
  } catch (scheme::XMLNotFoundException const&) {
    commands.addIncludedObject(scheme::SExpression("(command ((name " + printedName(commandName) +
                                                   " ) (sdl-key \"" + printedKey(key) + "\")))"));
  }
}

SDLKey Settings::getKey(std::string const& commandName) {
  requireGameAndRole();
  scheme::XMLPhrase commands = currentCommands();
  std::string keyText;
  try {
    keyText = commands.getIncludedObject("command", "name", commandName).getAttribute("sdl-key");
  } catch (scheme::XMLNotFoundException const&) {
    throw UndefinedKeyException();
  }
  int key = 0;
  std::sscanf(keyText.c_str(), "%i", &key);
  return SDLKey(key);
}

bool Settings::isCommandBound(std::string const& commandName) {
  requireGameAndRole();
  scheme::XMLPhrase commands = currentCommands();
  try {
    commands.getIncludedObject("command", "name", commandName);
    return true;
  } catch (scheme::XMLNotFoundException const&) {
    return false;
  }
}

scheme::SExpression Settings::getCommandBindings() {
  requireGameAndRole();
  return currentCommands().getIncludedObjects();
}
