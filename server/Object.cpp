/*
 * Holds the live objects and their types, and carries out the object phases of a simulation step.
 * A new ObjectInstance enters itself in the id map, a zone and the set of living ids, and
 * unregister takes it out of them again. Setters keep the motion sets in step with the velocities,
 * and the motion phases walk those sets. Collisions and delayed events are collected first and
 * delivered later, through EventDeliveries, to the Scheme procedure react-to-event. Destruction is
 * likewise split: destroy marks an id, and deleteAllObjectsToBeDeleted frees the object.
 */
#include "Object.h"

#include "Agenda.h"
#include "CollisionSchedule.h"
#include "HashMap.h"
#include "MotionSet.h"
#include "MetaData.h"
#include "TerminalText.h"
#include "UpdateNotifier.h"
#include "World.h"
#include "Zone.h"

#include <cctype>
#include <iostream>

namespace {

// The id map, with a look-up that walks the key's chain once.
class IdToObjectInstanceMap : public HashMap<int, ObjectInstance*> {
public:
  IdToObjectInstanceMap() : HashMap<int, ObjectInstance*>(100000, defaultHashFunction<int>) {}
  // Answers null for an unknown id, where idToObjectInstance throws. The delivery phases depend on
  // this to pass over receivers that are gone.
  ObjectInstance* find(int id) const {
    for (Entry<int, ObjectInstance*> const* entry = buckets[bucketIndex(id)]; entry != nullptr; entry = entry->next)
      if (entry->key == id) return entry->datum;
    return nullptr;
  }
};

// The process-wide tables, made on first use and kept to the end, so that
// no static initialiser of another unit depends on their order.
struct Tables {
  IdToObjectInstanceMap idToObjectInstanceMap;
  // The ids of the objects in motion, each with its object, so that the
  // motion phases need no look-up by id.
  MotionSet movingObjects;
  MotionSet acceleratingObjects;
  MotionSet rotatingObjects;
  CollisionSchedule collisions;
  // Marked by destroy. Until the deletion phase these objects stay in the id map and in
  // aliveObjects, although doesObjectExist already denies them.
  std::set<int> objectsToBeDestroyed;
  std::set<int> aliveObjects;
  Agenda agenda;
};

Tables& tables() {
  static Tables* const theTables = new Tables;
  return *theTables;
}

// The first object made gets id 0 and is treated as the world: start hides it, destroy refuses it,
// and objects that try to leave the box collide with it. Ids are not reused after a deletion.
int nextObjectId = 0;

// A Scheme value looked up or read once and kept for the life of the program.
scheme::SExpression kept(scheme::SExpression value) { return scheme::protectFromGC(value); }

scheme::SExpression const& startEvent() {
  static scheme::SExpression const event = kept(scheme::SExpression("(start)"));
  return event;
}

scheme::SExpression const& dieEvent() {
  static scheme::SExpression const event = kept(scheme::SExpression("(die)"));
  return event;
}

scheme::SExpression const& collideSymbol() {
  static scheme::SExpression const symbol = kept(scheme::makeSymbol("collide"));
  return symbol;
}

scheme::SExpression const& executeSlot() {
  static scheme::SExpression const procedure =
      kept(scheme::eval(scheme::SExpression("(lambda (o procedure) (procedure o))")));
  return procedure;
}

// Procedures looked up by name at first use and kept: a later redefinition
// by a script is not seen. A look-up that fails is tried again next time.
scheme::SExpression lookUp(char const* name) { return kept(scheme::eval(scheme::makeSymbol(name))); }

scheme::SExpression const& reactToEventProcedure() {
  static scheme::SExpression const procedure = lookUp("react-to-event");
  return procedure;
}

scheme::SExpression const& isInProcedure() {
  static scheme::SExpression const procedure = lookUp("is-in?");
  return procedure;
}

scheme::SExpression const& withoutProcedure() {
  static scheme::SExpression const procedure = lookUp("without");
  return procedure;
}

scheme::SExpression const& hashSetProcedure() {
  static scheme::SExpression const procedure = lookUp("hash-set!");
  return procedure;
}

scheme::SExpression const& hashRemoveProcedure() {
  static scheme::SExpression const procedure = lookUp("hash-remove!");
  return procedure;
}

// Tells whether the Scheme reader turns the whole text into one symbol of the same spelling.
// "ball" passes; "12" reads as a number and "(a)" as a list, so both are refused, as is a text
// that the reader rejects with an error.
bool readsAsItself(std::string const& name) {
  if (name.empty()) return false;
  try {
    scheme::SExpression const datum(name);
    return datum.isSymbol() && datum.toSymbol() == name;
  } catch (scheme::SchemeException const&) {
    return false;
  }
}

std::string lowerCase(std::string text) {
  // The cast is needed because tolower is undefined for negative values, which a plain char above
  // 127 may have.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void notifyUpdate(ObjectInstance const& object) {
  if (theUpdateNotifier != nullptr) theUpdateNotifier->registerUpdate(object);
}

// Printing may itself fail (a deleted object inside a value).
std::string printSafely(scheme::SExpression value) {
  try {
    return value.print();
  } catch (std::exception const&) {
    return "#<unprintable>";
  }
}

void reportFailedReaction(ObjectInstance& object, scheme::SExpression event, std::exception const& error) {
  std::string description = error.what();
  if (auto const* schemeError = dynamic_cast<scheme::SchemeException const*>(&error))
    description = printSafely(schemeError->exception);
  // Both may hold what a viewer sent: escaped and cut for the log.
  std::cerr << "WARNING: " << object.print() << " could not react to " << textForTerminal(printSafely(event)) << ": "
            << textForTerminal(description) << "\n";
}

ObjectInstance* findLiveObject(int id) { return tables().idToObjectInstanceMap.find(id); }

// The events of one phase, given to their objects inside one protected
// region; a failing reaction abandons that event only and is written as
// one line on standard error.
class EventDeliveries : public scheme::CallSequence {
public:
  // Delivers every event that nextDelivery names; an idle phase enters no
  // protected region.
  void deliverAll() {
    if (!mayHaveDeliveries()) return;
    // Looked up before the protected region is entered, so that a missing react-to-event is raised
    // to the caller of deliverAll and does not count as a failed reaction.
    reactToEventProcedure();
    scheme::callInSequence(*this);
  }

protected:
  virtual bool mayHaveDeliveries() const = 0;
  // Sets receiver and event to the next delivery, or answers false.
  virtual bool nextDelivery() = 0;

  // Receiver and event stay set while the reaction runs, because failed reads them to say who
  // could not react to what.
  ObjectInstance* receiver = nullptr;
  SCM event = SCM_EOL;  // seen by the collector: the phases keep their deliveries on the stack

private:
  bool next(SCM& procedure, SCM& first, SCM& second) override {
    if (!nextDelivery()) return false;
    procedure = reactToEventProcedure();
    first = receiver->toSCM();
    second = event;
    return true;
  }
  void failed(scheme::SchemeException const& error) override {
    reportFailedReaction(*receiver, scheme::SExpression(event), error);
  }
};

// The agenda's tasks due when the phase starts: a task that the deliveries
// schedule again falls to a later step, so the phase always ends.
class AgendaDeliveries : public EventDeliveries {
public:
  explicit AgendaDeliveries(Agenda& agenda_) : agenda(agenda_), now(agenda_.now()) {}

private:
  bool mayHaveDeliveries() const override { return agenda.isThereATaskDueBy(now); }
  bool nextDelivery() override {
    while (agenda.isThereATaskDueBy(now)) {
      Task const task = agenda.nextTaskDueBy(now);
      receiver = findLiveObject(task.receiverId);
      // The task has already been taken from the agenda, so going on to the next one drops it for
      // good.
      if (receiver == nullptr) {
        std::cerr << "I couldn't send a delayed event to " << task.receiverId << " because it died.\n";
        continue;
      }
      event = task.event;
      return true;
    }
    return false;
  }

  Agenda& agenda;
  double const now;
};

// The scheduled pairs, each as (collide other velocity) to the lower id and
// then to the higher one.
class CollisionDeliveries : public EventDeliveries {
public:
  explicit CollisionDeliveries(CollisionSchedule& schedule_) : schedule(schedule_) { schedule.beginPhase(); }
  // Ending the phase in the destructor covers the case where an exception leaves deliverAll: the
  // pairs not reached then wait for the next phase.
  ~CollisionDeliveries() override { schedule.endPhase(); }
  CollisionDeliveries(CollisionDeliveries const&) = delete;
  CollisionDeliveries& operator=(CollisionDeliveries const&) = delete;

private:
  bool mayHaveDeliveries() const override { return !schedule.isPhaseEmpty(); }
  bool nextDelivery() override {
    // Each pair makes two deliveries, and the second is handed out before the schedule is asked
    // again. As nextPair ends the delivery of the previous pair, asking only after both objects
    // have reacted makes a pair that either reaction schedules again count as scheduled during its
    // own delivery.
    if (secondReceiver != nullptr) {
      receiver = secondReceiver;
      event = secondEvent;
      secondReceiver = nullptr;
      return true;
    }
    CollisionSchedule::Pair pair;
    while (schedule.nextPair(pair)) {
      ObjectInstance* a = findLiveObject(pair.first);
      ObjectInstance* b = findLiveObject(pair.second);
      // If one of the two is gone the whole pair is dropped, and the other object is told nothing.
      if (a == nullptr || b == nullptr) continue;
      receiver = a;
      event = collideEvent(*b);
      secondReceiver = b;
      // Both events are built before either object reacts, so each carries the velocity at the
      // impact. If a comes in with (1 0 0) and its reaction turns that into (-1 0 0), b is still
      // told (1 0 0).
      secondEvent = collideEvent(*a);
      return true;
    }
    return false;
  }

  static SCM collideEvent(ObjectInstance const& other) {
    TemplateVector<float> const v = other.getVelocity();
    return scm_list_3(collideSymbol(), other.toSCM(),
                      scm_list_3(scheme::makeReal(v.dx), scheme::makeReal(v.dy), scheme::makeReal(v.dz)));
  }

  CollisionSchedule& schedule;
  ObjectInstance* secondReceiver = nullptr;
  SCM secondEvent = SCM_EOL;
};

}  // namespace

// ----- ObjectType

ObjectType::ObjectType(metadata::Type const& type)
    : scheme::Smobbable("type"),
      name(type.name),
      id(type.id),
      size(type.size),
      eventNames(scheme::eol),
      eventNameToSlot(scheme::eol),
      initialStateProperties(scheme::eol) {
  // Objects refer to their type for their whole life, and the type marks
  // its own values: its cell is never collected. It is kept before anything
  // is allocated from the collector, which could otherwise free it now.
  scheme::protectFromGC(toSExpression());
  // The name becomes part of variable names and of Scheme source text, where the lower-case form
  // is used too, so both forms must read back as one symbol.
  if (!readsAsItself(name) || !readsAsItself(lowerCase(name))) throw InvalidTypeNameException();
  // Must exist before the first addSlot, which defineCreationTimeStuff already calls.
  eventNameToSlot = scheme::eval(scheme::SExpression("(make-hash-table 31)"));
  defineCreationTimeStuff();
  // A property's text is only parsed here and is evaluated anew for each object made, whereas a
  // slot's procedure is evaluated once, now. The properties arrive in reverse and are consed, so
  // c, b, a becomes (a b c), and objects get them in document order.
  for (metadata::Property const& property : type.initialStateProperties)
    addInitialStateProperty(property.name, scheme::SExpression(property.value));
  for (metadata::Slot const& slot : type.slots)
    addSlot(slot.name, scheme::eval(scheme::SExpression(slot.procedure)));
}

ObjectType::~ObjectType() = default;

// A Scheme value held by the type must be marked here, or the collector may free it while the type
// still refers to it. This applies to any such member added later.
void ObjectType::markSchemeObjects() const {
  scm_gc_mark(eventNames);
  scm_gc_mark(eventNameToSlot);
  scm_gc_mark(initialStateProperties);
}

std::string ObjectType::print() const { return "#<object-type " + name + ">"; }

void ObjectType::defineCreationTimeStuff() {
  std::string const lower = lowerCase(name);
  scheme::define(name + "-type", toSExpression());
  // The smob test comes first so that the predicate accepts any value: for a type ball, (ball? 5)
  // stops there and answers #f.
  scheme::define(name + "?", scheme::eval(scheme::SExpression(
                                 "(lambda (x) (and (c++-smob? x) (eq? '" + name + " (c++-smob->type x))))")));
  // For a type ball, (make-ball) creates an object without a given place, (make-ball x y z) places
  // it with orientation 0, and a fourth argument sets the orientation. One or two arguments raise
  // a Scheme error, because cdddr needs at least three.
  scheme::define(
      "make-" + name,
      scheme::eval(scheme::SExpression(
          "(lambda optional-arguments"
          " (let ((orientation (if (null? optional-arguments) #f"
          " (if (null? (cdddr optional-arguments)) #f (cadddr optional-arguments)))))"
          " (if (null? optional-arguments) (make-object-instance " +
          lower +
          "-type)"
          " (make-and-place-object-instance " +
          lower +
          "-type (car optional-arguments) (cadr optional-arguments) (caddr optional-arguments)"
          " (if orientation orientation 0)))))")));
  // Gives each type a slot that applies a procedure to the object. The description's slots are
  // added later, so one of the same name replaces it.
  addSlot("execute", executeSlot());
}

void ObjectType::addSlot(std::string const& eventName, scheme::SExpression procedure) {
  scheme::SExpression const symbol = scheme::makeSymbol(eventName);
  // A name is listed once however often its slot is set, while the table entry is replaced each
  // time. The list and the table must change together, as they do in removeSlot.
  if (!scheme::call(isInProcedure(), symbol, eventNames).toBool()) eventNames = scheme::cons(symbol, eventNames);
  scheme::call(hashSetProcedure(), eventNameToSlot, symbol, procedure);
}

void ObjectType::removeSlot(std::string const& eventName) {
  scheme::SExpression const symbol = scheme::makeSymbol(eventName);
  eventNames = scheme::call(withoutProcedure(), symbol, eventNames);
  scheme::call(hashRemoveProcedure(), eventNameToSlot, symbol);
}

void ObjectType::addInitialStateProperty(std::string propertyName, scheme::SExpression value) {
  initialStateProperties = scheme::cons(scheme::cons(scheme::makeSymbol(propertyName), value), initialStateProperties);
}

// ----- ObjectInstance

ObjectInstance::ObjectInstance(ObjectType const& type_, TemplatePoint<float> const& position_, float orientation_)
    : ObjectInstance(type_, position_, orientation_, withoutStart) {
  // The delegated constructor has finished, so the object is complete and registered. A failing
  // (start) is written to the log and the object stays in the world; makeObjectInstance differs in
  // that it passes the error on to its caller.
  try {
    start();
  } catch (std::exception const& error) {
    reportFailedReaction(*this, startEvent(), error);
  }
}

// The zone is found in the initialiser list, so a missing world or a position outside it throws
// before the body has entered the object in any table.
ObjectInstance::ObjectInstance(ObjectType const& type_, TemplatePoint<float> const& position_, float orientation_,
                               WithoutStart)
    : scheme::Smobbable(type_.name),
      position(position_),
      orientation(orientation_),
      state(1),
      angularVelocity(0),
      zone(theWorld != nullptr ? &theWorld->getZones().positionToZone(position_)
                               : throw PositionOutOfWorldException(position_)),
      visibility(true),
      canCollide(true),
      type(type_),
      id(nextObjectId++) {
  Tables& t = tables();
  t.idToObjectInstanceMap.insert(id, this);
  zone->add(*this);
  // Protects the object's own Scheme value, so the collector cannot free a registered object that
  // no script refers to. unregister gives this protection up.
  keepAlive = scheme::ProtectedSExpression(toSExpression());
  t.aliveObjects.insert(id);
  if (theUpdateNotifier != nullptr) theUpdateNotifier->registerCreation(id);
  try {
    for (scheme::SExpression property = type.getInitialStateProperties(); !scheme::null(property);
         property = scheme::cdr(property))
      scm_set_object_property_x(toSCM(), scheme::caar(property), scheme::eval(scheme::cdar(property)));
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the entries made
    // above must be undone here; otherwise the id map and the zone would keep pointers to freed
    // memory.
    unregister();
    throw;
  }
}

// The world object is hidden after (start) whether the reaction succeeds or fails, so a visibility
// that the reaction itself sets does not last.
void ObjectInstance::start() {
  try {
    reactToEvent(startEvent());
  } catch (...) {
    if (id == 0) setVisibility(false);
    throw;
  }
  if (id == 0) setVisibility(false);
}

ObjectInstance& makeObjectInstance(ObjectType const& type, TemplatePoint<float> const& position, float orientation) {
  ObjectInstance* object = new ObjectInstance(type, position, orientation, ObjectInstance::withoutStart);
  object->start();
  return *object;
}

void ObjectInstance::unregister() {
  Tables& t = tables();
  // The motion sets hold plain pointers, and one left behind would lead the next step to a deleted
  // object. Erasing an id that a set does not hold does nothing.
  t.movingObjects.erase(id);
  t.acceleratingObjects.erase(id);
  t.rotatingObjects.erase(id);
  t.idToObjectInstanceMap.remove(id);
  if (zone != nullptr) zone->remove(*this);
  zone = nullptr;
  keepAlive = scheme::ProtectedSExpression();
  if (theUpdateNotifier != nullptr) theUpdateNotifier->registerDestruction(id, type);
  t.aliveObjects.erase(id);
}

ObjectInstance::~ObjectInstance() { unregister(); }

std::string ObjectInstance::print() const {
  return "#<object-instance n." + std::to_string(id) + " of type " + type.name + ">";
}

// The position is the middle of the box's base, and the orientation plays no part. An object of
// size (2, 3, 4) at (10, 0, 10) spans 9 to 11 in x, 0 to 3 in y and 8 to 12 in z.
Parallelepiped ObjectInstance::getBoundingBox() const {
  float const halfWidth = type.size.dx / 2;
  float const halfDepth = type.size.dz / 2;
  return Parallelepiped(position.x - halfWidth, position.y, position.z - halfDepth, position.x + halfWidth,
                        position.y + type.size.dy, position.z + halfDepth);
}

bool ObjectInstance::collidesWith(ObjectInstance const& other) const {
  return getBoundingBox().intersectsWith(other.getBoundingBox());
}

bool ObjectInstance::isIn(Zone const& z) const { return z.has(*this); }

bool ObjectInstance::shouldBeIn(Zone const& z) const { return z.shouldHave(position); }

// An object that cannot collide has no zone to ask; it gets a warning and 0, the world's id.
int ObjectInstance::supportingObject() {
  if (zone != nullptr) return zone->supportingObjectOf(*this);
  std::cerr << "WARNING: asking the supporting object of a non-collidable object\n";
  return 0;
}

void ObjectInstance::setOrientation(float orientation_) {
  orientation = orientation_;
  notifyUpdate(*this);
}

void ObjectInstance::setState(int state_) {
  state = state_;
  notifyUpdate(*this);
}

void ObjectInstance::setVisibility(bool visibility_) {
  visibility = visibility_;
  notifyUpdate(*this);
}

void ObjectInstance::placeAt(TemplatePoint<float> const& p) {
  if (canCollide) {
    Zone* newZone;
    try {
      // Looked up before anything changes. A target outside the world leaves the object where it
      // was and schedules a collision with the world, whose id 0 is the lower of the pair. Objects
      // that cannot collide skip this and may be placed anywhere.
      newZone = &theWorld->getZones().positionToZone(p);
    } catch (PositionOutOfWorldException const&) {
      scheduleAsColliding(0, id);
      return;
    }
    position = p;
    if (newZone != zone) {
      zone->remove(*this);
      newZone->add(*this);
      zone = newZone;
    } else {
      zone->refresh(*this);
    }
  } else {
    position = p;
  }
  notifyUpdate(*this);
}

void ObjectInstance::moveTo(TemplatePoint<float> const& p) {
  placeAt(p);
  // An object that can collide has a zone, since setCollidability changes both together. After a
  // refused move the check still runs, at the old position.
  if (canCollide) zone->reactToCollisionsWith(*this);
}

namespace {

void keepInStep(MotionSet& set, ObjectInstance* object, bool wasZero, bool isZero) {
  // The set is touched only when the value passes between zero and non-zero: 0 to 5 inserts, 5 to
  // 3 does nothing, 5 to 0 erases. MotionSet does not look for duplicates, so inserting again at 5
  // to 3 would make the object move twice per step.
  if (isZero && !wasZero) set.erase(object->getId());
  if (wasZero && !isZero) set.insert(object->getId(), object);
}

bool isZero(TemplateVector<float> const& v) { return v.dx == 0 && v.dy == 0 && v.dz == 0; }

}  // namespace

void ObjectInstance::setVelocity(TemplateVector<float> const& v) {
  // Must come before the assignment, because it compares the old velocity with the new one. No
  // update is registered for a change of velocity.
  keepInStep(tables().movingObjects, this, isZero(velocity), isZero(v));
  velocity = v;
}

void ObjectInstance::setAcceleration(TemplateVector<float> const& a) {
  keepInStep(tables().acceleratingObjects, this, isZero(acceleration), isZero(a));
  acceleration = a;
}

void ObjectInstance::setAngularVelocity(float omega) {
  keepInStep(tables().rotatingObjects, this, angularVelocity == 0, omega == 0);
  angularVelocity = omega;
}

void ObjectInstance::setCollidability(bool c) {
  if (c) {
    if (theWorld == nullptr) throw PositionOutOfWorldException(position);
    // This may throw, and does so before any member has changed: an object that went outside the
    // world while it could not collide simply stays that way.
    Zone& newZone = theWorld->getZones().positionToZone(position);
    if (zone != nullptr && zone != &newZone) zone->remove(*this);
    zone = &newZone;
    zone->add(*this);
    canCollide = true;
  } else {
    canCollide = false;
    if (zone != nullptr) zone->remove(*this);
    zone = nullptr;
  }
}

void ObjectInstance::destroy() {
  if (id == 0) throw WorldObjectDestructionException();
  // The reaction runs at once, and an error in it reaches the caller before the object is marked.
  // Marking in place of deleting keeps pointers to the object valid for the rest of the phase.
  reactToEvent(dieEvent());
  tables().objectsToBeDestroyed.insert(id);
}

void ObjectInstance::reactToEvent(scheme::SExpression event) {
  scheme::call(reactToEventProcedure(), toSExpression(), event);
}

ObjectInstance* ObjectInstance::place(ObjectType const&, int, float, float, float) const { return nullptr; }

// ----- free functions

ObjectInstance& idToObjectInstance(int id) {
  ObjectInstance* object = findLiveObject(id);
  if (object == nullptr) throw UnknownIdException(id);
  return *object;
}

int objectInstanceToId(ObjectInstance& object) { return object.getId(); }

bool doesObjectExist(int id) {
  Tables& t = tables();
  return t.idToObjectInstanceMap.isDefinedOn(id) && t.objectsToBeDestroyed.count(id) == 0;
}

std::set<int> const& getAliveObjects() { return tables().aliveObjects; }

std::set<ObjectInstance*> collidingObjects(TemplatePoint<float> const& p) {
  if (theWorld == nullptr) throw PositionOutOfWorldException(p);
  return theWorld->getZones().positionToZone(p).collidingObjects(p);
}

void scheduleAsColliding(int lessId, int greaterId) { tables().collisions.schedule(lessId, greaterId); }

Agenda& theAgenda() { return tables().agenda; }

// ----- the object phases of the step

void deleteAllObjectsToBeDeleted() {
  std::set<int>& doomed = tables().objectsToBeDestroyed;
  while (!doomed.empty()) {
    // The first id is read afresh each round, so ids added meanwhile are handled too. The id is
    // erased after the deletion, so doesObjectExist denies the object throughout; deleting null,
    // for an id already gone, does nothing.
    int const id = *doomed.begin();
    delete findLiveObject(id);
    doomed.erase(id);
  }
}

// An object leaves the motion sets when it is deleted, so every object
// they list is alive.
void accelerateAllAcceleratingObjects(float dt) {
  tables().acceleratingObjects.forEach([dt](ObjectInstance& object) {
    TemplateVector<float> const v = object.getVelocity();
    TemplateVector<float> const a = object.getAcceleration();
    // May change the set of moving objects but not the accelerating set being walked, which
    // forEach requires to stay as it is.
    object.setVelocity(TemplateVector<float>(v.dx + a.dx * dt, v.dy + a.dy * dt, v.dz + a.dz * dt));
  });
}

void rotateAllRotatingObjects(float dt) {
  tables().rotatingObjects.forEach([dt](ObjectInstance& object) {
    object.setOrientation(object.getOrientation() + object.getAngularVelocity() * dt);
  });
}

void moveAllMovingObjects(float dt) {
  tables().movingObjects.forEach(
      [dt](ObjectInstance& object) {
        TemplatePoint<float> const p = object.getPosition();
        TemplateVector<float> const v = object.getVelocity();
        // With a speed of 2 and dt of 0.05 the object advances by 0.1. A move that placeAt refuses
        // leaves the velocity alone, so the object tries again at the next step unless a reaction
        // changes it.
        object.moveTo(TemplatePoint<float>(p.x + v.dx * dt, p.y + v.dy * dt, p.z + v.dz * dt));
      },
      [](ObjectInstance& object, int stage) {
        // The object (three cache lines at most), then its zone, then the
        // zone's registrations.
        if (stage == 2) {
          // Stage 2 comes 12 members ahead and only computes addresses, reading nothing of the
          // object. Stages 1 and 0, at 8 and 4 members ahead, read its zone pointer, which should
          // have reached the cache by then.
          __builtin_prefetch(&object);
          __builtin_prefetch(reinterpret_cast<char const*>(&object) + 64);
          __builtin_prefetch(reinterpret_cast<char const*>(&object) + 128);
        } else if (object.getZone() != nullptr) {
          object.getZone()->prefetch(stage);
        }
      });
}

void sendDelayedEventsScheduledForNow() { AgendaDeliveries(tables().agenda).deliverAll(); }

void makeCollideAllObjectsScheduledForColliding() {
  // The temporary begins the phase when it is made and ends it at the end of this statement, so
  // pairs scheduled afterwards belong to the next phase.
  CollisionDeliveries(tables().collisions).deliverAll();
}
