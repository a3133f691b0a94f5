/*
 * Holds the settings as one Scheme document and hands out the elements of the current game and
 * role. Loading replaces the document and rebuilds the index of its games; the role indexes follow
 * on demand. Key lookups and changes work on the current role's commands element, so setGame() and
 * then setRole() must come first. Both add an element of the given name when the document has
 * none.
 */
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

// The placeholder only gives the handle a value; the defaults replace it at once, and load() then
// tries the file. theSettings is set last, when the object is complete.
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

void Settings::setDefaultSettings() {
  settings = scheme::SExpression(defaultDocument);
  // The index refers to elements of the document, so each replacement of the document must be
  // followed by a new index.
  indexTheDocument();
}

// The game and role handles are not renewed here: after a later load, setGame() and setRole() have
// to be called again to reach the new document. A file that cannot be read is left in place, while
// one that does not parse is deleted.
void Settings::load() {
  try {
    scheme::XMLPhrase document = parseXMLFile(fileName);
    // A document that reads but is no element cannot hold settings either.
    if (!document.isElement())
      throw XMLParseErrorException();
    settings = document;
    indexTheDocument();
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

// The new name stays in use for later loads and saves, even when this load falls back to the
// defaults.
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

void Settings::indexTheDocument() {
  // The role indexes are keyed by game elements of the previous document.
  rolesOfGames.clear();
  // The callback drops the role index of a game that the limit pushes out. It captures this, which
  // holds because Settings cannot be copied.
  games = NamedElements(getDocument(), "game", largestSettingsEntriesNo,
                        [this](scheme::SExpression forgotten) { rolesOfGames.erase(forgotten); });
}

// Keyed by the game element itself and not by its name, so two games of one name would have
// separate role indexes.
NamedElements& Settings::rolesOf(scheme::SExpression gameElement) {
  auto roles = rolesOfGames.find(gameElement);
  if (roles == rolesOfGames.end())
    roles = rolesOfGames.emplace(gameElement, NamedElements(gameElement, "role", largestSettingsEntriesNo)).first;
  return roles->second;
}

scheme::SExpression Settings::findOrAdd(NamedElements& elements, std::string const& name,
                                        std::string const& missingText) {
  scheme::SExpression const found = elements.find(name);
  return found.isEOL() ? elements.add(name, missingText) : found;
}

void Settings::setGame(std::string const& gameName_) {
  gameName = gameName_;
  // The name is printed as a Scheme string, so a quote inside it is escaped and cannot end the
  // string early when the text is read back.
  game = findOrAdd(games, gameName, "(game ((name " + printedName(gameName) + ")) (graphics ()))");
}

// The role is looked up inside the current game, so it has to be set again after each change of
// game.
void Settings::setRole(std::string const& roleName_) {
  if (gameName.empty())
    throw UndefinedGameException();
  roleName = roleName_;
  role = findOrAdd(rolesOf(game.get()), roleName, "(role ((name " + printedName(roleName) + ")) (commands ()))");
}

// The game is tested first: with neither set, the caller hears of the missing game.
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
    // For the command jump and key 97 the text reads (command ((name "jump" ) (sdl-key "97"))).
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
  // %i also takes prefixed numbers: "97" and "0x61" both give 97. Text that starts with no number
  // leaves the 0.
  int key = 0;
  std::sscanf(keyText.c_str(), "%i", &key);
  return SDLKey(key);
}

// The element's presence decides; its key is not looked at.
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
