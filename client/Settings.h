// The viewer's settings document: for each game and role, the keys bound to
// the role's commands. Read from client-settings.xml in the cache directory
// (XML or one S-expression); changes live in memory only.
#pragma once

#include <SDL_keysym.h>

#include <exception>
#include <string>

#include "Scheme.h"
#include "XML.h"

class UndefinedGameException : public std::exception {
public:
  char const* what() const noexcept override { return "no game has been named yet"; }
};

class UndefinedRoleException : public std::exception {
public:
  char const* what() const noexcept override { return "no role has been granted yet"; }
};

class UndefinedKeyException : public std::exception {};

class Settings {
public:
  Settings();
  ~Settings();
  Settings(Settings const&) = delete;
  Settings& operator=(Settings const&) = delete;

  void load();
  void load(std::string const& fileName_);
  // Writes nothing: it only says so on standard error.
  void save();
  void save(std::string const& fileName_);

  void setGame(std::string const& gameName_);
  void setRole(std::string const& roleName_);

  void setKey(std::string const& commandName, SDLKey key);
  SDLKey getKey(std::string const& commandName);
  bool isCommandBound(std::string const& commandName);
  // The command elements of the current role.
  scheme::SExpression getCommandBindings();

  // The document itself, as the next save would see it.
  scheme::XMLPhrase getDocument() const;

private:
  void setDefaultSettings();
  // A file that does not read as settings: said, removed, and the default used.
  void forgetDamagedFile();
  void requireGameAndRole() const;
  scheme::XMLPhrase currentCommands();
  // The child element of `parent` with that tag and name, appended from
  // `missingText` first when there is none; to keep fewer than
  // largestSettingsEntriesNo with the tag, the first ones are forgotten then.
  static scheme::XMLPhrase findOrAdd(scheme::XMLPhrase parent, std::string const& tag,
                                     std::string const& name, std::string const& missingText);
  static void forgetTheFirstBeyond(scheme::XMLPhrase parent, std::string const& tag, int kept);

  // Handles into the document, protected from collection while the viewer
  // keeps them.
  scheme::ProtectedSExpression settings;
  scheme::ProtectedSExpression game;
  scheme::ProtectedSExpression role;
  std::string fileName;
  std::string gameName;
  std::string roleName;
};

extern Settings* theSettings;
