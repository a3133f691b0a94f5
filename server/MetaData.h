// The world description: plain records read from data.xml, and the building
// of the running world (world box, roles, object types, initial objects,
// utility script) from them.
#pragma once

#include "Scheme.h"
#include "TemplatePoint.h"
#include "TemplateVector.h"

#include <exception>
#include <list>
#include <string>

namespace scheme {
class XMLPhrase;
}

namespace metadata {

// A description that cannot be used; `what()` names the problem in one line.
class DescriptionErrorException : public std::exception {
public:
  explicit DescriptionErrorException(std::string message_) : message(std::move(message_)) {}
  char const* what() const noexcept override { return message.c_str(); }

private:
  std::string message;
};

// A Scheme error in code that the description holds; `place` names where,
// such as "the type ball".
class DescriptionSchemeException : public scheme::SchemeException {
public:
  DescriptionSchemeException(std::string place_, scheme::SchemeException const& error)
      : scheme::SchemeException(error), place(std::move(place_)) {}

  std::string place;
};

struct Property {
  Property() = default;
  Property(std::string name_, std::string value_) : name(std::move(name_)), value(std::move(value_)) {}
  std::string name;
  std::string value;  // Scheme text
};

struct Slot {
  Slot() = default;
  Slot(std::string name_, std::string procedure_)
      : name(std::move(name_)), procedure(std::move(procedure_)) {}
  std::string name;       // event name
  std::string procedure;  // Scheme text of the procedure
};

enum CommandType {
  nullaryCommandType = 0,
  slowToggleCommandType = 1,
  fastToggleCommandType = 2,
  stringCommandType = 3
};

scheme::SExpression commandTypeToSymbol(CommandType t);
CommandType symbolToCommandType(scheme::SExpression t);

struct Command {
  std::string name;
  std::string prettyName;
  CommandType type = nullaryCommandType;
  std::string procedure;  // Scheme text

  // (name prettyName type)
  scheme::SExpression toSExpression() const;
};

struct Type {
  std::string name;
  int id = 0;
  std::string modelFileName;
  TemplateVector<float> size;
  float scale = 0;
  std::list<Slot> slots;                     // reverse document order
  std::list<Property> initialStateProperties;  // reverse document order
};

struct Role {
  std::string name;
  std::string prettyName;
  std::list<Command> commands;                 // reverse document order
  std::list<Property> initialStateProperties;  // reverse document order

  // ((name prettyName type) ...) in document order, without start and disconnect.
  scheme::SExpression getCommandsAsAnSExpression() const;
};

// An initial object of the description.
struct ObjectInstance {
  int id = 0;
  std::string type;  // the Scheme variable holding its type: "<name>-type"
  TemplatePoint<float> position{0, 0, 0};
  float orientation = 0;  // radians
};

extern int lastUsedTypeId;

// Reads a number the way "%f" reads it: leading blanks skipped, the longest
// leading decimal number taken, the rest ignored. A text that does not begin
// with a finite number throws DescriptionErrorException naming `what`.
float readNumber(std::string const& text, std::string const& what);

class MetaData {
public:
  // Reads the description and builds the running world from it.
  explicit MetaData(const std::string& metaDataFileName);

  Type loadType(scheme::XMLPhrase type, bool world) const;
  Role loadRole(scheme::XMLPhrase role) const;
  void prepareServerSideMetaDataDataStructures();

  // Gives the god-mode password away and keeps no copy of it.
  std::string takeGodPassword();

  std::string name;
  std::string prettyName;
  std::string utilityScript;
  std::string backTextureFileName;
  std::string forwardTextureFileName;
  std::string leftTextureFileName;
  std::string rightTextureFileName;
  std::string topTextureFileName;
  std::string bottomTextureFileName;
  float worldWidth = 0;
  float worldHeight = 0;
  float worldDepth = 0;
  std::list<Type> types;
  std::list<ObjectInstance> objectInstances;
  std::list<Role> roles;  // reverse document order

private:
  std::string godPassword;
};

}  // namespace metadata
