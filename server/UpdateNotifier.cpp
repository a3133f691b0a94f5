/*
 * Collects what happens to objects and writes it as Scheme text. The register methods append to
 * three containers; makeMessageToBroadcast then builds the create, destroy and update parts in
 * that order in one MessageText, and clear empties the containers. With fullState the create and
 * update parts come from the set of living objects instead of the records. Ids are resolved late,
 * so an object that was recorded and has since gone is left out of the create and update parts.
 */
#include "UpdateNotifier.h"

#include "Object.h"
#include "SchemeText.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string_view>

UpdateNotifier* theUpdateNotifier = nullptr;

namespace {

// The colour's property name, made once and kept from the collector.
SCM colorSymbol() {
  // A function-local static is made at the first call and not during static initialisation, where
  // the order against the interpreter's start would not be fixed.
  static scheme::ProtectedSExpression const color{scheme::makeSymbol("color")};
  return color;
}

// Turns the look-up's exception into nullptr, so that callers can skip an id whose object is gone.
ObjectInstance* findObject(int id) {
  try {
    return &idToObjectInstance(id);
  } catch (UnknownIdException const&) {
    return nullptr;
  }
}

// (id typeId) of a create part, or the id alone of a destroy part.
struct Item {
  int id;
  int typeId;
};

// Items of a create or destroy part, sorted by the kind of their object, in
// the order visited; the world object is never announced.
struct ItemsByKind {
  std::vector<Item> cameras, lights, objects;

  void add(int id, int typeId) {
    if (typeId == ObjectType::worldObjectTypeId)
      return;
    else if (typeId == ObjectType::lightObjectTypeId)
      lights.push_back({id, typeId});
    else if (typeId == ObjectType::cameraObjectTypeId)
      cameras.push_back({id, typeId});
    else
      objects.push_back({id, typeId});
  }
};

// The layout is (id x y z orientation state visible), with #t or #f at the end; the leading space
// separates the item from the keyword or the item before it.
void appendObjectItem(int id, float x, float y, float z, float orientation, int state, bool visible,
                      std::string& out) {
  out += " (";
  scheme::text::appendInteger(id, out);
  for (float value : {x, y, z, orientation}) {
    out += ' ';
    scheme::text::appendReal(value, out);
  }
  out += ' ';
  scheme::text::appendInteger(state, out);
  out += visible ? " #t)" : " #f)";
}

}  // namespace

// The parts one after the other, "(keyword item ...)", a space between two.
class UpdateNotifier::MessageText {
public:
  // Room for the (begin wrapper is reserved too, so that text() can insert it without a new
  // allocation when the estimate held: 10 items reserve 7 + 2 + 640 = 649 bytes.
  explicit MessageText(std::size_t expectedItems) { body.reserve(beginning.size() + 2 + expectedItems * bytesPerItem); }
  void beginPart(char const* keyword) {
    // Taken before the separating space, so that endPart removes the space along with the keyword
    // when no item followed.
    partStart = body.size();
    if (parts > 0) body += ' ';
    body += '(';
    body += keyword;
    itemsStart = body.size();
  }
  // Each item starts with its space.
  std::string& items() { return body; }
  // A part without items is left out.
  void endPart() {
    if (body.size() == itemsStart) {
      body.resize(partStart);
      return;
    }
    body += ')';
    ++parts;
  }
  // The items of a create or destroy part, the last visited first.
  void addPart(char const* keyword, std::vector<Item> const& items, bool withTypeId) {
    beginPart(keyword);
    // The lists of records hold the newest first, so going backwards restores the order of events:
    // objects created as 4, 5, 6 are stored as 6, 5, 4 and written as 4, 5, 6.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      body += ' ';
      if (withTypeId) body += '(';
      scheme::text::appendInteger(item->id, body);
      if (withTypeId) {
        body += ' ';
        scheme::text::appendInteger(item->typeId, body);
        body += ')';
      }
    }
    endPart();
  }
  // The part alone when there is one (the common message: updates only,
  // which is not moved again), else (begin part ...).
  std::string text() && {
    if (parts == 0) return "(begin)";
    // Two parts (a) (b) become (begin (a) (b)): the opening goes in front, and one more bracket
    // closes it.
    if (parts > 1) {
      body.insert(0, beginning);
      body += ')';
    }
    return std::move(body);
  }

private:
  static constexpr std::string_view beginning = "(begin ";
  // About the length of an update item.
  static constexpr std::size_t bytesPerItem = 64;
  std::string body;
  std::size_t partStart = 0, itemsStart = 0;
  int parts = 0;
};

UpdateNotifier::UpdateNotifier() {
  if (theUpdateNotifier != nullptr) {
    std::cerr << "FATAL: creating more than one instance of UpdateNotifier\n";
    std::exit(1);
  }
  theUpdateNotifier = this;
}

UpdateNotifier::~UpdateNotifier() { theUpdateNotifier = nullptr; }

// A create item carries only the id and the type, so a creation records an update as well, which
// brings position, orientation and state.
void UpdateNotifier::registerCreation(int id) {
  createdObjects.push_front(id);
  registerUpdate(id);
}

// The type id is stored now, because the object may be gone when the message is made.
void UpdateNotifier::registerDestruction(int id, ObjectType const& type) {
  destroyedObjects.emplace_front(id, type.id);
}

UpdateNotifier::UpdateRecord::UpdateRecord(ObjectInstance const& o)
    : id(o.getId()),
      object(&o),
      typeId(o.getType().id),
      x(o.getPosition().x),
      y(o.getPosition().y),
      z(o.getPosition().z),
      orientation(o.getOrientation()),
      state(o.getState()),
      visible(o.isVisible()) {}

void UpdateNotifier::registerUpdate(int id) { updatedObjects.emplace_back(id); }

void UpdateNotifier::registerUpdate(ObjectInstance const& object) {
  // Changes of one object in a row overwrite a single record, which keeps the vector short; other
  // repeats are merged by sortUpdatedObjects.
  if (!updatedObjects.empty() && updatedObjects.back().object == &object)
    updatedObjects.back() = UpdateRecord(object);
  else
    updatedObjects.emplace_back(object);
}

void UpdateNotifier::sortUpdatedObjects() {
  // By id, in the order of recording within one id; of several records of
  // one id the last that holds the object is kept, else the first.
  std::stable_sort(updatedObjects.begin(), updatedObjects.end(),
                   [](UpdateRecord const& a, UpdateRecord const& b) { return a.id < b.id; });
  // Compacts in place; kept never passes first, so no unread record is overwritten. Records 5 with
  // object, 3 by id, 5 by id are sorted to 3, 5, 5; the first 5 is chosen because it holds the
  // object, and two records remain.
  std::size_t kept = 0;
  for (std::size_t first = 0; first < updatedObjects.size();) {
    std::size_t chosen = first, end = first;
    for (; end < updatedObjects.size() && updatedObjects[end].id == updatedObjects[first].id; ++end)
      if (updatedObjects[end].object != nullptr) chosen = end;
    updatedObjects[kept++] = updatedObjects[chosen];
    first = end;
  }
  // The vector only shrinks here, but resize needs a filler since UpdateRecord has no default
  // constructor.
  updatedObjects.resize(kept, UpdateRecord(0));
}

void UpdateNotifier::clear() {
  createdObjects.clear();
  destroyedObjects.clear();
  updatedObjects.clear();
}

void UpdateNotifier::makeCreatedObjects(bool fullState, MessageText& message) {
  ItemsByKind items;
  auto visit = [&](int id) {
    if (ObjectInstance* object = findObject(id)) items.add(id, object->getType().id);
  };
  if (fullState)
    for (int id : getAliveObjects()) visit(id);
  else
    for (int id : createdObjects) visit(id);
  message.addPart("create-cameras", items.cameras, true);
  message.addPart("create-lights", items.lights, true);
  message.addPart("create-objects", items.objects, true);
}

void UpdateNotifier::makeDestroyedObjects(MessageText& message) {
  ItemsByKind items;
  for (auto const& [id, typeId] : destroyedObjects) items.add(id, typeId);
  message.addPart("destroy-cameras", items.cameras, false);
  message.addPart("destroy-lights", items.lights, false);
  message.addPart("destroy-objects", items.objects, false);
}

template <typename F>
void UpdateNotifier::forEachUpdate(bool fullState, F const& f) {
  if (fullState) {
    std::set<int> const& alive = getAliveObjects();
    for (auto id = alive.rbegin(); id != alive.rend(); ++id)
      if (ObjectInstance* object = findObject(*id)) f(UpdateRecord(*object));
    return;
  }
  std::set<int> deleted;
  for (auto const& record : destroyedObjects) deleted.insert(record.first);
  // Going backwards gives descending ids only because sortUpdatedObjects has left the records in
  // ascending order, each id once.
  for (auto record = updatedObjects.rbegin(); record != updatedObjects.rend(); ++record) {
    if (deleted.count(record->id) != 0) continue;
    if (record->object != nullptr)
      f(*record);
    else if (ObjectInstance* found = findObject(record->id))
      f(UpdateRecord(*found));
  }
}

void UpdateNotifier::makeUpdatedObjects(bool fullState, MessageText& message) {
  // One sort serves both walks below, the lights' and the objects'.
  if (!fullState) sortUpdatedObjects();
  message.beginPart("update-lights");
  forEachUpdate(fullState, [&](UpdateRecord const& record) {
    if (record.typeId != ObjectType::lightObjectTypeId) return;
    // (id x y z . colour): the colour as the script stored it
    SCM const colour = scm_object_property(record.object->toSCM(), colorSymbol());
    // The colour is the tail of the list, so a colour that is a list continues the item: (1 0 0)
    // gives (id x y z 1 0 0). An unset property is #f and gives (id x y z . #f).
    SCM const item = scm_cons(scm_from_int(record.id),
                              scm_cons(scheme::makeReal(record.x),
                                       scm_cons(scheme::makeReal(record.y), scm_cons(scheme::makeReal(record.z), colour))));
    message.items() += ' ';
    message.items() += scheme::print(item);
  });
  message.endPart();
  message.beginPart("update-objects");
  forEachUpdate(fullState, [&](UpdateRecord const& record) {
    int const typeId = record.typeId;
    if (typeId == ObjectType::worldObjectTypeId || typeId == ObjectType::cameraObjectTypeId ||
        typeId == ObjectType::lightObjectTypeId)
      return;
    appendObjectItem(record.id, record.x, record.y, record.z, record.orientation, record.state, record.visible,
                     message.items());
  });
  message.endPart();
}

void UpdateNotifier::makeOtherMessages(MessageText&) {}

std::string UpdateNotifier::makeMessageToBroadcast(bool fullState) {
  // Only an estimate for the reservation. In the full state a living object can appear twice, in a
  // create part and in an update part.
  std::size_t const expectedItems =
      fullState ? 2 * getAliveObjects().size()
                : createdObjects.size() + destroyedObjects.size() + updatedObjects.size();
  MessageText message(expectedItems);
  // Creations are written before updates, so that a viewer reading in order has met an object
  // before its values arrive.
  makeCreatedObjects(fullState, message);
  makeDestroyedObjects(message);
  makeUpdatedObjects(fullState, message);
  makeOtherMessages(message);
  return std::move(message).text();
}
