/*
 * Holds the tables that map ids to object types and living objects, together with the world's
 * lights, size and textures. Constructors enter objects and types into the tables, and lookups by
 * id throw when the id is unknown. An object refers to its type by id and looks it up at each use,
 * so replacing a type reaches its objects at once. Updates from the host go through
 * updateObjectFromItem().
 */
#include "Object.h"

#include "Camera.h"
#include "ClientCompileTimeParameters.h"
#include "MessageArguments.h"

HashMap<int, ObjectType*> idToObjectTypeStarMap(1000, defaultHashFunction<int>, BucketPolicy::growing);
HashMap<int, ObjectInstance*> idToObjectInstanceStarMap(1000, defaultHashFunction<int>, BucketPolicy::growing);
std::set<int> aliveObjectInstances;

Lights lights;
TemplateVector<float> worldSize;
std::string backWorldBoxTextureFileName;
std::string forwardWorldBoxTextureFileName;
std::string leftWorldBoxTextureFileName;
std::string rightWorldBoxTextureFileName;
std::string topWorldBoxTextureFileName;
std::string bottomWorldBoxTextureFileName;

namespace {

// The camera follows objects of this table.
class Initializer {
public:
  Initializer() { setObjectPositionLookUp(idToPosition); }
};

// Its constructor runs during static initialization, so the camera has its position lookup before
// main() starts.
Initializer theInitializer;

}  // namespace

TooManyKeptException::TooManyKeptException(int most, char const* what)
    : message("the viewer keeps at most " + std::to_string(most) + " " + what) {}

std::size_t ObjectType::modelsWeight = 0;

// The table later deletes the type, so it must be created with new. Without a record the weight is
// 0 and the model stays unbuilt.
ObjectType::ObjectType(int id_, std::string name_, std::string modelFileName_, float scale_,
                       ModelRecord const* record)
    : id(id_), name(std::move(name_)), modelFileName(std::move(modelFileName_)), scale(scale_),
      weight(record != nullptr ? modelRecordWeight(*record) : 0) {
  if (record != nullptr) {
    model.build(*record);
    model.setScale(scale);
  }
  // Counted only after the build, so a build that throws leaves the total alone. Replacing a type
  // of weight 300 by one of 500 moves the total from 300 to 800, and the delete below brings it to
  // 500.
  modelsWeight += weight;
  if (idToObjectTypeStarMap.isDefinedOn(id)) delete idToObjectTypeStarMap[id];
  idToObjectTypeStarMap[id] = this;
}

// Leaves the table entry alone, because the constructor that deletes a type overwrites that entry
// right after.
ObjectType::~ObjectType() { modelsWeight -= weight; }

ObjectInstance::ObjectInstance(int id_, ObjectType& type_)
    : typeId(type_.getId()),
      state(standState),
      position(0, 0, 0),
      orientation(0),
      frameIndex(0),
      visibility(true),
      lighting(false),
      id(id_) {
  idToObjectInstanceStarMap[id] = this;
  aliveObjectInstances.insert(id);
}

ObjectInstance::~ObjectInstance() {
  idToObjectInstanceStarMap.remove(id);
  aliveObjectInstances.erase(id);
}

ObjectType& ObjectInstance::getType() const { return *idToObjectTypeStarMap[typeId]; }

void ObjectInstance::setState(ModelState s) {
  // The host may repeat the current state with each update; the animation then runs on instead of
  // jumping back to its first frame.
  if (s != state) frameIndex = 0;
  state = s;
}

ObjectType* idToObjectType(int id) {
  if (!idToObjectTypeStarMap.isDefinedOn(id)) throw UnknownTypeIdException();
  return idToObjectTypeStarMap[id];
}

ObjectInstance* idToObjectInstance(int id) {
  if (!idToObjectInstanceStarMap.isDefinedOn(id)) throw UnknownInstanceIdException();
  return idToObjectInstanceStarMap[id];
}

TemplatePoint<float> idToPosition(int id) { return idToObjectInstance(id)->getPosition(); }

std::set<int> const& getAliveObjectInstances() { return aliveObjectInstances; }

void updateObjectFromItem(scheme::SExpression item) {
  ObjectInstance* object = idToObjectInstance(messages::intArgument(item, 0));
  float const x = messages::realArgument(item, 1);
  float const y = messages::realArgument(item, 2);
  float const z = messages::realArgument(item, 3);
  float const orientation = messages::angleArgument(item, 4);
  int const state = messages::intArgument(item, 5);
  bool const visible = messages::argument(item, 6).toBool();
  // The setters start only when the whole item has been converted; otherwise an item with a bad
  // state would still have moved the object.
  object->setPosition(x, y, z);
  object->setOrientation(orientation);
  object->setState(static_cast<ModelState>(state));
  object->setVisibility(visible);
}
