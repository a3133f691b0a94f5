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

void UpdateNotifier::registerUpdate(int id) { updatedObjects.emplace_back(id, nullptr); }

void UpdateNotifier::registerUpdate(ObjectInstance const& object) {
  int const id = object.getId();
  if (updatedObjects.empty() || updatedObjects.back().first != id) updatedObjects.emplace_back(id, &object);
}

void UpdateNotifier::sortUpdatedObjects() {
  // By id; of several records of one id, one that holds the object first.
  std::sort(updatedObjects.begin(), updatedObjects.end(), [](auto const& a, auto const& b) {
    return a.first != b.first ? a.first < b.first : a.second != nullptr && b.second == nullptr;
  });
  updatedObjects.erase(std::unique(updatedObjects.begin(), updatedObjects.end(),
                                   [](auto const& a, auto const& b) { return a.first == b.first; }),
                       updatedObjects.end());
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

scheme::SExpression UpdateNotifier::makeUpdatedObjects(bool fullState) {
  Keywords const& k = keywords();
  scheme::SExpression lights = scheme::eol, objects = scheme::eol;
  auto describe = [&](ObjectInstance const& object) {
    int const id = object.getId();
    int const typeId = object.getType().id;
    if (typeId == ObjectType::worldObjectTypeId || typeId == ObjectType::cameraObjectTypeId) return;
    TemplatePoint<float> const p = object.getPosition();
    if (typeId == ObjectType::lightObjectTypeId) {
      // (id x y z . colour): the colour as the script stored it
      SCM const colour = scm_object_property(object.toSCM(), k.color);
      scheme::SExpression const item = scheme::cons(
          scheme::SExpression(id),
          scheme::cons(scheme::SExpression(p.x),
                       scheme::cons(scheme::SExpression(p.y), scheme::cons(scheme::SExpression(p.z), colour))));
      lights = scheme::cons(item, lights);
    } else {
      scheme::SExpression const item = scheme::list(
          scheme::SExpression(id), scheme::SExpression(p.x), scheme::SExpression(p.y), scheme::SExpression(p.z),
          scheme::SExpression(object.getOrientation()), scheme::SExpression(object.getState()),
          scheme::SExpression(object.isVisible()));
      objects = scheme::cons(item, objects);
    }
  };
  if (fullState) {
    for (int id : getAliveObjects())
      if (ObjectInstance* object = findObject(id)) describe(*object);
  } else {
    sortUpdatedObjects();
    std::set<int> deleted;
    for (auto const& record : destroyedObjects) deleted.insert(record.first);
    for (auto const& [id, object] : updatedObjects) {
      if (deleted.count(id) != 0) continue;
      ObjectInstance const* found = object != nullptr ? object : findObject(id);
      if (found != nullptr) describe(*found);
    }
  }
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
