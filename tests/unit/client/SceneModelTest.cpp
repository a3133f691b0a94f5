// The viewer's scene model: types and objects enter and leave the tables,
// state changes reset the animation, and update-objects items apply whole
// or not at all.
#include "Client.h"
#include "ModelRecord.h"
#include "Object.h"

#include <gtest/gtest.h>

namespace {

class SceneModelTest : public ::testing::Test {
protected:
  // The tables are global, so objects left over would be seen by the next test. Deleting an object
  // takes its id out of the set, which is why the loop asks for begin() afresh each time and comes
  // to an end.
  void TearDown() override {
    while (!aliveObjectInstances.empty()) delete idToObjectInstance(*aliveObjectInstances.begin());
  }
};

TEST_F(SceneModelTest, TypesAndObjectsAreFoundByIdWhileTheyLive) {
  // The constructor itself enters the type in the table under its id, so the bare new is enough to
  // make it findable.
  ObjectType* type = new ObjectType(3, "box", "", 1.0f, nullptr);
  EXPECT_EQ(idToObjectType(3), type);
  EXPECT_THROW(idToObjectType(4), UnknownTypeIdException);
  ObjectInstance* nine = new ObjectInstance(9, *type);
  ObjectInstance* five = new ObjectInstance(5, *type);
  EXPECT_EQ(idToObjectInstance(9), nine);
  // The set runs in ascending order of id, not in order of creation: 9 was made first but comes
  // second.
  EXPECT_EQ(std::vector<int>(aliveObjectInstances.begin(), aliveObjectInstances.end()), (std::vector<int>{5, 9}));
  delete nine;
  EXPECT_THROW(idToObjectInstance(9), UnknownInstanceIdException);
  EXPECT_THROW(idToPosition(9), UnknownInstanceIdException);
  EXPECT_EQ(aliveObjectInstances.count(9), 0u);
  EXPECT_EQ(idToObjectInstance(5), five);
}

TEST_F(SceneModelTest, ANewObjectStandsAtTheOriginVisibleAndNotHighlighted) {
  ObjectInstance* o = new ObjectInstance(1, *new ObjectType(7, "thing", "", 1.0f, nullptr));
  EXPECT_EQ(o->getState(), standState);
  EXPECT_EQ(o->getFrameIndex(), 0);
  EXPECT_TRUE(o->getVisibility());
  EXPECT_FALSE(o->getLighting());
  EXPECT_EQ(o->getOrientation(), 0.0f);
  EXPECT_EQ(idToPosition(1).x, 0.0f);
}

TEST_F(SceneModelTest, OnlyANewStateRestartsTheAnimation) {
  ObjectInstance* o = new ObjectInstance(1, *new ObjectType(7, "thing", "", 1.0f, nullptr));
  o->incrementFrameIndex();
  o->incrementFrameIndex();
  // Setting the state the object already has must keep the frame index at 2; an update that
  // repeats the state would otherwise hold the animation at its start.
  o->setState(standState);
  EXPECT_EQ(o->getFrameIndex(), 2);
  o->setState(runState);
  EXPECT_EQ(o->getFrameIndex(), 0);
}

TEST_F(SceneModelTest, ATypeAnnouncedAgainTakesOverTheObjectsOfTheOldOne) {
  ObjectInstance* o = new ObjectInstance(1, *new ObjectType(8, "old", "", 1.0f, nullptr));
  ObjectInstance* other = new ObjectInstance(2, *new ObjectType(9, "other", "", 1.0f, nullptr));
  // Constructing a second type with id 8 replaces the table entry and moves the old type's objects
  // over to the new one, so object 1 is not left referring to the replaced type. Object 2, of type
  // 9, is untouched.
  ObjectType* newer = new ObjectType(8, "new", "", 1.0f, nullptr);
  EXPECT_EQ(idToObjectType(8), newer);
  EXPECT_EQ(&o->getType(), newer);
  EXPECT_EQ(other->getType().getName(), "other");
}

// One archive named by many types is built for each of them: what the
// models keep together is weighed and bounded.
TEST_F(SceneModelTest, TheModelsKeptAreWeighedAndAReplacedTypeGivesItsWeightBack) {
  ModelRecord record;
  record.sizesOnly = true;
  RecordedFrame frame;
  frame.triangleRecords.resize(1000);
  record.frames.push_back(frame);
  std::size_t const weight = modelRecordWeight(record);
  EXPECT_GE(weight, 1000 * sizeof(TrianglesFrameTriangle));
  // The total is shared by all types made so far, including those of other tests, so the checks
  // are relative to this starting value.
  std::size_t const before = ObjectType::getModelsWeight();
  new ObjectType(20, "a", "a.ar", 1.0f, &record);
  EXPECT_EQ(ObjectType::getModelsWeight(), before + weight);
  std::size_t const most = before + 2 * weight;
  // With one model kept, the total is before + weight, which leaves room for exactly one more
  // weight under the limit; one byte more is refused.
  EXPECT_TRUE(Client::hasRoomForModel(21, weight, most));
  EXPECT_FALSE(Client::hasRoomForModel(21, weight + 1, most));
  // Id 20 gives back its own weight first, so before + 2 * weight just reaches the limit, although
  // the total already counts one weight.
  EXPECT_TRUE(Client::hasRoomForModel(20, 2 * weight, most)) << "it takes the room of the one it replaces";
  new ObjectType(20, "a", "a.ar", 1.0f, &record);
  EXPECT_EQ(ObjectType::getModelsWeight(), before + weight);
  // A type without a model record weighs nothing, so the replacement brings the total back to
  // where it began.
  new ObjectType(20, "a", "", 1.0f, nullptr);
  EXPECT_EQ(ObjectType::getModelsWeight(), before);
}

TEST_F(SceneModelTest, AnUpdateItemAppliesWholeOrNotAtAll) {
  ObjectInstance* o = new ObjectInstance(5, *new ObjectType(3, "box", "", 1.0f, nullptr));
  // An item is the id, x, y, z, the orientation, the number of the state and the visibility; state
  // 2 is runState.
  updateObjectFromItem(scheme::SExpression("(5 1.0 2.0 3.0 0.5 2 #f)"));
  EXPECT_EQ(o->getPosition().x, 1.0f);
  EXPECT_EQ(o->getPosition().y, 2.0f);
  EXPECT_EQ(o->getPosition().z, 3.0f);
  EXPECT_EQ(o->getOrientation(), 0.5f);
  EXPECT_EQ(o->getState(), runState);
  EXPECT_FALSE(o->getVisibility());
  // The items are too short, have a symbol in place of the state, or lack the visibility. Each
  // carries 9 as its x, so an x still at 1 shows that the position is not written before the whole
  // item has been read.
  for (char const* broken : {"(5 9.0 9.0)", "(5 9.0 9.0 9.0 9.0 x #t)", "(5 9 9 9 9 1)"}) {
    EXPECT_THROW(updateObjectFromItem(scheme::SExpression(broken)), scheme::SchemeException) << broken;
    EXPECT_EQ(o->getPosition().x, 1.0f) << broken;
  }
  // This item is well formed, so the failure comes from the id alone and has its own exception
  // type.
  EXPECT_THROW(updateObjectFromItem(scheme::SExpression("(99 0 0 0 0 1 #t)")), UnknownInstanceIdException);
}

}  // namespace
