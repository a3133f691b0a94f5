#include "UpdateNotifier.h"

#include "Object.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <set>

UpdateNotifier* theUpdateNotifier = nullptr;

namespace {

// The keywords of the parts, made once and kept from the collector.
struct Keywords {
  scheme::ProtectedSExpression createCameras{scheme::makeSymbol("create-cameras")};
  scheme::ProtectedSExpression createLights{scheme::makeSymbol("create-lights")};
  scheme::ProtectedSExpression createObjects{scheme::makeSymbol("create-objects")};
  scheme::ProtectedSExpression destroyCameras{scheme::makeSymbol("destroy-cameras")};
  scheme::ProtectedSExpression destroyLights{scheme::makeSymbol("destroy-lights")};
  scheme::ProtectedSExpression destroyObjects{scheme::makeSymbol("destroy-objects")};
  scheme::ProtectedSExpression updateLights{scheme::makeSymbol("update-lights")};
  scheme::ProtectedSExpression updateObjects{scheme::makeSymbol("update-objects")};
  scheme::ProtectedSExpression begin{scheme::makeSymbol("begin")};
  scheme::ProtectedSExpression color{scheme::makeSymbol("color")};
};

Keywords const& keywords() {
  static Keywords const theKeywords;
  return theKeywords;
}

// Puts (keyword . items) in front of parts when items is not empty.
scheme::SExpression addPart(scheme::SExpression keyword, scheme::SExpression items, scheme::SExpression parts) {
  if (scheme::null(items)) return parts;
  return scheme::cons(scheme::cons(keyword, items), parts);
}

ObjectInstance* findObject(int id) {
  try {
    return &idToObjectInstance(id);
  } catch (UnknownIdException const&) {
    return nullptr;
  }
}

// Items of a create or destroy part, sorted by the kind of their object;
// the world object is never announced.
struct ItemsByKind {
  scheme::SExpression cameras = scheme::eol, lights = scheme::eol, objects = scheme::eol;

  void add(int typeId, scheme::SExpression const& item) {
    if (typeId == ObjectType::worldObjectTypeId)
      return;
    else if (typeId == ObjectType::lightObjectTypeId)
      lights = scheme::cons(item, lights);
    else if (typeId == ObjectType::cameraObjectTypeId)
      cameras = scheme::cons(item, cameras);
    else
      objects = scheme::cons(item, objects);
  }
};

}  // namespace

UpdateNotifier::UpdateNotifier() {
  if (theUpdateNotifier != nullptr) {
    std::cerr << "FATAL: creating more than one instance of UpdateNotifier\n";
    std::exit(1);
  }
  theUpdateNotifier = this;
}

UpdateNotifier::~UpdateNotifier() { theUpdateNotifier = nullptr; }

void UpdateNotifier::registerCreation(int id) {
  createdObjects.push_front(id);
  registerUpdate(id);
}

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
  std::size_t kept = 0;
  for (std::size_t first = 0; first < updatedObjects.size();) {
    std::size_t chosen = first, end = first;
    for (; end < updatedObjects.size() && updatedObjects[end].id == updatedObjects[first].id; ++end)
      if (updatedObjects[end].object != nullptr) chosen = end;
    updatedObjects[kept++] = updatedObjects[chosen];
    first = end;
  }
  updatedObjects.resize(kept, UpdateRecord(0));
}

void UpdateNotifier::clear() {
  createdObjects.clear();
  destroyedObjects.clear();
  updatedObjects.clear();
}

scheme::SExpression UpdateNotifier::makeCreatedObjects(bool fullState) {
  ItemsByKind items;
  auto visit = [&](int id) {
    ObjectInstance* object = findObject(id);
    if (object == nullptr) return;
    int const typeId = object->getType().id;
    items.add(typeId, scheme::list(scheme::SExpression(id), scheme::SExpression(typeId)));
  };
  if (fullState)
    for (int id : getAliveObjects()) visit(id);
  else
    for (int id : createdObjects) visit(id);
  Keywords const& k = keywords();
  scheme::SExpression parts = addPart(k.createObjects, items.objects, scheme::eol);
  parts = addPart(k.createLights, items.lights, parts);
  return addPart(k.createCameras, items.cameras, parts);
}

scheme::SExpression UpdateNotifier::makeDestroyedObjects() {
  ItemsByKind items;
  for (auto const& [id, typeId] : destroyedObjects) items.add(typeId, scheme::SExpression(id));
  Keywords const& k = keywords();
  scheme::SExpression parts = addPart(k.destroyObjects, items.objects, scheme::eol);
  parts = addPart(k.destroyLights, items.lights, parts);
  return addPart(k.destroyCameras, items.cameras, parts);
}

void UpdateNotifier::describe(UpdateRecord const& record, scheme::SExpression& lights,
                              scheme::SExpression& objects) const {
  int const typeId = record.typeId;
  if (typeId == ObjectType::worldObjectTypeId || typeId == ObjectType::cameraObjectTypeId) return;
  SCM const x = scheme::makeReal(record.x), y = scheme::makeReal(record.y), z = scheme::makeReal(record.z);
  SCM const id = scm_from_int(record.id);
  if (typeId == ObjectType::lightObjectTypeId) {
    // (id x y z . colour): the colour as the script stored it
    SCM const colour = scm_object_property(record.object->toSCM(), keywords().color);
    lights = scm_cons(scm_cons(id, scm_cons(x, scm_cons(y, scm_cons(z, colour)))), lights);
  } else {
    SCM const item = scm_cons(
        id, scm_cons(x, scm_cons(y, scm_cons(z, scm_list_3(scheme::makeReal(record.orientation),
                                                           scm_from_int(record.state), scm_from_bool(record.visible))))));
    objects = scm_cons(item, objects);
  }
}

scheme::SExpression UpdateNotifier::makeUpdatedObjects(bool fullState) {
  scheme::SExpression lights = scheme::eol, objects = scheme::eol;
  if (fullState) {
    for (int id : getAliveObjects())
      if (ObjectInstance* object = findObject(id)) describe(UpdateRecord(*object), lights, objects);
  } else {
    sortUpdatedObjects();
    std::set<int> deleted;
    for (auto const& record : destroyedObjects) deleted.insert(record.first);
    for (UpdateRecord const& record : updatedObjects) {
      if (deleted.count(record.id) != 0) continue;
      if (record.object != nullptr) {
        describe(record, lights, objects);
      } else if (ObjectInstance* found = findObject(record.id)) {
        describe(UpdateRecord(*found), lights, objects);
      }
    }
  }
  Keywords const& k = keywords();
  scheme::SExpression parts = addPart(k.updateObjects, objects, scheme::eol);
  return addPart(k.updateLights, lights, parts);
}

scheme::SExpression UpdateNotifier::makeOtherMessages() { return scheme::eol; }

scheme::SExpression UpdateNotifier::makeMessageToBroadcast(bool fullState) {
  scheme::SExpression const parts = scheme::append(
      makeCreatedObjects(fullState),
      scheme::append(makeDestroyedObjects(), scheme::append(makeUpdatedObjects(fullState), makeOtherMessages())));
  if (!scheme::null(parts) && scheme::null(scheme::cdr(parts))) return scheme::car(parts);
  return scheme::cons(keywords().begin, parts);
}
