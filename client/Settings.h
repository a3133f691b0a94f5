// The viewer's settings document: for each game and role, the keys bound to
// the role's commands. Read from client-settings.xml in the cache directory
// (XML or one S-expression); changes live in memory only.
#pragma once

#include <SDL_keysym.h>

#include <exception>
#include <map>
#include <string>

#include "NamedElements.h"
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
  // The document's games are indexed when it is loaded, a game's roles when
  // one of them is first asked for.
  void indexTheDocument();
  NamedElements& rolesOf(scheme::SExpression gameElement);
  // The element of that name in `elements`, appended from `missingText` first
  // when there is none.
  static scheme::SExpression findOrAdd(NamedElements& elements, std::string const& name,
                                       std::string const& missingText);

  // Handles into the document, protected from collection while the viewer
  // keeps them.
  scheme::ProtectedSExpression settings;
  scheme::ProtectedSExpression game;
  scheme::ProtectedSExpression role;
  std::string fileName;
  std::string gameName;
  std::string roleName;
  NamedElements games;
  std::map<SCM, NamedElements> rolesOfGames;
};

extern Settings* theSettings;
