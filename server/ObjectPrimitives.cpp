// The Scheme interface of world scripts to objects, lights and the agenda.
#include "Agenda.h"
#include "Filesystem.h"
#include "Object.h"
#include "SchemePrimitive.h"
#include "UpdateNotifier.h"
#include "World.h"
#include "Zone.h"

#include <iostream>

namespace {

using scheme::SExpression;

// ----- argument kinds

ObjectInstance& objectArgument(SCM value) { return scheme::instanceArgument<ObjectInstance>(value); }

ObjectType& typeArgument(SCM value) { return scheme::instanceArgument<ObjectType>(value); }

// Like scheme::toClass: anything that is not a native object of the class,
// a number as well, is "wrong type".
template <class T> T& classArgument(SCM value) {
  // The smob test comes first so that a number or a list fails as a wrong class before
  // scheme::argument sees it. The slot and event-name primitives and object->id convert this way;
  // the others use instanceArgument.
  if (!SExpression(value).isSmob()) scheme::failWrongClass();
  return scheme::argument<T>(value);
}

// A light is an ordinary ObjectInstance whose type carries the id lightObjectTypeId, so that id is
// the whole test. objectArgument runs first because the type can only be read from a real object.
ObjectInstance& lightArgument(SCM value) {
  ObjectInstance& object = objectArgument(value);
  if (object.getType().id != ObjectType::lightObjectTypeId) scheme::failWrongType();
  return object;
}

// Each coordinate gets its own statement because C++ leaves the evaluation order of function
// arguments open. With x and z both bad, the script thus gets the error for x on every compiler.
TemplatePoint<float> pointArgument(SCM x, SCM y, SCM z) {
  float const px = scheme::floatArgument(x);
  float const py = scheme::floatArgument(y);
  float const pz = scheme::floatArgument(z);
  return TemplatePoint<float>(px, py, pz);
}

TemplateVector<float> vectorArgument(SCM x, SCM y, SCM z) {
  float const dx = scheme::floatArgument(x);
  float const dy = scheme::floatArgument(y);
  float const dz = scheme::floatArgument(z);
  return TemplateVector<float>(dx, dy, dz);
}

// A proper, non-empty list; whether its head is a symbol is checked apart.
SExpression eventArgument(SCM value) {
  SExpression const event(value);
  // The empty list is itself a proper list, so it needs its own test: callers take the car of the
  // result. () fails here, while (tick 1) passes.
  if (!event.isProperList() || scheme::null(event)) scheme::failWrongType();
  return event;
}

// ----- results

SExpression triple(float a, float b, float c) { return scheme::list(SExpression(a), SExpression(b), SExpression(c)); }

// Scripts get a point as a plain list of three numbers, the same shape vectorResult gives: (1, 2,
// 3) becomes (1.0 2.0 3.0). Nothing in the list tells a position from a velocity.
SExpression pointResult(TemplatePoint<float> const& p) { return triple(p.x, p.y, p.z); }

SExpression vectorResult(TemplateVector<float> const& v) { return triple(v.dx, v.dy, v.dz); }

// Hands the value back after protecting it, so that a function-local static can be initialised in
// one expression and stay valid for the life of the process.
SExpression kept(SExpression value) { return scheme::protectFromGC(value); }

// The one key under which a light's color is stored and read; setLightColor and get_light_color
// must both use it. The symbol is made on first use, when Scheme is already running.
SExpression const& colorSymbol() {
  static SExpression const symbol = kept(scheme::makeSymbol("color"));
  return symbol;
}

// Object model failures that are no Scheme errors, worded for scripts.
template <class Body> SExpression inTheWorld(Body&& body) {
  // Only these two exceptions are translated; anything else the body throws passes through
  // unchanged. Callers convert their arguments before entering, so argument errors keep their own
  // keys. The body has to return an SExpression, because its value becomes the result of the
  // primitive.
  try {
    return body();
  } catch (PositionOutOfWorldException const&) {
    throw scheme::PrimitiveError("out-of-world", "the position lies outside the world box");
  } catch (UnknownIdException const&) {
    throw scheme::PrimitiveError("unknown-id", "error caught from Lisp");
  }
}

// Stores the three values as the script gave them, not as converted floats, so callers must check
// first that they are numbers. The color lives as a Scheme object property on the light's cell: 1,
// 0, 0 is kept as the list (1 0 0). Without a notifier the property is still set, but no update is
// registered.
void setLightColor(ObjectInstance& light, SCM r, SCM g, SCM b) {
  if (theUpdateNotifier != nullptr) theUpdateNotifier->registerUpdate(light.getId());
  scm_set_object_property_x(light.toSCM(), colorSymbol(), scheme::list(SExpression(r), SExpression(g), SExpression(b)));
}

// ----- creation and destruction

SCM make_object_instance(SCM object_type) {
  return scheme::primitive([&] {
    ObjectType& type = typeArgument(object_type);
    // The new object starts at the origin with orientation 0. If makeObjectInstance rejects that
    // position, the script gets out-of-world.
    return inTheWorld([&] { return makeObjectInstance(type, TemplatePoint<float>(0, 0, 0), 0).toSExpression(); });
  });
}

SCM make_and_place_object_instance(SCM object_type, SCM x, SCM y, SCM z, SCM orientation) {
  return scheme::primitive([&] {
    // The type, the position and the angle are all converted before anything is created, so a bad
    // orientation leaves no half-wanted object behind in the world.
    ObjectType& type = typeArgument(object_type);
    TemplatePoint<float> const position = pointArgument(x, y, z);
    float const angle = scheme::floatArgument(orientation);
    return inTheWorld([&] { return makeObjectInstance(type, position, angle).toSExpression(); });
  });
}

SCM destroy_object_x(SCM x) {
  return scheme::primitive([&] {
    objectArgument(x).destroy();
    return scheme::unspecified;
  });
}

// ----- identity and look-up

SCM object_to_id(SCM o) {
  return scheme::primitive([&] { return SExpression(classArgument<ObjectInstance>(o).getId()); });
}

// An id without an object raises unknown-id here. Scripts that are unsure of an id can ask
// does-object-exist? first, which answers with a boolean.
SCM id_to_object(SCM i) {
  return scheme::primitive([&] {
    int const id = scheme::intArgument(i);
    return inTheWorld([&] { return idToObjectInstance(id).toSExpression(); });
  });
}

SCM does_object_exist_p(SCM id) {
  return scheme::primitive([&] { return SExpression(doesObjectExist(scheme::intArgument(id))); });
}

SCM object_to_type(SCM o) {
  return scheme::primitive([&] {
    return objectArgument(o).getType().toSExpression();
  });
}

// #f for anything that is not a native object of the class; a deleted
// object's cell raises destroyed-from-c++.
template <class T> bool isA(SCM value) {
  // smobArgument needs a native cell, so other values are answered here. The cast below works on a
  // pointer and therefore gives null, not an exception, for a native object of another class:
  // object? on an object type is #f.
  if (!SExpression(value).isSmob()) return false;
  return dynamic_cast<T*>(&scheme::smobArgument(value)) != nullptr;
}

SCM object_p(SCM x) {
  return scheme::primitive([&] { return SExpression(isA<ObjectInstance>(x)); });
}

SCM object_type_p(SCM x) {
  return scheme::primitive([&] { return SExpression(isA<ObjectType>(x)); });
}

SCM alive_objects() {
  return scheme::primitive([&] {
    SExpression objects = scheme::eol;
    std::set<int> const& alive = getAliveObjects();
    // cons puts each element in front, so walking the set from its highest id down yields a list
    // in ascending order. For the ids 3, 7 and 9, object 9 is added first and object 3 ends up at
    // the head.
    for (auto id = alive.rbegin(); id != alive.rend(); ++id)
      objects = scheme::cons(idToObjectInstance(*id).toSExpression(), objects);
    return objects;
  });
}

// ----- types, event slots and sizes

SCM add_slot_x(SCM objectType, SCM event_name, SCM procedure) {
  // The slot is added to the type, not to a single object. Both the type and the event name are
  // checked before the type is touched.
  return scheme::primitive([&] {
    ObjectType& type = classArgument<ObjectType>(objectType);
    std::string const name = scheme::symbolArgument(event_name);
    type.addSlot(name, procedure);
    return scheme::unspecified;
  });
}

SCM remove_slot_x(SCM objectType, SCM event_name) {
  return scheme::primitive([&] {
    ObjectType& type = classArgument<ObjectType>(objectType);
    std::string const name = scheme::symbolArgument(event_name);
    type.removeSlot(name);
    return scheme::unspecified;
  });
}

SCM object_instance_to_event_name_to_slot(SCM o) {
  return scheme::primitive([&] { return classArgument<ObjectInstance>(o).getEventNameToSlot(); });
}

SCM object_instance_to_slot_names(SCM o) {
  return scheme::primitive([&] { return classArgument<ObjectInstance>(o).getEventNames(); });
}

SCM object_type_to_size(SCM t) {
  return scheme::primitive([&] { return vectorResult(typeArgument(t).size); });
}

// The size is a member of the type, so this gives the same answer for all objects of one type,
// equal to object-type->size on that type.
SCM object_to_size(SCM o) {
  return scheme::primitive([&] { return vectorResult(objectArgument(o).getType().size); });
}

// ----- position, orientation and motion

SCM object_to_position(SCM o) {
  return scheme::primitive([&] { return pointResult(objectArgument(o).getPosition()); });
}

// The object is checked before the coordinates, so when both are bad the script hears about the
// object. move_light_x checks in the opposite order.
SCM move_object_x(SCM o, SCM x, SCM y, SCM z) {
  return scheme::primitive([&] {
    ObjectInstance& object = objectArgument(o);
    object.moveTo(pointArgument(x, y, z));
    return scheme::unspecified;
  });
}

SCM place_object_x(SCM o, SCM x, SCM y, SCM z) {
  return scheme::primitive([&] {
    ObjectInstance& object = objectArgument(o);
    object.placeAt(pointArgument(x, y, z));
    return scheme::unspecified;
  });
}

SCM object_to_orientation(SCM o) {
  return scheme::primitive([&] { return SExpression(objectArgument(o).getOrientation()); });
}

SCM set_object_orientation_x(SCM o, SCM r) {
  return scheme::primitive([&] {
    ObjectInstance& object = objectArgument(o);
    object.setOrientation(scheme::floatArgument(r));
    return scheme::unspecified;
  });
}

SCM object_to_velocity(SCM o) {
  return scheme::primitive([&] { return vectorResult(objectArgument(o).getVelocity()); });
}

// All three components are converted before setVelocity runs, so a bad dz cannot leave the object
// with only a new dx and dy.
SCM set_object_velocity_x(SCM o, SCM dx, SCM dy, SCM dz) {
  return scheme::primitive([&] {
    ObjectInstance& object = objectArgument(o);
    object.setVelocity(vectorArgument(dx, dy, dz));
    return scheme::unspecified;
  });
}

SCM object_to_acceleration(SCM o) {
  return scheme::primitive([&] { return vectorResult(objectArgument(o).getAcceleration()); });
}

SCM set_object_acceleration_x(SCM o, SCM dx, SCM dy, SCM dz) {
  return scheme::primitive([&] {
    ObjectInstance& object = objectArgument(o);
    object.setAcceleration(vectorArgument(dx, dy, dz));
    return scheme::unspecified;
  });
}

// Angular velocity is a single number, like the orientation, whereas velocity and acceleration are
// lists of three.
SCM object_to_angular_velocity(SCM o) {
  return scheme::primitive([&] { return SExpression(objectArgument(o).getAngularVelocity()); });
}

SCM set_object_angular_velocity_x(SCM o, SCM omega) {
  return scheme::primitive([&] {
    ObjectInstance& object = objectArgument(o);
    object.setAngularVelocity(scheme::floatArgument(omega));
    return scheme::unspecified;
  });
}

// ----- state and visibility

SCM object_to_state(SCM o) {
  return scheme::primitive([&] { return SExpression(objectArgument(o).getState()); });
}

SCM set_object_state_x(SCM o, SCM state) {
  return scheme::primitive([&] {
    ObjectInstance& object = objectArgument(o);
    object.setState(scheme::intArgument(state));
    return scheme::unspecified;
  });
}

SCM is_object_visible_p(SCM object) {
  return scheme::primitive([&] { return SExpression(objectArgument(object).isVisible()); });
}

SCM set_object_visibility_x(SCM object, SCM value) {
  return scheme::primitive([&] {
    objectArgument(object).setVisibility(SExpression(value).toBool());
    return scheme::unspecified;
  });
}

// ----- collisions and the world box

SCM is_object_collidable_p(SCM object) {
  return scheme::primitive([&] { return SExpression(objectArgument(object).isCollidable()); });
}

SCM set_object_collidability_x(SCM object, SCM value) {
  return scheme::primitive([&] {
    ObjectInstance& theObject = objectArgument(object);
    bool const collidable = SExpression(value).toBool();
    // The change runs inside inTheWorld, so that a position or id failure raised by
    // setCollidability reaches the script as out-of-world or unknown-id. Both arguments are read
    // beforehand.
    return inTheWorld([&] {
      theObject.setCollidability(collidable);
      return scheme::unspecified;
    });
  });
}

SCM collides_with_p(SCM object1, SCM object2) {
  return scheme::primitive([&] {
    ObjectInstance& first = objectArgument(object1);
    ObjectInstance& second = objectArgument(object2);
    return SExpression(first.collidesWith(second));
  });
}

SCM object_to_supporting_object(SCM object) {
  return scheme::primitive([&] {
    int const supporting = objectArgument(object).supportingObject();
    // The id -1 stands for no support and becomes #f. Any other id, say 12, is looked up and
    // returned as an object, so scripts can use the result directly as a condition.
    if (supporting == -1) return SExpression(false);
    return inTheWorld([&] { return idToObjectInstance(supporting).toSExpression(); });
  });
}

// A point outside the world box has no zone: no object is there.
SCM position_to_colliding_objects(SCM x, SCM y, SCM z) {
  return scheme::primitive([&] {
    TemplatePoint<float> const point = pointArgument(x, y, z);
    SExpression objects = scheme::eol;
    try {
      // The list comes out in the reverse of the order collidingObjects gives: a, b becomes (b a).
      // When collidingObjects throws for a point outside, the loop has not begun and the list is
      // still empty.
      for (ObjectInstance* object : collidingObjects(point)) objects = scheme::cons(object->toSExpression(), objects);
    } catch (PositionOutOfWorldException const&) {
    }
    return objects;
  });
}

SCM in_world_p(SCM x, SCM y, SCM z) {
  return scheme::primitive([&] {
    TemplatePoint<float> const point = pointArgument(x, y, z);
    // Before a world exists no point is inside it, so the answer is #f and not an error.
    if (theWorld == nullptr) return SExpression(false);
    try {
      // Called only for its exception: the zone it finds is dropped, and getting past this line is
      // what proves that the point is inside.
      theWorld->getZones().positionToZone(point);
      return SExpression(true);
    } catch (PositionOutOfWorldException const&) {
      return SExpression(false);
    }
  });
}

SCM place_x(SCM object, SCM objectType, SCM orientation, SCM x, SCM y, SCM z) {
  return scheme::primitive([&] {
    ObjectInstance& theObject = objectArgument(object);
    ObjectType& type = typeArgument(objectType);
    int const face = scheme::intArgument(orientation);
    TemplatePoint<float> const point = pointArgument(x, y, z);
    ObjectInstance* placed = theObject.place(type, face, point.x, point.y, point.z);
    // A null pointer from place means that nothing was placed; the script sees it as #f and
    // otherwise gets the placed object.
    return placed == nullptr ? SExpression(false) : placed->toSExpression();
  });
}

// ----- lights

SCM make_colored_light(SCM x, SCM y, SCM z, SCM r, SCM g, SCM b) {
  return scheme::primitive([&] {
    TemplatePoint<float> const position = pointArgument(x, y, z);
    // These conversions only check that the color values are numbers; their results are dropped.
    // They come before make-light is called, so a bad color does not leave an uncolored light in
    // the world.
    scheme::floatArgument(r);
    scheme::floatArgument(g);
    scheme::floatArgument(b);
    // Only the symbol is kept, not the procedure it names. The form (make-light x y z) is
    // evaluated anew on each call, so a later redefinition of make-light takes effect.
    static SExpression const makeLight = kept(scheme::makeSymbol("make-light"));
    SExpression const light = scheme::eval(scheme::list(makeLight, SExpression(position.x), SExpression(position.y),
                                                        SExpression(position.z)));
    // make-light is reached by name through Scheme and could return anything, so its result is
    // tested in three steps: a native cell, an ObjectInstance, and the light type. Each step
    // relies on the one before; the type may be read only after the cast has succeeded.
    if (!light.isSmob()) scheme::failMiscellaneous("make-light did not make a light");
    auto* made = dynamic_cast<ObjectInstance*>(&scheme::smobArgument(light));
    if (made == nullptr || made->getType().id != ObjectType::lightObjectTypeId)
      scheme::failMiscellaneous("make-light did not make a light");
    setLightColor(*made, r, g, b);
    return light;
  });
}

// The coordinates are converted before the light is checked, so with both wrong the coordinate
// error is the one reported. An object that is not a light is refused, though move-object! would
// accept it.
SCM move_light_x(SCM object, SCM x, SCM y, SCM z) {
  return scheme::primitive([&] {
    TemplatePoint<float> const point = pointArgument(x, y, z);
    objectArgument(object);
    lightArgument(object).moveTo(point);
    return scheme::unspecified;
  });
}

SCM place_light_x(SCM object, SCM x, SCM y, SCM z) {
  return scheme::primitive([&] {
    TemplatePoint<float> const point = pointArgument(x, y, z);
    objectArgument(object);
    lightArgument(object).placeAt(point);
    return scheme::unspecified;
  });
}

SCM set_light_color_x(SCM object, SCM r, SCM g, SCM b) {
  return scheme::primitive([&] {
    // Checks only, since setLightColor stores the original values unconverted. All three must pass
    // before the light changes.
    scheme::floatArgument(r);
    scheme::floatArgument(g);
    scheme::floatArgument(b);
    objectArgument(object);
    setLightColor(lightArgument(object), r, g, b);
    return scheme::unspecified;
  });
}

SCM get_light_color(SCM object) {
  return scheme::primitive([&] {
    objectArgument(object);
    // Guile's object-property gives #f for a key that was never set, so a light without a color
    // yields #f instead of a list.
    return SExpression(scm_object_property(lightArgument(object).toSCM(), colorSymbol()));
  });
}

// ----- agenda

SCM react_to_delayed_periodic_event(SCM receiver, SCM delay, SCM period, SCM event) {
  return scheme::primitive([&] {
    ObjectInstance& object = objectArgument(receiver);
    float const seconds = scheme::floatArgument(delay);
    float const every = scheme::floatArgument(period);
    SExpression const theEvent = eventArgument(event);
    // eventArgument has already ruled out the empty list, so car is valid here. The head must be a
    // symbol because it is the event's name, as in (tick 1).
    if (!scheme::car(theEvent).isSymbol()) scheme::failWrongType();
    // The agenda receives the object's id, not a reference to it. With a delay of 2 and a period
    // of 0.5, the call passes 2 as seconds and 0.5 as every.
    theAgenda().schedule(object.getId(), theEvent, seconds, every);
    return scheme::unspecified;
  });
}

// Takes the bare event name, not the event list that was scheduled. Receiver id and name together
// select the tasks.
SCM deschedule_events_x(SCM receiver, SCM eventName) {
  return scheme::primitive([&] {
    ObjectInstance& object = objectArgument(receiver);
    std::string const name = scheme::symbolArgument(eventName);
    theAgenda().descheduleTasks(object.getId(), name);
    return scheme::unspecified;
  });
}

// ----- registration

void defineAlias(char const* alias, char const* name) { scheme::define(alias, scheme::eval(scheme::makeSymbol(name))); }

// Registers the primitives from its constructor, during static initialization. The order against
// static objects of other source files is not fixed, so it calls scheme::startUp itself, and
// startUp has to tolerate being called more than once.
class Initializer {
public:
  Initializer() {
    scheme::startUp();
    std::cerr << "Intializing server-side object support...\n";
    // These five primitives are each registered under two names. Converting them once makes both
    // names refer to the same Scheme procedure.
    SExpression const doesObjectExist(does_object_exist_p);
    SExpression const isObjectVisible(is_object_visible_p);
    SExpression const isObjectCollidable(is_object_collidable_p);
    SExpression const positionToCollidingObjects(position_to_colliding_objects);
    SExpression const getLightColor(get_light_color);
    scheme::definePrimitives({
        {"make-object-instance", make_object_instance},
        {"make-and-place-object-instance", make_and_place_object_instance},
        {"add-slot!", add_slot_x},
        {"remove-slot!", remove_slot_x},
        {"object->event-name->slot", object_instance_to_event_name_to_slot},
        {"object->event-names", object_instance_to_slot_names},
        {"object->id", object_to_id},
        {"object->type", object_to_type},
        {"id->object", id_to_object},
        {"object?", object_p},
        {"object-type?", object_type_p},
        {"destroy-object!", destroy_object_x},
        {"object-type->size", object_type_to_size},
        {"object->size", object_to_size},
        {"object->position", object_to_position},
        {"move-object!", move_object_x},
        {"place-object!", place_object_x},
        {"set-object-velocity!", set_object_velocity_x},
        {"object->velocity", object_to_velocity},
        {"set-object-acceleration!", set_object_acceleration_x},
        {"object->acceleration", object_to_acceleration},
        {"set-object-orientation!", set_object_orientation_x},
        {"object->orientation", object_to_orientation},
        {"object->angular-velocity", object_to_angular_velocity},
        {"set-object-angular-velocity!", set_object_angular_velocity_x},
        {"object->state", object_to_state},
        {"set-object-state!", set_object_state_x},
        {"react-to-delayed-periodic-event", react_to_delayed_periodic_event},
        {"does-object-exist?", doesObjectExist},
        {"id-used?", doesObjectExist},
        {"deschedule-events!", deschedule_events_x},
        {"object->supporting-object", object_to_supporting_object},
        {"collides-with?", collides_with_p},
        {"object->visibility", isObjectVisible},
        {"is-object-visible?", isObjectVisible},
        {"set-object-visibility!", set_object_visibility_x},
        {"object->collidability", isObjectCollidable},
        {"is-object-collidable?", isObjectCollidable},
        {"set-object-collidability!", set_object_collidability_x},
        {"position->colliding-objects", positionToCollidingObjects},
        {"point->colliding-objects", positionToCollidingObjects},
        {"in-world?", in_world_p},
        {"make-colored-light", make_colored_light},
        {"move-light!", move_light_x},
        {"place-light!", place_light_x},
        {"set-light-color!", set_light_color_x},
        {"get-light-color", getLightColor},
        {"light->color", getLightColor},
        {"place!", place_x},
        {"alive-objects", alive_objects},
    });
    defineAlias("get-object-property", "object-property");
    defineAlias("object->property", "object-property");
    defineAlias("object->properties", "object-properties");
    defineAlias("set-object-attribute!", "set-object-property!");
    // An alias copies the value its source name has at this moment. object->property and
    // object->properties must therefore be defined above before these two lines can use them, and
    // redefining a source later does not change its aliases.
    defineAlias("object->attribute", "object->property");
    defineAlias("object->attributes", "object->properties");
    defineAlias("object-attribute", "object-property");
    defineAlias("object-attributes", "object-properties");
    try {
      // Loaded last, so that the script can use the primitives and aliases defined above. A Scheme
      // error in it ends the process with status 1.
      scheme::evalFile(getSharedFileName("server-side.scm"));
    } catch (scheme::SchemeException const& error) {
      std::cerr << "FATAL: could not load server-side.scm: " << error.exception.print() << "\n";
      std::exit(1);
    }
    std::cerr << "Intializing server-side object support: done\n";
  }
};

Initializer theInitializer;

}  // namespace
