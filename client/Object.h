// The viewer's own copy of the visible world: the object types the world
// host announced, the living objects, the size of the world box and the
// textures of its faces. Objects and types enter the tables themselves when
// built; an object leaves them when destroyed.
#pragma once

#include "HashMap.h"
#include "Lights.h"
#include "Model.h"
#include "ModelRecord.h"
#include "Scheme.h"
#include "TemplatePoint.h"
#include "TemplateVector.h"

#include <exception>
#include <set>
#include <string>

class UnknownTypeIdException : public std::exception {};
class UnknownInstanceIdException : public std::exception {};
// A new object or object type past the most that the viewer keeps.
class TooManyKeptException : public std::exception {
public:
  TooManyKeptException(int most, char const* what);
  char const* what() const noexcept override { return message.c_str(); }

private:
  std::string message;
};

class ObjectType {
public:
  // Builds its model from the record of its model archive's load (none:
  // no model). The table owns its types: a type under the id of an earlier
  // one deletes that one, with its model; the objects of that id are its
  // objects from then on.
  ObjectType(int id_, std::string name_, std::string modelFileName_, float scale_, ModelRecord const* record);
  ObjectType(ObjectType const&) = delete;
  ObjectType& operator=(ObjectType const&) = delete;
  ~ObjectType();

  // What the models of all living types weigh together (modelRecordWeight).
  static std::size_t getModelsWeight() { return modelsWeight; }

  int getId() const { return id; }
  std::string const& getName() const { return name; }
  std::string const& getModelFileName() const { return modelFileName; }
  float getScale() const { return scale; }
  Model& getModel() { return model; }
  std::size_t getModelWeight() const { return weight; }

private:
  static std::size_t modelsWeight;

  int const id;
  std::string name;
  std::string modelFileName;
  float scale;
  Model model;
  std::size_t weight;
};

class ObjectInstance {
public:
  ObjectInstance(int id_, ObjectType& type_);
  ObjectInstance(ObjectInstance const&) = delete;
  ObjectInstance& operator=(ObjectInstance const&) = delete;
  ~ObjectInstance();

  int getId() const { return id; }
  // The type of its type id: the latest announced under it.
  ObjectType& getType() const;
  Model& getModel() const { return getType().getModel(); }

  TemplatePoint<float> getPosition() const { return position; }
  void setPosition(TemplatePoint<float> const& p) { position = p; }
  void setPosition(float x, float y, float z) { position = TemplatePoint<float>(x, y, z); }
  float getOrientation() const { return orientation; }
  void setOrientation(float o) { orientation = o; }
  // A new state starts its animation from the first frame.
  ModelState getState() const { return state; }
  void setState(ModelState s);
  int getFrameIndex() const { return frameIndex; }
  void incrementFrameIndex() { ++frameIndex; }
  bool getVisibility() const { return visibility; }
  void setVisibility(bool v) { visibility = v; }
  bool getLighting() const { return lighting; }
  void setLighting(bool l) { lighting = l; }

private:
  int const typeId;
  ModelState state;
  TemplatePoint<float> position;
  float orientation;
  int frameIndex;
  bool visibility;
  bool lighting;
  int const id;
};

// Their buckets grow with what they hold, and ids spread over them.
extern HashMap<int, ObjectType*> idToObjectTypeStarMap;
extern HashMap<int, ObjectInstance*> idToObjectInstanceStarMap;
// The living ids in ascending order: the drawing order.
extern std::set<int> aliveObjectInstances;

extern Lights lights;
extern TemplateVector<float> worldSize;
extern std::string backWorldBoxTextureFileName;
extern std::string forwardWorldBoxTextureFileName;
extern std::string leftWorldBoxTextureFileName;
extern std::string rightWorldBoxTextureFileName;
extern std::string topWorldBoxTextureFileName;
extern std::string bottomWorldBoxTextureFileName;

ObjectType* idToObjectType(int id);
ObjectInstance* idToObjectInstance(int id);
TemplatePoint<float> idToPosition(int id);
std::set<int> const& getAliveObjectInstances();

// One item (id x y z orientation state visible) of update-objects: position,
// orientation, state and visibility of that object, in this order.
// UnknownInstanceIdException or SchemeException before anything changes.
void updateObjectFromItem(scheme::SExpression item);
