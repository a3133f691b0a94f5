// Roles: the role types of the world description, and the role instance
// that a viewer plays, which runs its commands through Scheme procedures.
#pragma once

#include "MetaData.h"
#include "Scheme.h"

#include <exception>
#include <list>
#include <string>

class Connection;

// No role type has the name asked for.
class NotFoundException : public std::exception {
public:
  char const* what() const noexcept override { return "unknown role"; }
};

class RoleType {
public:
  // Evaluates the commands' procedures and registers the role by name;
  // a name used twice is fatal. Scheme errors throw scheme::SchemeException.
  explicit RoleType(metadata::Role& metaDataRole_);
  RoleType(RoleType const&) = delete;
  RoleType& operator=(RoleType const&) = delete;
  ~RoleType();

  std::string name;
  std::string prettyName;
  scheme::SExpression commands;  // command name -> procedure
  metadata::Role metaDataRole;
  std::list<metadata::Property> initialState;
};

RoleType& nameToRoleType(std::string const& name);

class RoleInstance : public scheme::Smobbable {
public:
  // Sets the role's initial state properties on the instance's cell; a
  // value that fails throws scheme::SchemeException.
  RoleInstance(RoleType& roleType_, Connection& connection_);
  RoleInstance(RoleInstance const&) = delete;
  RoleInstance& operator=(RoleInstance const&) = delete;
  // Runs the role's disconnect command first.
  ~RoleInstance() override;

  // Calls the command's procedure with the instance and the parameters, or
  // tells the viewer that its role has no such command. A Scheme error
  // throws scheme::SchemeException; a failed send NetworkErrorException.
  void executeCommand(std::string const& commandName, scheme::SExpression parameters);

  Connection& getConnection() const { return connection; }
  scheme::SExpression getCommandsAsAnSExpression() const;
  std::string getPrettyName() const { return roleType.prettyName; }
  std::string print() const override;

private:
  RoleType& roleType;
  Connection& connection;
};
