// Objects and the simulation step, driven through the real interpreter.
#include "Agenda.h"
#include "SimulationStep.h"
#include "UpdateNotifier.h"
#include "World.h"
#include "Zone.h"
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace worldtest;

namespace {

// Every slot of the probe types writes (id name argument ...) into `events`.
char const loggingCode[] =
    "(begin"
    " (define events '())"
    " (define (log! o name . arguments)"
    "   (set! events (cons (cons* (object->id o) name arguments) events))))";

// The positions matter: Universe replaces entry 2 (ring) and entry 3 (collide) by index to build
// its failing type. The ring slot accepts arguments but does not log them.
std::vector<std::pair<std::string, std::string>> const probeSlots = {
    {"start", "(lambda (o) (log! o 'start))"},
    {"die", "(lambda (o) (log! o 'die))"},
    {"ring", "(lambda (o . arguments) (log! o 'ring))"},
    {"collide", "(lambda (o other velocity) (log! o 'collide (object->id other) velocity))"},
    {"doom", "(lambda (o) (destroy-object! o))"},
};

// A 40 x 20 x 40 world (10 x 10 zones) with the built-in types, the world
// object and three probe types; one per process, as in the world host.
struct Universe {
  // The logging code runs first because the slots call log! as soon as an object starts. The world
  // object is the first instance made and so gets id 0, on which the tests rely.
  Universe() {
    run(loggingCode);
    world = new World(40, 20, 40);
    notifier = new UpdateNotifier;
    builtIn = new BuiltInTypes(TemplateVector<float>(40, 20, 40), probeSlots);
    worldObject = &makeObjectInstance(builtIn->world, TemplatePoint<float>(0, 0, 0), 0);
    box = new ObjectType(typeRecord("box", 3, TemplateVector<float>(1, 1, 1), probeSlots));
    slab = new ObjectType(typeRecord("slab", 4, TemplateVector<float>(10, 1, 10), probeSlots));
    // A copy in which collide and ring raise an error without logging, so a touchy object leaves
    // no entry in events for these two, while its start and die still log.
    auto faulty = probeSlots;
    faulty[3].second = "(lambda (o other velocity) (error \"no way\"))";
    faulty[2].second = "(lambda (o . arguments) (error \"no ring\"))";
    touchy = new ObjectType(typeRecord("touchy", 5, TemplateVector<float>(1, 1, 1), faulty));
  }
  World* world;
  UpdateNotifier* notifier;
  BuiltInTypes* builtIn;
  ObjectInstance* worldObject;
  ObjectType* box;
  ObjectType* slab;
  ObjectType* touchy;
};

// Built on the first call and held by a pointer that is never deleted, so the types and the world
// stay valid until the process ends and no destructor runs at exit.
Universe& universe() {
  static Universe* const theUniverse = new Universe;
  return *theUniverse;
}

// The tests share one universe, so what one changes in a type or in the agenda stays for the next.
// The usual course is to make objects, run step(0) and takeEvents() to clear the traces of making
// them, then act and compare the new events.
class ObjectTest : public ::testing::Test {
protected:
  // Runs over a copy of the ids. Id 0 is skipped because the world object throws when it is
  // destroyed.
  void SetUp() override {
    universe();
    // Leave every test an empty world but for the world object.
    for (int id : std::set<int>(getAliveObjects()))
      if (id != 0) idToObjectInstance(id).destroy();
    // Destroying does not delete at once; this step does. The events dropped afterwards include
    // the die entries of the old objects.
    step(0);
    takeEvents();
  }

  // With dt 0 nothing travels, but due agenda events, waiting collisions and deletions are still
  // handled. The answer is the record of changes, "(begin)" when there are none.
  static std::string step(float dt) { return simulationStep(dt, *universe().notifier); }

  // Runs a step and answers what it wrote on standard error.
  static std::string stepCapturingErrors(float dt) {
    testing::internal::CaptureStderr();
    step(dt);
    return testing::internal::GetCapturedStderr();
  }

  // The events logged since the last call, oldest first.
  static std::string takeEvents() {
    // log! puts the newest event in front, hence the reverse. Without events the text is "()".
    std::string const text = printed("(reverse events)");
    run("(set! events '())");
    return text;
  }

  // The position is the centre of the base: a box of size 1 at (20, 0, 20) covers x and z from
  // 19.5 to 20.5 and y from 0 to 1. The overlaps in the tests below follow from this.
  static ObjectInstance& make(ObjectType& type, float x, float y, float z) {
    return makeObjectInstance(type, TemplatePoint<float>(x, y, z), 0);
  }

  static std::string id(ObjectInstance const& o) { return std::to_string(o.getId()); }
};

TEST_F(ObjectTest, WorldObjectIsFirstInvisibleCollidableAndSpansTheWorld) {
  ObjectInstance& w = idToObjectInstance(0);
  EXPECT_EQ(&w, universe().worldObject);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.isCollidable());
  EXPECT_TRUE(w.isIn(universe().world->getZones().positionToZone(TemplatePoint<float>(0, 0, 0))));
  // The size 40 x 20 x 40 is laid around (0, 0, 0), half to each side in x and z but wholly
  // upwards in y.
  Parallelepiped const box = w.getBoundingBox();
  EXPECT_EQ(box, Parallelepiped(-20, 0, -20, 20, 20, 20));
}

TEST_F(ObjectTest, ObjectsLeavingAZoneInAnyOrderLeaveTheOthersInIt) {
  // A zone is 4 wide, so 21 / 4 gives zone (5, 5), which runs from 20 to 24 in x and z and holds
  // all four objects made below.
  Zone const& zone = universe().world->getZones().positionToZone(TemplatePoint<float>(21, 0, 21));
  std::vector<ObjectInstance*> objects;
  for (float const x : {20.5f, 21.5f, 22.5f, 23.5f}) objects.push_back(&make(*universe().box, x, 0, 20.5f));
  auto inZone = [&] {
    std::string text;
    for (ObjectInstance* o : objects) text += o->isIn(zone) ? '1' : '0';
    return text;
  };
  EXPECT_EQ(inZone(), "1111");
  // 30.5 / 4 gives zone (7, 7), so the object leaves this zone by moving. The others leave by
  // losing collidability and by being deleted.
  objects[0]->moveTo(TemplatePoint<float>(30.5f, 0, 30.5f));
  EXPECT_EQ(inZone(), "0111");
  objects[2]->setCollidability(false);
  EXPECT_EQ(inZone(), "0101");
  objects[3]->destroy();
  step(0);
  // The last pointer is dangling once the step has deleted its object, and inZone would follow it.
  objects.pop_back();
  EXPECT_EQ(inZone(), "010");
  EXPECT_EQ(zone.getObjectsNo(), 1u);
  // Regaining collidability enters the object in the zone of its position again.
  objects[2]->setCollidability(true);
  EXPECT_EQ(inZone(), "011");
  EXPECT_EQ(zone.getObjectsNo(), 2u);
}

TEST_F(ObjectTest, IdsAreNeverReused) {
  ObjectInstance& first = make(*universe().box, 10, 0, 10);
  int const firstId = first.getId();
  first.destroy();
  step(0);
  EXPECT_THROW(idToObjectInstance(firstId), UnknownIdException);
  ObjectInstance& second = make(*universe().box, 10, 0, 10);
  // Exactly the next number, since no other object is made in between.
  EXPECT_EQ(second.getId(), firstId + 1);
}

TEST_F(ObjectTest, ADestroyedObjectLivesUntilTheNextStep) {
  ObjectInstance& o = make(*universe().box, 10, 0, 10);
  // Keeps a Scheme handle, so that the test can watch it both before and after the C++ object is
  // deleted.
  run("(define doomed (id->object " + id(o) + "))");
  run("(destroy-object! doomed)");
  struct Case {
    char const* code;
    char const* answer;
  };
  // Until the step the two existence tests already answer no, while the handle still works, the id
  // still leads to the same object and the object is still listed as alive.
  for (Case const& c : {Case{"(does-object-exist? (object->id doomed))", "#f"},
                        Case{"(id-used? (object->id doomed))", "#f"},
                        Case{"(object? doomed)", "#t"},
                        Case{"(eq? doomed (id->object (object->id doomed)))", "#t"},
                        Case{"(if (memq doomed (alive-objects)) #t #f)", "#t"}})
    EXPECT_EQ(printed(c.code), c.answer) << c.code;
  step(0);
  // The handle outlives the C++ object, and using it now raises this key. Looking up the id fails
  // with another.
  EXPECT_EQ(errorOf("(object? doomed)")->key, "destroyed-from-c++");
  EXPECT_EQ(errorOf("(id->object " + id(o) + ")")->key, "unknown-id");
}

TEST_F(ObjectTest, DestroyedTwiceDiesTwiceAndIsDeletedOnce) {
  ObjectInstance& o = make(*universe().box, 10, 0, 10);
  step(0);
  takeEvents();
  std::string const i = id(o);
  o.destroy();
  o.destroy();
  // The die slot runs inside each call of destroy, without waiting for a step.
  EXPECT_EQ(takeEvents(), "((" + i + " die) (" + i + " die))");
  // The id is recorded for deletion once, although destroy was called twice.
  EXPECT_EQ(step(0), "(destroy-objects " + i + ")");
}

TEST_F(ObjectTest, TheWorldObjectRefusesToBeDestroyed) {
  EXPECT_THROW(idToObjectInstance(0).destroy(), WorldObjectDestructionException);
  auto const error = errorOf("(destroy-object! (id->object 0))");
  ASSERT_TRUE(error);
  // The C++ exception reaches Scheme code as an ordinary error with this key.
  EXPECT_EQ(error->key, "misc-error");
  step(0);
  EXPECT_TRUE(doesObjectExist(0));
  // No die entry: the refusal comes before the slot is run.
  EXPECT_EQ(takeEvents(), "()");
}

TEST_F(ObjectTest, AccelerationThenRotationThenMotionInOneStep) {
  ObjectInstance& o = make(*universe().box, 10, 0, 10);
  // In the first step the velocity becomes 2 * 0.5 = 1 and then x becomes 10 + 1 * 0.5 = 10.5.
  // Moving before accelerating would leave x at 10. The second step reaches velocity 2 and x 11.5.
  o.setAcceleration(TemplateVector<float>(2, 0, 0));
  o.setAngularVelocity(2);
  step(0.5f);
  // The velocity (1, 0, 0) reached in this step already moves the object.
  EXPECT_FLOAT_EQ(o.getVelocity().dx, 1);
  EXPECT_FLOAT_EQ(o.getPosition().x, 10.5f);
  EXPECT_FLOAT_EQ(o.getOrientation(), 1);
  step(0.5f);
  EXPECT_FLOAT_EQ(o.getVelocity().dx, 2);
  EXPECT_FLOAT_EQ(o.getPosition().x, 11.5f);
}

TEST_F(ObjectTest, AVelocitySetBackToZeroInTheSameCycleMovesNothing) {
  ObjectInstance& o = make(*universe().box, 10, 0, 10);
  o.setVelocity(TemplateVector<float>(1, 0, 0));
  o.setVelocity(TemplateVector<float>(0, 0, 0));
  // Clears the record of the newly made object, so that the answer of the next step shows movement
  // alone.
  step(0);
  EXPECT_EQ(step(1), "(begin)");
  EXPECT_FLOAT_EQ(o.getPosition().x, 10);
}

TEST_F(ObjectTest, TheWorldBoxRefusesAMoveAndTheObjectCollidesWithTheWorldObject) {
  // The box reaches z 40, exactly the edge of the world, so any move further along z is refused.
  ObjectInstance& o = make(*universe().box, 30, 0, 39.5f);
  step(0);
  takeEvents();
  o.setVelocity(TemplateVector<float>(0, 0, 2));
  // The second turn shows that the velocity survives the refusal: the move to 41.5 is tried again
  // and reported again.
  for (int cycle = 0; cycle < 2; ++cycle) {
    EXPECT_EQ(step(1), "(begin)") << "nothing moved, nothing is recorded";
    EXPECT_FLOAT_EQ(o.getPosition().z, 39.5f);
    // Each side receives the velocity of the other: the world object gets (0 0 2), the moving
    // object the zero velocity of the world object. Id 0 is the lower one and so comes first.
    EXPECT_EQ(takeEvents(), "((0 collide " + id(o) + " (0.0 0.0 2.0)) (" + id(o) + " collide 0 (0.0 0.0 0.0)))");
  }
}

TEST_F(ObjectTest, ANonCollidableObjectMovesOutOfTheBox) {
  ObjectInstance& o = make(*universe().box, 30, 0, 39.5f);
  takeEvents();
  o.setCollidability(false);
  // z 45 lies beyond the edge at 40, which is allowed as long as the object is not collidable.
  o.moveTo(TemplatePoint<float>(30, 0, 45));
  EXPECT_FLOAT_EQ(o.getPosition().z, 45);
  EXPECT_THROW(o.setCollidability(true), PositionOutOfWorldException);
  // The refused change leaves the flag as it was, so the object does not end up collidable outside
  // the world.
  EXPECT_FALSE(o.isCollidable());
  step(0);
  EXPECT_EQ(takeEvents(), "()");
}

TEST_F(ObjectTest, CollidingPairGetsOneEventEachLowerIdFirstWithVelocitiesFromBefore) {
  // Made first, so it has the lower id and reacts first.
  ObjectInstance& resting = make(*universe().box, 20, 0, 20);
  ObjectInstance& mover = make(*universe().box, 18, 0, 20);
  // Each answers a collision by changing its own velocity: the second event
  // must still carry the first object's velocity from before.
  universe().box->addSlot("collide", run("(lambda (o other velocity) (log! o 'collide (object->id other) velocity)"
                                         " (set-object-velocity! o 5 0 0))"));
  step(0);
  takeEvents();
  // Moves the box from 18 to 19.5, where it covers x 19 to 20 and overlaps the resting one, which
  // starts at 19.5.
  mover.setVelocity(TemplateVector<float>(1.5f, 0, 0));
  step(1);
  EXPECT_EQ(takeEvents(), "((" + id(resting) + " collide " + id(mover) + " (1.5 0.0 0.0)) (" + id(mover) +
                              " collide " + id(resting) + " (0.0 0.0 0.0)))");
  // Shows that the reaction did run before the second event was delivered with the old velocity of
  // zero.
  EXPECT_FLOAT_EQ(resting.getVelocity().dx, 5);
  // The type is shared by later tests, whose boxes would otherwise start to move whenever they
  // collide.
  universe().box->addSlot("collide", run("(lambda (o other velocity) (log! o 'collide (object->id other) velocity))"));
}

TEST_F(ObjectTest, AFailingCollisionReactionAbandonsOnlyItsOwnEvent) {
  ObjectInstance& resting = make(*universe().box, 20, 0, 20);
  ObjectInstance& mover = make(*universe().touchy, 18, 0, 20);
  step(0);
  takeEvents();
  mover.setVelocity(TemplateVector<float>(1.5f, 0, 0));
  std::string const errors = stepCapturingErrors(1);
  // The lower id had already reacted. The entry of the touchy object is absent because its slot
  // fails without logging.
  EXPECT_EQ(takeEvents(), "((" + id(resting) + " collide " + id(mover) + " (1.5 0.0 0.0)))");
  EXPECT_NE(errors.find("no way"), std::string::npos) << errors;
}

TEST_F(ObjectTest, AfterAFailingCollisionReactionTheLaterPairsOfTheStepFollowInOrder) {
  // Three pairs far apart, each with its higher id moving onto the lower;
  // the second pair's higher object fails to react.
  struct Pair {
    ObjectInstance* resting;
    ObjectInstance* mover;
  };
  std::vector<Pair> pairs;
  // The pairs are 10 apart, so a mover meets its own partner and no other. The middle mover is the
  // touchy one, with one pair before it and one after.
  for (float const x : {10.0f, 20.0f, 30.0f}) {
    ObjectInstance& resting = make(*universe().box, x, 0, 20);
    ObjectInstance& mover = make(x == 20.0f ? *universe().touchy : *universe().box, x - 2, 0, 20);
    pairs.push_back({&resting, &mover});
  }
  step(0);
  takeEvents();
  for (Pair const& pair : pairs) pair.mover->setVelocity(TemplateVector<float>(1.5f, 0, 0));
  std::string const errors = stepCapturingErrors(1);
  std::string expected;
  for (Pair const& pair : pairs) {
    expected += "(" + id(*pair.resting) + " collide " + id(*pair.mover) + " (1.5 0.0 0.0)) ";
    // The slot of the touchy mover raises its error instead of logging, so that half of the pair
    // is left out.
    if (pair.mover->getType().name != "touchy")
      expected += "(" + id(*pair.mover) + " collide " + id(*pair.resting) + " (0.0 0.0 0.0)) ";
  }
  // Takes off the space after the last entry, which the printed list does not have.
  expected.pop_back();
  EXPECT_EQ(takeEvents(), "(" + expected + ")");
  // One line break stands for one reported error: the failure is neither repeated nor spread to
  // the other pairs.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find("no way"), std::string::npos) << errors;
  for (Pair const& pair : pairs) pair.mover->setVelocity(TemplateVector<float>(0, 0, 0));
}

TEST_F(ObjectTest, BothObjectsOfAPairReactInIdOrder) {
  ObjectInstance& left = make(*universe().box, 20, 0, 20);
  ObjectInstance& right = make(*universe().box, 22, 0, 20);
  step(0);
  takeEvents();
  // From 22 to 20.5, so the box covers x 20 to 21 and overlaps the left one, which ends at 20.5.
  right.setVelocity(TemplateVector<float>(-1.5f, 0, 0));
  step(1);
  EXPECT_EQ(takeEvents(), "((" + id(left) + " collide " + id(right) + " (-1.5 0.0 0.0)) (" + id(right) +
                              " collide " + id(left) + " (0.0 0.0 0.0)))");
}

TEST_F(ObjectTest, ObjectsThatStayTogetherCollideOncePerStep) {
  // Each answers a collision by moving to where it is, which finds the
  // collisions with the two others again.
  static ObjectType& bouncer = *new ObjectType(typeRecord(
      "bouncer", 12, TemplateVector<float>(1, 1, 1),
      {{"collide", "(lambda (o other velocity) (log! o 'collide (object->id other))"
                   " (apply move-object! o (object->position o)))"}}));
  // The three boxes overlap pairwise: b is shifted by 0.5 in x and c by 0.5 in z, so even b and c
  // share the square from 20 to 20.5.
  ObjectInstance& a = make(bouncer, 20, 0, 20);
  ObjectInstance& b = make(bouncer, 20.5f, 0, 20);
  ObjectInstance& c = make(bouncer, 20, 0, 20.5f);
  takeEvents();
  // The two moves both find the pair of a and b, which must still count once. Three pairs with two
  // events each give the six entries below, sorted by the lower and then the higher id.
  a.moveTo(TemplatePoint<float>(20, 0, 20));
  b.moveTo(TemplatePoint<float>(20.5f, 0, 20));
  step(0);
  std::string const i = id(a), j = id(b), k = id(c);
  EXPECT_EQ(takeEvents(), "((" + i + " collide " + j + ") (" + j + " collide " + i + ") (" + i + " collide " + k +
                              ") (" + k + " collide " + i + ") (" + j + " collide " + k + ") (" + k + " collide " +
                              j + "))");
  // No move is made between the two steps, so these collisions come from the move-object! calls of
  // the last reactions. Handled within the same step, they could keep feeding it without end.
  step(0);
  EXPECT_EQ(takeEvents(), "((" + i + " collide " + j + ") (" + j + " collide " + i + ") (" + i + " collide " + k +
                              ") (" + k + " collide " + i + ") (" + j + " collide " + k + ") (" + k + " collide " +
                              j + "))")
      << "the pairs found again wait for the next step";
}

TEST_F(ObjectTest, ALargeObjectMovingOverASmallOneCollides) {
  ObjectInstance& small = make(*universe().box, 20, 0, 20);
  ObjectInstance& large = make(*universe().slab, 20, 3, 20);
  step(0);
  takeEvents();
  // The slab comes down from y 3 to 0.5 and then covers y 0.5 to 1.5, while the small box covers 0
  // to 1. The small one was made first and so reacts first.
  large.setVelocity(TemplateVector<float>(0, -2.5f, 0));
  step(1);
  EXPECT_EQ(takeEvents(), "((" + id(small) + " collide " + id(large) + " (0.0 -2.5 0.0)) (" + id(large) +
                              " collide " + id(small) + " (0.0 0.0 0.0)))");
}

TEST_F(ObjectTest, AnObjectMovingNearTheOriginCollidesWithTheWorldObject) {
  ObjectInstance& o = make(*universe().box, 2, 0, 2);
  step(0);
  takeEvents();
  // 2.5 / 4 gives zone (0, 0), where the world object is filed too, so the move finds it. Both
  // velocities are zero because moveTo places an object without giving it a velocity.
  o.moveTo(TemplatePoint<float>(2.5f, 0, 2));
  step(0);
  EXPECT_EQ(takeEvents(), "((0 collide " + id(o) + " (0.0 0.0 0.0)) (" + id(o) + " collide 0 (0.0 0.0 0.0)))");
}

TEST_F(ObjectTest, ANonCollidableObjectIsFoundByNoCollisionTestButCollidesByItsBox) {
  ObjectInstance& ghost = make(*universe().box, 20, 0, 20);
  ObjectInstance& walker = make(*universe().box, 18, 0, 20);
  // Takes the object out of its zone, and the collision search finds objects through their zones.
  ghost.setCollidability(false);
  step(0);
  takeEvents();
  walker.moveTo(TemplatePoint<float>(20, 0, 20));
  step(0);
  EXPECT_EQ(takeEvents(), "()");
  // This test compares the two boxes alone, ignoring collidability. An object therefore collides
  // even with itself.
  EXPECT_TRUE(walker.collidesWith(ghost));
  EXPECT_TRUE(ghost.collidesWith(ghost));
}

TEST_F(ObjectTest, AnObjectDestroyedInAStepStillReceivesItsCollisionsOfTheStep) {
  ObjectInstance& a = make(*universe().box, 20, 0, 20);
  ObjectInstance& b = make(*universe().box, 22, 0, 20);
  step(0);
  takeEvents();
  // The doom slot destroys its own object, so the destruction happens inside the step, when the
  // agenda event is delivered.
  theAgenda().schedule(a.getId(), run("'(doom)"), 0, -1);
  // An event with delay 0 is due after one cycle of about 22 ms, so 40 ms are enough.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  b.setVelocity(TemplateVector<float>(-1.5f, 0, 0));
  step(1);
  // The die entry comes first: agenda events are delivered before the collisions. The object is
  // then still there to react, since deletion waits for the next step.
  EXPECT_EQ(takeEvents(), "((" + id(a) + " die) (" + id(a) + " collide " + id(b) + " (-1.5 0.0 0.0)) (" + id(b) +
                              " collide " + id(a) + " (0.0 0.0 0.0)))");
  // Must be read now, because the reference is dangling after the next step.
  int const aId = a.getId();
  run("(define dying (id->object " + std::to_string(aId) + "))");
  step(0);
  EXPECT_THROW(idToObjectInstance(aId), UnknownIdException);
  EXPECT_EQ(errorOf("(object->position dying)")->key, "destroyed-from-c++");
}

TEST_F(ObjectTest, SupportingObjects) {
  ObjectInstance& floor = make(*universe().slab, 15.5f, 0, 10);  // reaches x 10.5 to 20.5
  ObjectInstance& onFloor = make(*universe().box, 19, 1, 10);   // zone (4, 2), the floor is in (3, 2)
  // A gap of 0.0005 still counts as standing on the ground, so the comparison of heights has a
  // tolerance.
  ObjectInstance& onGround = make(*universe().box, 30, 0.0005f, 30);
  ObjectInstance& inTheAir = make(*universe().box, 30, 5, 30);
  // The answer is an id: that of the object below, 0 for the world object as the ground, or -1 for
  // nothing. The top of the slab is at y 1, exactly where the box begins.
  EXPECT_EQ(onFloor.supportingObject(), floor.getId());
  EXPECT_EQ(onGround.supportingObject(), 0);
  EXPECT_EQ(inTheAir.supportingObject(), -1);
  inTheAir.setCollidability(false);
  testing::internal::CaptureStderr();
  // At height 5 this object had no support a moment ago. Without collidability the answer is 0 at
  // any rate, with a warning.
  EXPECT_EQ(inTheAir.supportingObject(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: asking the supporting object of a non-collidable object\n");
}

TEST_F(ObjectTest, ObjectsAtAPointComeFromItsZoneAndTheNeighbours) {
  ObjectInstance& floor = make(*universe().slab, 15.5f, 0, 10);  // zone (3, 2), x 10.5 to 20.5, z 5 to 15
  // Lies in the same place as the floor but must not turn up in any answer.
  ObjectInstance& ghost = make(*universe().slab, 15.5f, 0, 10);
  ghost.setCollidability(false);
  std::string const floorId = id(floor);
  struct Case {
    float x, y, z;
    std::string ids;
  };
  // The search covers the zone of the point and those next to it. The point at x 20.2 lies inside
  // the floor's box but in zone (5, 2), two away from the floor's zone (3, 2). The case with y 1
  // shows that the top face counts as inside.
  for (Case const& c : {Case{15, 0.5f, 10, floorId},  // its own zone
                        Case{19.5f, 1, 10, floorId},  // zone (4, 2), a neighbour
                        Case{11, 0.5f, 14.5f, floorId},  // zone (2, 3), a corner neighbour
                        Case{20.2f, 0.5f, 10, ""},  // zone (5, 2): not searched
                        Case{15, 1.5f, 10, ""},  // above the box
                        Case{30, 0.5f, 30, ""}}) {
    std::set<ObjectInstance*> const found = collidingObjects(TemplatePoint<float>(c.x, c.y, c.z));
    std::string ids;
    // The set is ordered by pointer, so the text is predictable because no case expects more than
    // one id.
    for (ObjectInstance* o : found) ids += (ids.empty() ? "" : " ") + id(*o);
    EXPECT_EQ(ids, c.ids) << c.x << " " << c.y << " " << c.z;
  }
  EXPECT_THROW(collidingObjects(TemplatePoint<float>(50, 0, 10)), PositionOutOfWorldException);
}

TEST_F(ObjectTest, SchemeErrorsWhileReactingAbandonThatEventOnly) {
  ObjectInstance& failing = make(*universe().touchy, 20, 0, 20);
  ObjectInstance& fine = make(*universe().box, 30, 0, 30);
  step(0);
  takeEvents();
  // The arguments after the object are delay, period and event. The failing event is scheduled
  // first, so the good one has to be delivered after the error.
  run("(react-to-delayed-periodic-event (id->object " + id(failing) + ") 0 -1 '(ring))");
  run("(react-to-delayed-periodic-event (id->object " + id(fine) + ") 0 -1 '(ring))");
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  std::string const errors = stepCapturingErrors(0);
  EXPECT_EQ(takeEvents(), "((" + id(fine) + " ring))");
  EXPECT_NE(errors.find("no ring"), std::string::npos) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST_F(ObjectTest, AfterAFailingAgendaEventTheLaterOnesFollowInOrder) {
  std::vector<ObjectInstance*> receivers;
  // The objects stand at x 4, 10, 16, 22 and 28, too far apart to collide and add entries of their
  // own. Number 1 fails.
  for (int n = 0; n < 5; ++n)
    receivers.push_back(&make(n == 1 ? *universe().touchy : *universe().box, 4 + 6 * n, 0, 30));
  step(0);
  takeEvents();
  // Due in this order, which is not the order of the ids.
  std::vector<int> const order = {3, 1, 0, 4, 2};
  // The delays run from 0 to 4 ms and get one cycle more, so the last is due after about 26 ms.
  // After the 40 ms below, one step delivers all five.
  for (std::size_t k = 0; k < order.size(); ++k)
    theAgenda().schedule(receivers[order[k]]->getId(), run("'(ring)"), 0.001 * k, -1);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  std::string const errors = stepCapturingErrors(0);
  std::string expected;
  // The failing receiver is second in the due order, so three events have to follow it.
  for (int n : order)
    if (n != 1) expected += "(" + id(*receivers[n]) + " ring) ";
  expected.pop_back();
  EXPECT_EQ(takeEvents(), "(" + expected + ")");
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find("no ring"), std::string::npos) << errors;
}

TEST_F(ObjectTest, AgendaEventsOfDeletedReceiversAreReportedAndTheNextIsDelivered) {
  ObjectInstance& gone = make(*universe().box, 20, 0, 20);
  ObjectInstance& here = make(*universe().box, 30, 0, 30);
  // Read while the object exists; the reference cannot be used after the step below.
  int const goneId = gone.getId();
  theAgenda().schedule(goneId, run("'(ring)"), 0, -1);
  theAgenda().schedule(here.getId(), run("'(ring)"), 0, -1);
  gone.destroy();
  // Deletes the receiver and leaves its event waiting in the agenda, since destroying an object
  // does not cancel its tasks.
  step(0);
  takeEvents();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(stepCapturingErrors(0),
            "I couldn't send a delayed event to " + std::to_string(goneId) + " because it died.\n");
  EXPECT_EQ(takeEvents(), "((" + id(here) + " ring))");
}

TEST_F(ObjectTest, AnEventThatReschedulesItselfWaitsForALaterStep) {
  ObjectInstance& o = make(*universe().box, 20, 0, 20);
  // The delay of -5 counts as 0 and the period of -7 as a single delivery. The one cycle added to
  // the delay keeps the new event out of the running step, which could otherwise go on delivering
  // it.
  universe().box->addSlot("ring", run("(lambda (o . arguments) (log! o 'ring)"
                                      " (react-to-delayed-periodic-event o -5 -7 '(ring)))"));
  takeEvents();
  theAgenda().schedule(o.getId(), run("'(ring)"), 0, -1);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  step(0);
  EXPECT_EQ(takeEvents(), "((" + id(o) + " ring))");
  // The agenda is shared by the tests, so the event still waiting would be delivered in a later
  // one.
  theAgenda().descheduleTasks(o.getId(), "ring");
  universe().box->addSlot("ring", run("(lambda (o . arguments) (log! o 'ring))"));
}

TEST_F(ObjectTest, APropertyThatFailsLeavesNoObject) {
  // Types live for the whole program.
  static ObjectType& broken =
      *new ObjectType(typeRecord("broken", 6, TemplateVector<float>(1, 1, 1), {}, {{"weight", "(car '())"}}));
  std::set<int> const before = getAliveObjects();
  // The property expression is evaluated when an object is made, not when the type is, so building
  // the type succeeds and this call throws.
  EXPECT_THROW(make(broken, 20, 0, 20), scheme::SchemeException);
  // The ids are the same as before: an object that fails while being made is not left registered.
  EXPECT_EQ(getAliveObjects(), before);
  EXPECT_THROW(make(*universe().box, 50, 0, 20), PositionOutOfWorldException);
  EXPECT_EQ(getAliveObjects(), before);
}

TEST_F(ObjectTest, TypeNamesMustBeOneSymbol) {
  // "#t" and "12" are single words but not symbols, and a semicolon would begin a comment. The
  // third name would define hacked if it were pasted into generated code.
  for (char const* name : {"", "two words", "x) (define hacked #t", "#t", "12", "a;b", "\"quoted\""})
    EXPECT_THROW(ObjectType(typeRecord(name, 11, TemplateVector<float>(1, 1, 1))), InvalidTypeNameException) << name;
  EXPECT_EQ(printed("(defined? 'hacked)"), "#f");
}

TEST_F(ObjectTest, TypeSlotsAndGeneratedNames) {
  // The type keeps its name as written when printed, while the generated names use lower case:
  // make-gadget, gadget? and gadget-type.
  static ObjectType& typed =
      *new ObjectType(typeRecord("Gadget", 7, TemplateVector<float>(1, 2, 3),
                                 {{"a", "(lambda (o) 'a)"}, {"b", "(lambda (o) 'b)"}},
                                 {{"weight", "5"}, {"weight", "(+ 1 2)"}}));
  // The built-in slot execute is added after the type's own slots.
  EXPECT_EQ(typed.getEventNames().print(), "(a b execute)");
  // Of two slots of one name the first in the document is kept; one of
  // the name execute replaces the built-in slot.
  static ObjectType& twice = *new ObjectType(typeRecord(
      "twice", 8, TemplateVector<float>(1, 1, 1),
      {{"hit", "(lambda (o) 'first)"}, {"execute", "(lambda (o p) 'mine)"}, {"hit", "(lambda (o) 'second)"}}));
  EXPECT_EQ(twice.getEventNames().print(), "(hit execute)");
  // The type's own execute takes the object and one more argument and answers mine, which shows
  // that the built-in one was replaced.
  EXPECT_EQ(printed("(let ((o (make-twice 30 0 30))) (list ((hash-ref (object->event-name->slot o) 'hit) o)"
                    " ((hash-ref (object->event-name->slot o) 'execute) o car)))"),
            "(first mine)");
  // The fourth argument of make-gadget is the orientation. The weight is 3 and not 5, so of two
  // properties with one name the last is kept, the reverse of the rule for slots.
  EXPECT_EQ(printed("(begin (define g (make-gadget 20 0 20 1.5)) (list (object->orientation g)"
                    " (object-property g 'weight) (gadget? g) (gadget? 5) (eq? (object->type g) gadget-type)))"),
            "(1.5 3 #t #f #t)");
  EXPECT_EQ(printed("((hash-ref (object->event-name->slot g) 'a) g)"), "a");
  // Left out, the coordinates default to zero.
  EXPECT_EQ(printed("(object->position (make-gadget))"), "(0.0 0.0 0.0)");
  // The built-in execute calls the procedure carried by the event and passes it the object, here
  // stored in seen for the comparison.
  EXPECT_EQ(printed("(let ((seen #f)) (react-to-event g (list 'execute (lambda (o) (set! seen o)))) (eq? seen g))"),
            "#t");
  EXPECT_EQ(typed.print(), "#<object-type Gadget>");
  EXPECT_EQ(idToObjectInstance(run("(object->id g)").toInt()).print(),
            "#<object-instance n." + printed("(object->id g)") + " of type Gadget>");
}

}  // namespace

namespace {

TEST_F(ObjectTest, AFailingStartLeavesTheObjectMadeAndRegistered) {
  static ObjectType& grumpy = *new ObjectType(
      typeRecord("grumpy", 9, TemplateVector<float>(1, 1, 1), {{"start", "(lambda (o) (error \"not today\"))"}}));
  std::size_t const before = getAliveObjects().size();
  // The error from start reaches the Scheme caller, yet the object has been registered by then, so
  // the number of objects has grown by one.
  auto const error = errorOf("(make-grumpy 20 0 20)");
  ASSERT_TRUE(error);
  EXPECT_NE(error->printed.find("not today"), std::string::npos) << error->printed;
  EXPECT_EQ(getAliveObjects().size(), before + 1);
  // Made by the world description loader: the error is written, the object stays.
  testing::internal::CaptureStderr();
  // Unlike make-grumpy, the constructor does not pass the error of start on but writes it to
  // standard error, so the pointer is obtained and the object can be looked up by its id.
  ObjectInstance* loaded = new ObjectInstance(grumpy, TemplatePoint<float>(25, 0, 25), 0);
  std::string const written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("not today"), std::string::npos) << written;
  EXPECT_EQ(&idToObjectInstance(loaded->getId()), loaded);
  EXPECT_EQ(getAliveObjects().size(), before + 2);
}

TEST_F(ObjectTest, AFailingDieLeavesTheObjectAlive) {
  static ObjectType& stubborn = *new ObjectType(
      typeRecord("stubborn", 10, TemplateVector<float>(1, 1, 1), {{"die", "(lambda (o) (error \"never\"))"}}));
  ObjectInstance& o = make(stubborn, 20, 0, 20);
  run("(define survivor (id->object " + id(o) + "))");
  // The error from the die slot reaches the caller of destroy-object!, and the object is not
  // marked for deletion.
  EXPECT_NE(errorOf("(destroy-object! survivor)")->printed.find("never"), std::string::npos);
  // Would delete the object if the failed call had marked it.
  step(0);
  EXPECT_EQ(printed("(does-object-exist? (object->id survivor))"), "#t");
  // Without this the SetUp of a following test would run the failing slot when it destroys the
  // survivor.
  run("(remove-slot! stubborn-type 'die)");
}

}  // namespace
