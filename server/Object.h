// The world host's object model: object types and objects seen from Scheme,
// the process-wide tables that index them and drive their motion, event
// delivery through react-to-event, deferred destruction, collisions and the
// object phases of the simulation step.
#pragma once

#include "Parallelepiped.h"
#include "Scheme.h"
#include "TemplatePoint.h"
#include "TemplateVector.h"

#include <exception>
#include <set>
#include <string>
#include <utility>

namespace metadata {
struct Type;
}

class Agenda;
class Zone;

// A type name that is not one Scheme symbol: the per-type definitions are
// Scheme text built from the name.
class InvalidTypeNameException : public std::exception {
public:
  char const* what() const noexcept override { return "an object type name must read as one Scheme symbol"; }
};

class ObjectType : public scheme::Smobbable {
public:
  static constexpr int worldObjectTypeId = 0;
  static constexpr int lightObjectTypeId = 1;
  static constexpr int cameraObjectTypeId = 2;

  // Defines <name>-type, <name>? and make-<name>, adds the slot execute,
  // then the record's initial state properties (read, not evaluated) and
  // slots (evaluated now). A Scheme error throws scheme::SchemeException;
  // a name that is not one symbol, InvalidTypeNameException.
  // Types live for the whole program: their cells are kept from the collector.
  explicit ObjectType(metadata::Type const& type);
  ObjectType(ObjectType const&) = delete;
  ObjectType& operator=(ObjectType const&) = delete;
  ~ObjectType() override;

  void markSchemeObjects() const override;
  std::string print() const override;

  void addSlot(std::string const& eventName, scheme::SExpression procedure);
  void removeSlot(std::string const& eventName);
  void addInitialStateProperty(std::string name, scheme::SExpression value);
  // ((name-symbol . value-datum) ...), the last added first.
  scheme::SExpression getInitialStateProperties() const { return initialStateProperties; }
  scheme::SExpression getEventNames() const { return eventNames; }
  scheme::SExpression getEventNameToSlot() const { return eventNameToSlot; }

  std::string const name;
  int const id;
  TemplateVector<float> const size;

protected:
  void defineCreationTimeStuff();

  scheme::SExpression eventNames;
  scheme::SExpression eventNameToSlot;
  scheme::SExpression initialStateProperties;
};

class ObjectInstance : public scheme::Smobbable {
public:
  // Registers the object, makes its type's initial state properties object
  // properties of its cell, and gives it (start); a failing (start) is
  // written on standard error and the object stays (makeObjectInstance
  // reports it to the caller instead).
  // PositionOutOfWorldException (nothing registered) for a position outside
  // the world box; scheme::SchemeException when a property's value fails
  // (the object is unregistered again, its destruction recorded).
  ObjectInstance(ObjectType const& type_, TemplatePoint<float> const& position_, float orientation_);
  ObjectInstance(ObjectInstance const&) = delete;
  ObjectInstance& operator=(ObjectInstance const&) = delete;
  // Deletion: run only by deleteAllObjectsToBeDeleted (and by a failed construction).
  ~ObjectInstance() override;

  // Marks nothing of its own (the inherited markSchemeObjects): the type's
  // cell is kept from the collector and marks the type's values.
  std::string print() const override;

  TemplatePoint<float> getPosition() const { return position; }
  float getOrientation() const { return orientation; }
  int getState() const { return state; }
  TemplateVector<float> getVelocity() const { return velocity; }
  TemplateVector<float> getAcceleration() const { return acceleration; }
  float getAngularVelocity() const { return angularVelocity; }
  bool isVisible() const { return visibility; }
  bool getVisibility() const { return visibility; }
  bool isCollidable() const { return canCollide; }
  bool getCollidability() const { return canCollide; }
  ObjectType const& getType() const { return type; }
  int getId() const { return id; }
  Zone* getZone() const { return zone; }
  scheme::SExpression getEventNames() const { return type.getEventNames(); }
  scheme::SExpression getEventNameToSlot() const { return type.getEventNameToSlot(); }

  // From (x - w/2, y, z - d/2) to (x + w/2, y + h, z + d/2); not turned.
  Parallelepiped getBoundingBox() const;
  // The boxes meet; collidability is not consulted.
  bool collidesWith(ObjectInstance const& other) const;
  bool isIn(Zone const& z) const;
  bool shouldBeIn(Zone const& z) const;
  // The id of the supporting object, -1 for none; 0 with a warning for a
  // non-collidable object.
  int supportingObject();

  void setOrientation(float orientation_);
  void setState(int state_);
  void setVisibility(bool visibility_);
  // A collidable object refused a position outside the box stays and is
  // scheduled to collide with the world object.
  void placeAt(TemplatePoint<float> const& p);
  // placeAt, then the collision check of a collidable object.
  void moveTo(TemplatePoint<float> const& p);
  void setVelocity(TemplateVector<float> const& v);
  void setAcceleration(TemplateVector<float> const& a);
  void setAngularVelocity(float omega);
  // PositionOutOfWorldException, nothing changed, when made collidable
  // outside the box.
  void setCollidability(bool c);
  // (die) now, deletion at the next step. The world object refuses with
  // WorldObjectDestructionException.
  void destroy();
  // Calls react-to-event with the object's cell and the event; a Scheme
  // error throws scheme::SchemeException.
  void reactToEvent(scheme::SExpression event);
  // Places nothing: always answers no object.
  ObjectInstance* place(ObjectType const& type, int faceOrientation, float x, float y, float z) const;

private:
  friend ObjectInstance& makeObjectInstance(ObjectType const&, TemplatePoint<float> const&, float);
  enum WithoutStart { withoutStart };
  ObjectInstance(ObjectType const& type_, TemplatePoint<float> const& position_, float orientation_, WithoutStart);
  void start();
  void unregister();

  TemplatePoint<float> position;
  float orientation;
  int state;
  TemplateVector<float> velocity;
  TemplateVector<float> acceleration;
  float angularVelocity;
  Zone* zone;
  bool visibility;
  bool canCollide;
  ObjectType const& type;
  int const id;
  scheme::ProtectedSExpression keepAlive;  // the cell lives while the object does
  // The object's place in its zone, which the zone keeps.
  friend class Zone;
  std::size_t zoneSlot = 0;
};

// As the constructor, but a failing (start) throws scheme::SchemeException
// to the caller; the object exists all the same.
ObjectInstance& makeObjectInstance(ObjectType const& type, TemplatePoint<float> const& position, float orientation);

class UnknownIdException : public std::exception {
public:
  explicit UnknownIdException(int id_) : id(id_) {}
  char const* what() const noexcept override { return "unknown object id"; }
  int const id;
};

// The world object (id 0) cannot be destroyed: viewers' (connect) goes to it.
class WorldObjectDestructionException : public std::exception {
public:
  char const* what() const noexcept override { return "the world object cannot be destroyed"; }
};

ObjectInstance& idToObjectInstance(int id);
int objectInstanceToId(ObjectInstance& object);
// In the id map and not destroyed.
bool doesObjectExist(int id);
// The ids of every object from its construction to its deletion, ascending.
std::set<int> const& getAliveObjects();
// The objects whose box contains p; PositionOutOfWorldException outside the box.
std::set<ObjectInstance*> collidingObjects(TemplatePoint<float> const& p);
void scheduleAsColliding(int lessId, int greaterId);
// The world host's single agenda.
Agenda& theAgenda();

// The object phases of the simulation step, in this order. A Scheme error
// while an object reacts abandons that event only and is written as one line
// on standard error.
void deleteAllObjectsToBeDeleted();
void accelerateAllAcceleratingObjects(float dt);
void rotateAllRotatingObjects(float dt);
void moveAllMovingObjects(float dt);
void sendDelayedEventsScheduledForNow();
void makeCollideAllObjectsScheduledForColliding();
