// The Scheme interface of world scripts: answers, argument checks and errors.
#include "SimulationStep.h"
#include "UpdateNotifier.h"
#include "World.h"
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace worldtest;

namespace {

// A 38 x 20 x 40 world: its grid of zones reaches x = 40, past the box.
struct Universe {
  // Builds the one world that the tests share. The order matters: the built-in types and the
  // world's own object come before the script that places things, because the tests expect that
  // object to have id 0 and to support `o`.
  Universe() {
    world = new World(38, 20, 40);
    notifier = new UpdateNotifier;
    builtIn = new BuiltInTypes(TemplateVector<float>(38, 20, 40));
    makeObjectInstance(builtIn->world, TemplatePoint<float>(0, 0, 0), 0);
    // The script below relies on this record for make-thing and thing-type. The size 1 x 2 x 3 is
    // what the size primitives must answer.
    new ObjectType(typeRecord("thing", 3, TemplateVector<float>(1, 2, 3)));
    // These Scheme variables are used by name in the tests: `o` a thing, `t` its type, `l` a
    // light, `m` a fill matrix. `dead` still holds the cell of an object that is already
    // destroyed.
    run("(begin (define o (make-thing 10 0 10)) (define t thing-type) (define l (make-light 20 1 20))"
        " (define m (make-fill-matrix)) (define dead (make-thing 30 0 30)) (destroy-object! dead))");
    // Takes up what the set-up recorded, so that it does not appear in the first step of a test.
    step();
  }
  World* world;
  UpdateNotifier* notifier;
  BuiltInTypes* builtIn;

  // Gives the text of the updates recorded since the last step, which is "(begin)" when there are
  // none. Calling it also clears them, so tests call it first to start from nothing.
  std::string step() { return simulationStep(0, *notifier); }
};

// Made on the first call and never deleted, so nothing is torn down when the program exits. Since
// changes to it last from one test to the next, a test that alters `o` has to put it back.
Universe& universe() {
  static Universe* const theUniverse = new Universe;
  return *theUniverse;
}

class PrimitivesTest : public ::testing::Test {
protected:
  // The tests mostly evaluate code through free functions that take no universe, so it has to
  // exist before the body of any test runs.
  void SetUp() override { universe(); }
  static std::string step() { return universe().step(); }
};

// One expression and the exact text its value prints as. Comparing text also tells 1 from 1.0:
// states print as exact numbers, positions as inexact ones.
struct Answer {
  char const* code;
  char const* printed;
};

TEST_F(PrimitivesTest, Answers) {
  for (Answer const& a : {
           // The in-world? rows fix the edges of the box: 0 is inside and the far side is outside,
           // so with a width of 38 an x of 37.9 is in and 38 is out. An x of 39 is out too,
           // although the grid of zones reaches 40.
           Answer{"(object? 5)", "#f"},
           Answer{"(object? m)", "#f"},
           Answer{"(object? o)", "#t"},
           Answer{"(object-type? o)", "#f"},
           Answer{"(object-type? t)", "#t"},
           Answer{"(object-type? 'thing)", "#f"},
           Answer{"(eq? (object->type o) t)", "#t"},
           Answer{"(eq? (id->object (object->id o)) o)", "#t"},
           Answer{"(object->position o)", "(10.0 0.0 10.0)"},
           Answer{"(object-type->size t)", "(1.0 2.0 3.0)"},
           Answer{"(object->size o)", "(1.0 2.0 3.0)"},
           Answer{"(object->state o)", "1"},
           Answer{"(object->velocity o)", "(0.0 0.0 0.0)"},
           Answer{"(object->acceleration o)", "(0.0 0.0 0.0)"},
           Answer{"(object->angular-velocity o)", "0.0"},
           Answer{"(object->orientation o)", "0.0"},
           Answer{"(list (is-object-visible? o) (object->visibility o))", "(#t #t)"},
           Answer{"(list (is-object-collidable? o) (object->collidability o))", "(#t #t)"},
           Answer{"(collides-with? o o)", "#t"},
           Answer{"(collides-with? o l)", "#f"},
           Answer{"(eq? (object->supporting-object o) (id->object 0))", "#t"},
           Answer{"(get-light-color l)", "(1 1 1)"},
           Answer{"(light->color l)", "(1 1 1)"},
           Answer{"(object->event-names o)", "(execute)"},
           Answer{"(in-world? 1 0 1)", "#t"},
           Answer{"(in-world? 1 20 1)", "#f"},
           Answer{"(in-world? 1 -0.1 1)", "#f"},
           Answer{"(in-world? -1 0 1)", "#f"},
           Answer{"(in-world? 1 0 -0.5)", "#f"},
           Answer{"(in-world? 0 0 0)", "#t"},
           Answer{"(in-world? 37.9 0 39.9)", "#t"},
           Answer{"(in-world? 38 0 1)", "#f"},
           Answer{"(in-world? 39 0 1)", "#f"},
           Answer{"(in-world? 40 0 1)", "#f"},
           Answer{"(in-world? 1 0 1e30)", "#f"},
           Answer{"(map object->id (position->colliding-objects 10 1 10))", "(" /* filled below */},
           Answer{"(position->colliding-objects 100 0 0)", "()"},
           Answer{"(place! o t 1 0 0 0)", "#f"},
           Answer{"(does-object-exist? (object->id o))", "#t"},
           Answer{"(id-used? 123456)", "#f"},
       }) {
    // A lone "(" stands for the list holding just the id of `o`, which is known only at run time:
    // with id 5 it becomes "(5)". That row thus also proves that the world's own object is not
    // listed among the colliding ones.
    std::string expected = a.printed;
    if (expected == "(") expected = "(" + printed("(object->id o)") + ")";
    EXPECT_EQ(printed(a.code), expected) << a.code;
  }
}

// An object must keep its type usable after the variable the type was defined under is given
// another value.
TEST_F(PrimitivesTest, ATypeOutlivesTheRebindingOfItsVariable) {
  run("(define kept-thing (make-thing 12 0 12))");
  run("(set! thing-type #f)");
  for (int i = 0; i < 3; ++i) {
    // Each round keeps 20000 strings in a list until the loop ends and then drops them all, so the
    // forced collection has much to reclaim and memory to hand out again.
    run("(let loop ((n 0) (garbage '())) (if (< n 20000) (loop (+ n 1) (cons (make-string 16) garbage))))");
    scm_gc();
  }
  // The type is reached through the object here, not through a variable. A cell that was freed or
  // reused would not give the right size.
  EXPECT_EQ(printed("(object-type->size (object->type kept-thing))"), "(1.0 2.0 3.0)");
  EXPECT_EQ(printed("(object-type? (object->type kept-thing))"), "#t");
  // `t` still names the type, so the variable can be put back for the tests that follow. The extra
  // object is destroyed and its updates are stepped away for the same reason.
  run("(set! thing-type t)");
  run("(destroy-object! kept-thing)");
  step();
}

// eq? holds only when both names are bound to one and the same procedure, so a wrapper that
// behaves alike would fail. The property names checked here have no argument count in `bindings`;
// this is where they are tied together.
TEST_F(PrimitivesTest, AliasesAreTheSameProcedures) {
  for (char const* code :
       {"(eq? get-object-property object-property)", "(eq? object->property object-property)",
        "(eq? object-attribute object-property)", "(eq? object->attribute object-property)",
        "(eq? object->properties object-properties)", "(eq? object-attributes object-properties)",
        "(eq? object->attributes object-properties)", "(eq? set-object-attribute! set-object-property!)",
        "(eq? id-used? does-object-exist?)", "(eq? object->visibility is-object-visible?)",
        "(eq? object->collidability is-object-collidable?)",
        "(eq? point->colliding-objects position->colliding-objects)", "(eq? light->color get-light-color)"})
    EXPECT_EQ(printed(code), "#t") << code;
}

// A row of the table that two tests read: one checks each name by itself, the other counts how
// many different procedures the names stand for. A new name therefore changes that count too,
// unless its count of arguments is -1.
struct Binding {
  char const* name;
  int required;  // -1: not a procedure of ours, only bound
};

// Every name a world script may rely on, with the exact number of required
// arguments; none takes optional or rest arguments.
Binding const bindings[] = {
    {"make-object-instance", 1},
    {"make-and-place-object-instance", 5},
    {"add-slot!", 3},
    {"remove-slot!", 2},
    {"object->event-name->slot", 1},
    {"object->event-names", 1},
    {"object->id", 1},
    {"object->type", 1},
    {"id->object", 1},
    {"object?", 1},
    {"object-type?", 1},
    {"destroy-object!", 1},
    {"object-type->size", 1},
    {"object->size", 1},
    {"object->position", 1},
    {"move-object!", 4},
    {"place-object!", 4},
    {"set-object-velocity!", 4},
    {"object->velocity", 1},
    {"set-object-acceleration!", 4},
    {"object->acceleration", 1},
    {"set-object-orientation!", 2},
    {"object->orientation", 1},
    {"object->angular-velocity", 1},
    {"set-object-angular-velocity!", 2},
    {"object->state", 1},
    {"set-object-state!", 2},
    {"react-to-delayed-periodic-event", 4},
    {"does-object-exist?", 1},
    {"id-used?", 1},
    {"deschedule-events!", 2},
    {"object->supporting-object", 1},
    {"collides-with?", 2},
    {"object->visibility", 1},
    {"is-object-visible?", 1},
    {"set-object-visibility!", 2},
    {"object->collidability", 1},
    {"is-object-collidable?", 1},
    {"set-object-collidability!", 2},
    {"position->colliding-objects", 3},
    {"point->colliding-objects", 3},
    {"in-world?", 3},
    {"make-colored-light", 6},
    {"move-light!", 4},
    {"place-light!", 4},
    {"set-light-color!", 4},
    {"get-light-color", 1},
    {"light->color", 1},
    {"place!", 6},
    {"alive-objects", 0},
    {"make-fill-matrix", 0},
    {"set-fill-matrix!", 5},
    {"access-fill-matrix", 4},
    {"get-fill-matrix", 4},
    {"react-to-event", 2},
    {"is-in?", 2},
    {"without", 2},
    {"get-object-property", -1},
    {"object->property", -1},
    {"object->properties", -1},
    {"set-object-attribute!", -1},
    {"object->attribute", -1},
    {"object->attributes", -1},
    {"object-attribute", -1},
    {"object-attributes", -1},
};

TEST_F(PrimitivesTest, EveryNameIsBoundWithItsArguments) {
  for (Binding const& b : bindings) {
    std::string const name = b.name;
    // Stops at the first unbound name, since evaluating it in the next check would raise an error
    // instead of answering.
    ASSERT_EQ(printed("(defined? '" + name + ")"), "#t") << name;
    EXPECT_EQ(printed("(procedure? " + name + ")"), "#t") << name;
    if (b.required < 0) continue;
    // The answer lists required arguments, optional ones and whether there is a rest argument. For
    // make-and-place-object-instance it must be "(5 0 #f)".
    EXPECT_EQ(printed("(procedure-minimum-arity " + name + ")"), "(" + std::to_string(b.required) + " 0 #f)")
        << name;
  }
}

// Five object primitives and one fill-matrix primitive are second names;
// every other name stands for a procedure of its own.
TEST_F(PrimitivesTest, SecondNamesAreTheOnlySharedProcedures) {
  // Collects the names with a known argument count, leaving out three that are not counted as
  // primitives here. Of the 57 such names in the table 54 remain.
  std::string names;
  for (Binding const& b : bindings)
    if (b.required >= 0 && std::string(b.name) != "react-to-event" && std::string(b.name) != "is-in?" &&
        std::string(b.name) != "without")
      names += std::string(" ") + b.name;
  // Walks the list and keeps a procedure only if memq, which compares by identity, has not met it
  // before. The 54 names less 6 second names give 48.
  EXPECT_EQ(printed("(let loop ((rest (list" + names +
                    ")) (seen '())) (cond ((null? rest) (length seen))"
                    " ((memq (car rest) seen) (loop (cdr rest) seen))"
                    " (else (loop (cdr rest) (cons (car rest) seen)))))"),
            "48");
  // The one shared pair that the test of aliases does not check.
  EXPECT_EQ(printed("(eq? get-fill-matrix access-fill-matrix)"), "#t");
}

// Ids must rise strictly, so the loop rejects duplicates as well as a wrong order.
TEST_F(PrimitivesTest, AliveObjectsInIncreasingIdOrder) {
  std::string const ids = printed("(map object->id (alive-objects))");
  // The space after the 0 shows that the world's own object comes first and that at least one more
  // follows it.
  EXPECT_EQ(ids.substr(0, 3), "(0 ");
  EXPECT_EQ(printed("(let loop ((ids (map object->id (alive-objects))))"
                    " (or (null? (cdr ids)) (and (< (car ids) (cadr ids)) (loop (cdr ids)))))"),
            "#t");
}

TEST_F(PrimitivesTest, StatesAreStoredAsGiven) {
  // The value need not mean anything to the type: any integer is kept. State 1 is put back below
  // because other tests expect it in answers and updates.
  run("(set-object-state! o 12345)");
  EXPECT_EQ(printed("(object->state o)"), "12345");
  run("(set-object-state! o 1)");
}

// Colours keep the numbers they were given, so 0 and 1/3 stay exact, unlike the coordinates of
// objects. A light made without a colour is white.
TEST_F(PrimitivesTest, ColouredLights) {
  EXPECT_EQ(printed("(get-light-color (make-colored-light 1 2 3 0.5 0 1))"), "(0.5 0 1)");
  EXPECT_EQ(printed("(get-light-color (make-light 1 2 3))"), "(1 1 1)");
  // Leaves `l` coloured; WhatAPrimitiveRecords makes it white again. Answers, which runs earlier
  // in the order of declaration, expects it white.
  run("(set-light-color! l 0 1/3 1)");
  EXPECT_EQ(printed("(light->color l)"), "(0 1/3 1)");
}

TEST_F(PrimitivesTest, SlotsOfTypes) {
  run("(add-slot! t 'hit (lambda (o) 1))");
  // A second slot of the same name replaces the first: the name is listed once, and calling the
  // stored procedure gives 2, not 1. The slots are added to the type and read through its object
  // `o`.
  run("(add-slot! t 'hit (lambda (o) 2))");
  EXPECT_EQ(printed("(object->event-names o)"), "(hit execute)");
  EXPECT_EQ(printed("((hash-ref (object->event-name->slot o) 'hit) o)"), "2");
  run("(remove-slot! t 'hit)");
  EXPECT_EQ(printed("(object->event-names o)"), "(execute)");
  // hash-ref answers #f for a key that is absent, so the slot itself is gone and not only its
  // name.
  EXPECT_EQ(printed("(hash-ref (object->event-name->slot o) 'hit)"), "#f");
}

// Separates the setters that produce an update from those that do not. Each one is given the value
// `o` already has, so the test also shows that an update is recorded even when nothing differs.
TEST_F(PrimitivesTest, WhatAPrimitiveRecords) {
  step();
  // These values are not part of an object's update, which holds only its id, position,
  // orientation, state and visibility, so setting them must leave the step empty.
  for (char const* code : {"(set-object-velocity! o 0 0 0)", "(set-object-acceleration! o 0 0 0)",
                           "(set-object-angular-velocity! o 0)", "(set-object-collidability! o #t)"}) {
    run(code);
    EXPECT_EQ(step(), "(begin)") << code;
  }
  std::string const i = printed("(object->id o)");
  for (char const* code : {"(set-object-orientation! o 0)", "(set-object-state! o 1)",
                           "(set-object-visibility! o #t)", "(move-object! o 10 0 10)",
                           "(place-object! o 10 0 10)"}) {
    run(code);
    // After the id come x, y and z, then the orientation 0.0, the state 1 and the visibility #t.
    // The whole text is compared, so `o` has to be exactly as the universe made it.
    EXPECT_EQ(step(), "(update-objects (" + i + " 10.0 0.0 10.0 0.0 1 #t))") << code;
  }
  run("(set-light-color! l 1 1 1)");
  // Only the first 15 characters are compared, which leaves the lights that follow open.
  EXPECT_EQ(step().substr(0, 15), "(update-lights ");
}

TEST_F(PrimitivesTest, PositionsOutsideTheWorldBox) {
  step();
  // Taken before the refused creations, to show that none of them leaves a half-made object among
  // the living.
  std::set<int> const before = getAliveObjects();
  // Beyond the walls but inside the grid of zones (x 38 to 40) is outside too.
  for (char const* outside : {"100 0 0", "-1 0 5", "5 0 -0.5", "38 0 5", "39 0 5"}) {
    // The pieces join into a full call, such as (make-and-place-object-instance t 100 0 0 0),
    // where the last 0 is the orientation.
    auto const error = errorOf(std::string("(make-and-place-object-instance t ") + outside + " 0)");
    ASSERT_TRUE(error) << outside;
    EXPECT_EQ(error->key, "out-of-world") << outside;
  }
  EXPECT_EQ(getAliveObjects(), before);
  EXPECT_TRUE(errorOf("(make-thing 0 -1 0)"));
  // A light is held to the box as well: its y of 25 is above the height of 20.
  EXPECT_TRUE(errorOf("(make-colored-light 0 25 0 1 1 1)"));
  EXPECT_EQ(getAliveObjects(), before);

  // Moving a collidable object out of the box raises no error that is checked here; what matters
  // is that it stays where it was.
  for (char const* outside : {"100 0 10", "-2 0 10", "39 0 10", "10 0 -1"}) {
    run(std::string("(move-object! o ") + outside + ")");
    EXPECT_EQ(printed("(object->position o)"), "(10.0 0.0 10.0)") << outside;
  }
  EXPECT_EQ(step(), "(begin)") << "a refused move records nothing";

  // An object that does not collide may stand outside the box, so the same kind of position is now
  // accepted.
  run("(set-object-collidability! o #f)");
  run("(place-object! o 100 0 10)");
  EXPECT_EQ(printed("(object->position o)"), "(100.0 0.0 10.0)");
  // The rule holds from the other side too: an object that is outside cannot be made collidable,
  // and the failed call must leave the flag as it was.
  EXPECT_EQ(errorOf("(set-object-collidability! o #t)")->key, "out-of-world");
  EXPECT_EQ(printed("(is-object-collidable? o)"), "#f");
  // The question is still answered, with the world's own object, but it warns on standard error.
  // The capture has to begin before the call to catch the text.
  testing::internal::CaptureStderr();
  EXPECT_EQ(printed("(object->id (object->supporting-object o))"), "0");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: asking the supporting object of a non-collidable object\n");
  // The object must be back inside before it is made collidable, or the next call would be refused
  // like the one above. The step then clears what the placing recorded.
  run("(place-object! o 10 0 10)");
  run("(set-object-collidability! o #t)");
  step();
}

// Each call has one bad number, in different places among the arguments, and must raise an error.
// The last row is finite, but 1e20 is refused as a fill matrix coordinate all the same.
TEST_F(PrimitivesTest, NumbersThatAreNotFiniteChangeNothing) {
  for (char const* code : {"(set-object-velocity! o (/ 0. 0.) 0 0)", "(set-object-acceleration! o 0 +inf.0 0)",
                           "(move-object! o 1 0 -inf.0)", "(place-object! o +nan.0 0 0)",
                           "(set-object-orientation! o +inf.0)", "(set-object-angular-velocity! o +nan.0)",
                           "(react-to-delayed-periodic-event o +inf.0 -1 '(ring))",
                           "(react-to-delayed-periodic-event o 1 +nan.0 '(ring))",
                           "(make-and-place-object-instance t +nan.0 0 0 0)", "(set-fill-matrix! m +nan.0 0 0 #t)",
                           "(access-fill-matrix m 0 +inf.0 0)", "(set-fill-matrix! m 1e20 0 0 #t)"}) {
    auto const error = errorOf(code);
    ASSERT_TRUE(error) << code;
  }
  // One look after all the calls is enough: had any setter stored part of its arguments before
  // refusing, a value of `o` would differ from its start.
  EXPECT_EQ(printed("(list (object->position o) (object->velocity o) (object->acceleration o)"
                    " (object->orientation o) (object->angular-velocity o))"),
            "((10.0 0.0 10.0) (0.0 0.0 0.0) (0.0 0.0 0.0) 0.0 0.0)");
}

struct Refusal {
  char const* code;
  // Null when the code must succeed instead of being refused.
  char const* message;
};

// The two messages distinguish two ways of reporting the same key, wrong-type-arg. One primitive
// can use both: add-slot! gives wrongType for a bad type but fromLisp for a bad slot name.
char const fromLisp[] = "error caught from Lisp";
char const wrongType[] = "wrong type";

TEST_F(PrimitivesTest, ArgumentsOfTheWrongKind) {
  for (Refusal const& r : {
           // Wrong arguments are of two sorts: plain values such as 5 or 'z, and real cells of
           // another kind, such as the type `t` where an object is wanted. The second sort shows
           // that the kind of a cell is checked, not just that it is one.
           Refusal{"(make-object-instance 5)", fromLisp},
           Refusal{"(make-object-instance o)", fromLisp},
           Refusal{"(make-and-place-object-instance t 1 2 'z 0)", fromLisp},
           Refusal{"(make-and-place-object-instance t 1 2 3 \"0\")", fromLisp},
           Refusal{"(destroy-object! t)", fromLisp},
           Refusal{"(object->id 5)", wrongType},
           Refusal{"(object->id t)", wrongType},
           Refusal{"(object->id m)", wrongType},
           Refusal{"(object->event-names 5)", wrongType},
           Refusal{"(object->event-name->slot t)", wrongType},
           Refusal{"(add-slot! o 'hit car)", wrongType},
           Refusal{"(add-slot! t \"hit\" car)", fromLisp},
           Refusal{"(remove-slot! 5 'hit)", wrongType},
           Refusal{"(remove-slot! t 5)", fromLisp},
           Refusal{"(id->object 1.5)", fromLisp},
           Refusal{"(id->object 'a)", fromLisp},
           Refusal{"(does-object-exist? \"1\")", fromLisp},
           Refusal{"(object->type 5)", fromLisp},
           Refusal{"(object-type->size o)", fromLisp},
           Refusal{"(object->size t)", fromLisp},
           Refusal{"(object->position 5)", fromLisp},
           Refusal{"(move-object! o 1 'y 2)", fromLisp},
           Refusal{"(place-object! 5 1 2 3)", fromLisp},
           Refusal{"(set-object-velocity! o 1 2 \"3\")", fromLisp},
           Refusal{"(object->velocity t)", fromLisp},
           Refusal{"(set-object-acceleration! o #t 0 0)", fromLisp},
           Refusal{"(object->acceleration 5)", fromLisp},
           Refusal{"(set-object-orientation! o 'r)", fromLisp},
           Refusal{"(object->orientation m)", fromLisp},
           Refusal{"(set-object-angular-velocity! o '(1))", fromLisp},
           Refusal{"(object->angular-velocity 5)", fromLisp},
           Refusal{"(set-object-state! o 2.5)", fromLisp},
           Refusal{"(object->state 5)", fromLisp},
           Refusal{"(react-to-delayed-periodic-event o 'x 1 '(ring))", fromLisp},
           Refusal{"(react-to-delayed-periodic-event o 1 1 '())", fromLisp},
           Refusal{"(react-to-delayed-periodic-event o 1 1 '(\"ring\"))", fromLisp},
           Refusal{"(react-to-delayed-periodic-event o 1 1 'ring)", fromLisp},
           Refusal{"(react-to-delayed-periodic-event o 1 1 '(ring . 2))", fromLisp},
           Refusal{"(react-to-delayed-periodic-event t 1 1 '(ring))", fromLisp},
           Refusal{"(deschedule-events! o \"ring\")", fromLisp},
           Refusal{"(deschedule-events! 5 'ring)", fromLisp},
           Refusal{"(object->supporting-object 5)", fromLisp},
           Refusal{"(collides-with? o 5)", fromLisp},
           Refusal{"(is-object-visible? 5)", fromLisp},
           Refusal{"(set-object-visibility! 5 #t)", fromLisp},
           Refusal{"(is-object-collidable? t)", fromLisp},
           Refusal{"(set-object-collidability! 5 #t)", fromLisp},
           Refusal{"(position->colliding-objects 1 2 'z)", fromLisp},
           Refusal{"(in-world? 'x 1 2)", fromLisp},
           Refusal{"(make-colored-light 1 2 3 'r 0 0)", fromLisp},
           Refusal{"(move-light! o 1 2 3)", fromLisp},
           Refusal{"(place-light! l 1 2 'z)", fromLisp},
           Refusal{"(set-light-color! o 1 1 1)", fromLisp},
           Refusal{"(set-light-color! l 1 'g 1)", fromLisp},
           Refusal{"(get-light-color o)", fromLisp},
           Refusal{"(light->color 5)", fromLisp},
           Refusal{"(place! o t 1.5 0 0 0)", fromLisp},
           Refusal{"(place! t t 1 0 0 0)", fromLisp},
           Refusal{"(place! o o 1 0 0 0)", fromLisp},
           Refusal{"(make-fill-matrix)", nullptr},
           Refusal{"(set-fill-matrix! o 0 0 0 #t)", fromLisp},
           Refusal{"(access-fill-matrix m 0 'y 0)", fromLisp},
           Refusal{"(get-fill-matrix 5 0 0 0)", fromLisp},
       }) {
    auto const error = errorOf(r.code);
    // The expression without a message proves that the refusals come from the arguments and that
    // correct code passes the same path.
    if (r.message == nullptr) {
      EXPECT_FALSE(error) << r.code;
      continue;
    }
    ASSERT_TRUE(error) << r.code;
    EXPECT_EQ(error->key, "wrong-type-arg") << r.code;
    EXPECT_EQ(error->message, r.message) << r.code;
  }
  // An integer is the right kind of argument, so an id that no object has gets a key of its own,
  // though the message is the same.
  EXPECT_EQ(errorOf("(id->object 123456)")->key, "unknown-id");
  EXPECT_EQ(errorOf("(id->object 123456)")->message, fromLisp);
}

// `dead` was destroyed while the universe was made, but its variable still refers to the cell.
// Every primitive tried must notice this before anything else: even object? raises an error, where
// it answers #f for 5.
TEST_F(PrimitivesTest, ADeletedObjectsCellIsDestroyedFromCPlusPlus) {
  for (char const* code :
       {"(object? dead)", "(object-type? dead)", "(object->id dead)", "(object->type dead)", "(destroy-object! dead)",
        "(object->size dead)", "(object->position dead)", "(move-object! dead 1 0 1)", "(place-object! dead 1 0 1)",
        "(set-object-velocity! dead 1 0 0)", "(object->velocity dead)", "(set-object-acceleration! dead 1 0 0)",
        "(object->acceleration dead)", "(set-object-orientation! dead 1)", "(object->orientation dead)",
        "(object->angular-velocity dead)", "(set-object-angular-velocity! dead 1)", "(object->state dead)",
        "(set-object-state! dead 1)", "(react-to-delayed-periodic-event dead 1 -1 '(ring))",
        "(deschedule-events! dead 'ring)", "(object->supporting-object dead)", "(collides-with? o dead)",
        "(is-object-visible? dead)", "(set-object-visibility! dead #f)", "(is-object-collidable? dead)",
        "(set-object-collidability! dead #f)", "(place! dead t 1 0 0 0)", "(object->event-names dead)",
        "(object->event-name->slot dead)", "(get-light-color dead)", "(set-light-color! dead 1 1 1)",
        "(move-light! dead 1 1 1)", "(place-light! dead 1 1 1)"}) {
    auto const error = errorOf(code);
    ASSERT_TRUE(error) << code;
    // The light primitives show the order of the checks. Given the living thing `o`,
    // get-light-color reports wrong-type-arg; given `dead`, also made as a thing, it reports the
    // destruction.
    EXPECT_EQ(error->key, "destroyed-from-c++") << code;
    EXPECT_EQ(error->message, "the smob was destroyed from C++") << code;
  }
}

}  // namespace
