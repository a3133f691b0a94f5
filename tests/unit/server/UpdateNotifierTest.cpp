// The update message built from what one cycle recorded.
#include "SimulationStep.h"
#include "UpdateNotifier.h"
#include "World.h"
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace worldtest;

namespace {

// Drives the server's simulation one cycle at a time and compares the text of the resulting update
// message with an exact expected string. One set of world, notifier and types serves every test,
// so SetUp destroys what the previous test left and runs a step to use up those records. A test
// then creates, changes or destroys objects, and step() runs a cycle and returns its message.
// message() instead asks the notifier directly, either for the records or for the full state. Ids
// carry on from test to test, so expected strings are put together from getId().
struct Universe {
  Universe() {
    world = new World(40, 20, 40);
    notifier = new UpdateNotifier;
    builtIn = new BuiltInTypes(TemplateVector<float>(40, 20, 40));
    makeObjectInstance(builtIn->world, TemplatePoint<float>(0, 0, 0), 0);
    // Type id 3 is the second number of each pair in create-objects; lights show 1 and cameras 2.
    thing = new ObjectType(typeRecord("thing", 3, TemplateVector<float>(1, 1, 1)));
  }
  World* world;
  UpdateNotifier* notifier;
  BuiltInTypes* builtIn;
  ObjectType* thing;
};

Universe& universe() {
  // Built on first use and never deleted, so no destructor runs at program exit.
  static Universe* const theUniverse = new Universe;
  return *theUniverse;
}

class UpdateNotifierTest : public ::testing::Test {
protected:
  void SetUp() override {
    universe();
    // The loop walks a copy of the set, so it stays valid even if destroy() changes the living
    // objects. Id 0, the world object, has to survive for the later tests.
    for (int id : std::set<int>(getAliveObjects()))
      if (id != 0) idToObjectInstance(id).destroy();
    // The returned message, holding the destructions just requested, is dropped on purpose;
    // without this step they would show up in the test's first expected string.
    step();
  }

  static std::string step() { return simulationStep(0, *universe().notifier); }
  static std::string message(bool fullState) { return universe().notifier->makeMessageToBroadcast(fullState); }

  static ObjectInstance& make(ObjectType& type, float x, float y, float z) {
    return makeObjectInstance(type, TemplatePoint<float>(x, y, z), 0);
  }
  static ObjectInstance& thing(float x = 10) { return make(*universe().thing, x, 0, 10); }
  static ObjectInstance& light(float x = 10) { return make(universe().builtIn->light, x, 2, 3); }
  static ObjectInstance& camera() { return make(universe().builtIn->camera, 10, 0, 10); }

  static std::string id(ObjectInstance const& o) { return std::to_string(o.getId()); }
  // Only x, state and visibility are read from the object. Height 0.0, depth 10.0 and orientation
  // 0.0 are fixed text, so this fits objects made by thing() that have since moved along x alone
  // and kept orientation 0.
  static std::string item(ObjectInstance const& o) {
    return "(" + id(o) + " " + scheme::SExpression(o.getPosition().x).print() + " 0.0 10.0 0.0 " +
           std::to_string(o.getState()) + (o.isVisible() ? " #t)" : " #f)");
  }
};

TEST_F(UpdateNotifierTest, AnIdleCycleBuildsAnEmptyBegin) {
  EXPECT_EQ(step(), "(begin)");
  EXPECT_EQ(message(true), "(begin)") << "the world object alone is never described";
}

TEST_F(UpdateNotifierTest, OnePartAloneSeveralInsideBegin) {
  ObjectInstance& o = thing();
  std::string const created = "(create-objects (" + id(o) + " 3))";
  EXPECT_EQ(step(), "(begin " + created + " (update-objects " + item(o) + "))");
  o.moveTo(TemplatePoint<float>(11, 0, 10));
  EXPECT_EQ(step(), "(update-objects " + item(o) + ")");
  o.setState(12345);
  EXPECT_EQ(step(), "(update-objects " + item(o) + ")");
  // Checks the helper itself against literal text, since an error in item() could otherwise pass
  // on both sides of a comparison.
  EXPECT_EQ(item(o), "(" + id(o) + " 11.0 0.0 10.0 0.0 12345 #t)");
}

TEST_F(UpdateNotifierTest, RealsAreWrittenAsTheInterpreterWritesThem) {
  ObjectInstance& o = thing();
  step();
  // Includes negative zero, neighbours on both sides of 1e-3, the smallest denormal float and the
  // largest finite one.
  float const values[] = {0.1f,    -0.0f,  1e-3f,        9.999e-4f, -3.25e-7f, 6.2831855f, 1234567.9f,
                          1.0e7f,  1.2e10f, 98765432.0f, 3e20f,     -1e-30f,   1e-45f,     3.4028235e38f};
  for (float value : values) {
    o.setOrientation(value);
    // Keeps x inside the 40 wide world for every value: the largest gives about 0.3 + 3.4 = 3.7,
    // while the others add too little to change 0.3.
    o.moveTo(TemplatePoint<float>(0.3f + std::fabs(value) * 1e-38f, 0, 10));
    // The expected text comes from Guile's own writer. Floats widen to double first, so 0.1f must
    // appear as 0.10000000149011612 and not as 0.1. SCM_UNDEFINED ends the argument list of
    // scm_list_n.
    SCM const written = scm_list_2(
        scm_from_utf8_symbol("update-objects"),
        scm_list_n(scm_from_int(o.getId()), scm_from_double(o.getPosition().x), scm_from_double(0.0),
                   scm_from_double(10.0), scm_from_double(value), scm_from_int(o.getState()), SCM_BOOL_T,
                   SCM_UNDEFINED));
    EXPECT_EQ(step(), scheme::printWithGuileWriter(scheme::SExpression(written))) << value;
  }
}

TEST_F(UpdateNotifierTest, SettersThatRecordAndSettersThatDoNot) {
  ObjectInstance& o = thing();
  step();
  o.setVelocity(TemplateVector<float>(0, 0, 0));
  o.setAcceleration(TemplateVector<float>(0, 0, 0));
  o.setAngularVelocity(0);
  o.setCollidability(false);
  o.setCollidability(true);
  EXPECT_EQ(step(), "(begin)");
  o.setVisibility(false);
  EXPECT_EQ(step(), "(update-objects " + item(o) + ")");
  // The orientation is already 0, so it is the call that gets recorded, not a difference in value.
  o.setOrientation(0);
  EXPECT_EQ(step(), "(update-objects " + item(o) + ")");
}

TEST_F(UpdateNotifierTest, UpdatesComeInDescendingIdOrderCreationsInCreationOrder) {
  ObjectInstance& a = thing(11);
  ObjectInstance& b = thing(12);
  ObjectInstance& c = thing(13);
  EXPECT_EQ(step(), "(begin (create-objects (" + id(a) + " 3) (" + id(b) + " 3) (" + id(c) + " 3)) (update-objects " +
                        item(c) + " " + item(b) + " " + item(a) + "))");
  // Changed in the order c, a, b, so the expected c, b, a can be neither the order of the calls
  // nor its reverse.
  for (ObjectInstance* o : {&c, &a, &b}) o->setState(2);
  EXPECT_EQ(step(), "(update-objects " + item(c) + " " + item(b) + " " + item(a) + ")");
}

TEST_F(UpdateNotifierTest, LightsCarryTheirColourAsStored) {
  ObjectInstance& l = light();
  std::string const i = id(l);
  EXPECT_EQ(step(), "(begin (create-lights (" + i + " 1)) (update-lights (" + i + " 10.0 2.0 3.0 1 1 1)))");
  // An exact 1/2, an exact 0 and an inexact 1.0 must each come back in the same form, whereas
  // position coordinates are written as reals even when whole.
  run("(set-light-color! (id->object " + i + ") 1/2 0 1.0)");
  EXPECT_EQ(step(), "(update-lights (" + i + " 10.0 2.0 3.0 1/2 0 1.0))");
  scheme::SExpression const colored = run("(make-colored-light 1 2 3 0.5 0 1)");
  std::string const j = std::to_string(colored.toClass<ObjectInstance>().getId());
  EXPECT_EQ(step(), "(begin (create-lights (" + j + " 1)) (update-lights (" + j + " 1.0 2.0 3.0 0.5 0 1)))");
}

TEST_F(UpdateNotifierTest, CamerasAreCreatedAndDestroyedButNeverUpdated) {
  ObjectInstance& c = camera();
  // A new camera yields a single part, which therefore stands without begin; a new thing or light
  // yields a creation and an update.
  EXPECT_EQ(step(), "(create-cameras (" + id(c) + " 2))");
  c.moveTo(TemplatePoint<float>(11, 0, 10));
  EXPECT_EQ(step(), "(begin)");
}

TEST_F(UpdateNotifierTest, ObjectsCreatedAndDestroyedInOneCycleAreOnlyDestroyed) {
  ObjectInstance& o = thing();
  std::string const i = id(o);
  o.destroy();
  EXPECT_EQ(step(), "(destroy-objects " + i + ")");
}

TEST_F(UpdateNotifierTest, DestroyedPartsByKindInDeletionOrder) {
  ObjectInstance& o1 = thing(11);
  ObjectInstance& o2 = thing(12);
  ObjectInstance& l = light();
  ObjectInstance& c = camera();
  step();
  // The ids are saved while the objects still exist; the references must not be used after the
  // step that deletes them.
  std::string const i1 = id(o1), i2 = id(o2), il = id(l), ic = id(c);
  // o2 is destroyed before o1, yet i1 is expected first, so the order of these calls does not set
  // the order within a part.
  for (ObjectInstance* o : {&o2, &c, &l, &o1}) o->destroy();
  EXPECT_EQ(step(), "(begin (destroy-cameras " + ic + ") (destroy-lights " + il + ") (destroy-objects " + i1 + " " +
                        i2 + "))");
}

TEST_F(UpdateNotifierTest, AllEightPartsInTheirFixedOrder) {
  ObjectInstance& oldCamera = camera();
  ObjectInstance& oldLight = light(11);
  ObjectInstance& oldThing = thing(12);
  step();
  std::string const c0 = id(oldCamera), l0 = id(oldLight), t0 = id(oldThing);
  // Changed, then deleted at the start of the step: only its destruction.
  oldThing.moveTo(TemplatePoint<float>(13, 0, 10));
  oldLight.setOrientation(1);
  for (ObjectInstance* o : {&oldThing, &oldLight, &oldCamera}) o->destroy();
  ObjectInstance& newThing = thing(14);
  ObjectInstance& newLight = light(15);
  ObjectInstance& newCamera = camera();
  std::string const c1 = id(newCamera), l1 = id(newLight), t1 = id(newThing);
  // Three creations, three destructions and two updates make the eight parts, as cameras have no
  // update part. The old thing and light were changed too but must be missing from the updates.
  EXPECT_EQ(step(), "(begin (create-cameras (" + c1 + " 2)) (create-lights (" + l1 + " 1)) (create-objects (" + t1 +
                        " 3)) (destroy-cameras " + c0 + ") (destroy-lights " + l0 + ") (destroy-objects " + t0 +
                        ") (update-lights (" + l1 + " 15.0 2.0 3.0 1 1 1)) (update-objects " + item(newThing) +
                        "))");
}

TEST_F(UpdateNotifierTest, TheFullStateDescribesEveryLivingObjectInDescendingIds) {
  ObjectInstance& l1 = light(11);
  ObjectInstance& l2 = light(12);
  ObjectInstance& o1 = thing(13);
  ObjectInstance& o2 = thing(14);
  step();
  // Creations run by descending id here, unlike in a cycle's message, where they follow creation
  // order. The step has already used up the records, so this text must come from the living
  // objects.
  std::string const expected = "(begin (create-lights (" + id(l2) + " 1) (" + id(l1) + " 1)) (create-objects (" +
                               id(o2) + " 3) (" + id(o1) + " 3)) (update-lights (" + id(l2) +
                               " 12.0 2.0 3.0 1 1 1) (" + id(l1) + " 11.0 2.0 3.0 1 1 1)) (update-objects " +
                               item(o2) + " " + item(o1) + "))";
  EXPECT_EQ(message(true), expected);
  EXPECT_EQ(message(false), "(begin)") << "the full state leaves the records alone";
}

}  // namespace
