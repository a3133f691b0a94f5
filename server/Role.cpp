/*
 * Keeps a table of role types by name and runs the commands that viewers send as Scheme
 * procedures. A role type evaluates its command procedures once into a hash table; executeCommand
 * looks a name up there and applies the procedure to the role instance followed by the parameters.
 * Scheme code answers viewers through the primitives registered here. Command tables and instance
 * cells stay reachable through one protected table, which the static initializer must have filled
 * in before a role type is constructed. A role type and a connection must outlive the instances
 * that refer to them, since destroying an instance still runs a command.
 */
#include "Role.h"

#include "Connection.h"
#include "HashMap.h"
#include "SchemePrimitive.h"
#include "Socket.h"
#include "TerminalText.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// Keys that must stay alive: every role type's command table and the cell
// of every living role instance.
scheme::SExpression stuffToProtect;
scheme::SExpression hash_set_x;
scheme::SExpression hash_ref;
scheme::SExpression hash_remove_x;
scheme::SExpression schemeFalse;
scheme::SExpression disconnectMessage;

// Built on first use, so it is ready whichever static object asks first. It holds plain pointers:
// a role type enters and removes itself.
HashMap<std::string, RoleType*>& roleTypeNameToRoleType() {
  static HashMap<std::string, RoleType*> registry(1000, defaultHashFunction<std::string>);
  return registry;
}

scheme::SExpression redConsoleMessage(std::string const& text) {
  return scheme::list(scheme::makeSymbol("display-in-console"), scheme::makeString(text),
                      scheme::SExpression(1), scheme::SExpression(0), scheme::SExpression(0));
}

// A failed send becomes the Scheme error network-error of the calling script.
void sendFromScript(Connection& connection, SCM message) {
  try {
    connection.send(scheme::SExpression(message));
  } catch (NetworkErrorException const&) {
    throw scheme::PrimitiveError("network-error", "error caught from Lisp");
  }
}

SCM send_to_client(SCM role, SCM message) {
  return scheme::primitive([&] {
    sendFromScript(scheme::argument<RoleInstance>(role).getConnection(), message);
    return scheme::unspecified;
  });
}

SCM send_to_current_client(SCM message) {
  return scheme::primitive([&] {
    // Looked up at each call, so the message goes to whichever role instance current-role is bound
    // to at that moment.
    scheme::SExpression role = scheme::eval(scheme::makeSymbol("current-role"));
    sendFromScript(scheme::argument<RoleInstance>(role).getConnection(), message);
    return scheme::unspecified;
  });
}

SCM role_to_name(SCM role) {
  return scheme::primitive([&] {
    return scheme::makeString(scheme::argument<RoleInstance>(role).getConnection().clientName);
  });
}

class Initializer {
public:
  Initializer() {
    scheme::startUp();
    // Used as a set: the keys matter, the values are just empty lists. Protecting this one table
    // keeps its keys reachable.
    stuffToProtect = scheme::protectFromGC(scheme::eval(scheme::SExpression("(make-hash-table 100)")));
    hash_set_x = scheme::protectFromGC(scheme::eval(scheme::makeSymbol("hash-set!")));
    hash_ref = scheme::protectFromGC(scheme::eval(scheme::makeSymbol("hash-ref")));
    hash_remove_x = scheme::protectFromGC(scheme::eval(scheme::makeSymbol("hash-remove!")));
    schemeFalse = scheme::SExpression(false);
    disconnectMessage = scheme::protectFromGC(scheme::SExpression("(disconnect)"));
    scheme::definePrimitives({
        {"send-to-client", send_to_client},
        {"send-to-current-client", send_to_current_client},
        {"role->name", role_to_name},
    });
  }
};

// Must stay below the handles it fills, because globals of one file are initialized in the order
// of their definition.
Initializer theInitializer;

}  // namespace

RoleType::RoleType(metadata::Role& metaDataRole_)
    : name(metaDataRole_.name),
      prettyName(metaDataRole_.prettyName),
      commands(scheme::eval(scheme::SExpression("(make-hash-table 100)"))),
      metaDataRole(metaDataRole_),
      initialState(metaDataRole_.initialStateProperties) {
  // Kept from the collector before anything else can collect it.
  scheme::call(hash_set_x, stuffToProtect, commands, scheme::eol);
  // The procedures are shared by the instances of the type. If a name occurs twice, the later
  // procedure replaces the earlier one.
  for (metadata::Command const& command : metaDataRole.commands) {
    scheme::SExpression procedure = scheme::eval(scheme::SExpression(command.procedure));
    scheme::call(hash_set_x, commands, scheme::makeSymbol(command.name), procedure);
  }
  // Checked before the insertion, so an existing entry is not replaced; a duplicate ends the
  // process.
  if (roleTypeNameToRoleType().isDefinedOn(name)) {
    std::cerr << "FATAL: the role type name " << name << " is not unique\n";
    std::exit(1);
  }
  roleTypeNameToRoleType().insert(name, this);
  std::cerr << "+ A role type has been created\n";
}

RoleType::~RoleType() {
  scheme::call(hash_remove_x, stuffToProtect, commands);
  roleTypeNameToRoleType().remove(name);
  std::cerr << "- A role type has been destroyed\n";
}

RoleType& nameToRoleType(std::string const& name) {
  if (!roleTypeNameToRoleType().isDefinedOn(name)) throw NotFoundException();
  return *roleTypeNameToRoleType()[name];
}

RoleInstance::RoleInstance(RoleType& roleType_, Connection& connection_)
    : scheme::Smobbable("role-instance"), roleType(roleType_), connection(connection_) {
  // Evaluated anew for each instance. If a value throws, the cell has not yet entered
  // stuffToProtect and the destructor, with its disconnect command, does not run.
  for (metadata::Property const& property : roleType.initialState) {
    scheme::SExpression value = scheme::eval(scheme::SExpression(property.value));
    scm_set_object_property_x(smob, scheme::makeSymbol(property.name), value);
  }
  scheme::call(hash_set_x, stuffToProtect, toSExpression(), scheme::eol);
}

RoleInstance::~RoleInstance() {
  try {
    // The message splits into the name disconnect and an empty parameter list, so the procedure
    // receives just the instance.
    executeCommand(scheme::car(disconnectMessage).toSymbol(), scheme::cdr(disconnectMessage));
  } catch (scheme::SchemeException const&) {
    // The player's name comes from the viewer: escaped and cut for the log.
    std::cerr << "WARNING: " << textForTerminal(print()) << " could not execute the command (disconnect)\n";
  } catch (NetworkErrorException const&) {
    // Its connection is the one that was lost.
  }
  // Comes after the command, which is handed this cell as its first argument.
  scheme::call(hash_remove_x, stuffToProtect, toSExpression());
}

void RoleInstance::executeCommand(std::string const& commandName, scheme::SExpression parameters) {
  scheme::SExpression procedure =
      scheme::call(hash_ref, roleType.commands, scheme::makeSymbol(commandName));
  // hash-ref answers #f for a missing key, so a command whose procedure evaluated to #f also
  // counts as unknown. For fly with parameters (3) the viewer reads "The command (fly 3) is
  // unknown for your role".
  if (scheme::eq(procedure, schemeFalse).toBool()) {
    std::string text = "The command " +
                       scheme::cons(scheme::makeSymbol(commandName), parameters).print() +
                       " is unknown for your role";
    connection.send(redConsoleMessage(text));
    return;
  }
  // With parameters (3) the procedure is called with two arguments, the instance and 3.
  scheme::apply(procedure, scheme::cons(toSExpression(), parameters));
}

scheme::SExpression RoleInstance::getCommandsAsAnSExpression() const {
  return roleType.metaDataRole.getCommandsAsAnSExpression();
}

std::string RoleInstance::print() const {
  return "#<role \"" + connection.clientName + "\" of type " + roleType.name + ">";
}
