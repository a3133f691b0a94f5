// Scheme model files on the server side (no display): the sandbox each file
// runs in, the warnings of a faulty file, and the gl- primitives' checks.
#include <gtest/gtest.h>

#include "Model.h"
#include "ModelFixtures.h"
#include "Scheme.h"
#include "SchemeModelFormat.h"

namespace {

using fixtures::expectVector;
using fixtures::TemporaryDirectory;

class SchemeModel : public testing::Test {
protected:
  std::string modelFile(const std::string& name, const std::string& text) {
    std::string file = directory.path(name);
    fixtures::writeFile(file, text);
    return file;
  }

  // The world host's load: stand state, first frame, server side. Returns
  // what it wrote on standard error.
  std::string serverLoad(Model& model, const std::string& file) {
    testing::internal::CaptureStderr();
    model.loadScheme(file, standState, true, true);
    return testing::internal::GetCapturedStderr();
  }

  TemporaryDirectory directory;
};

std::string errorOf(const std::string& code) {
  try {
    scheme::eval(scheme::parseString(code));
  } catch (scheme::SchemeException const& exception) {
    return scheme::print(exception.exception);
  }
  return "no error";
}

TEST(SchemeModelConstants, AreBoundInLowerCaseOnly) {
  struct {
    const char* name;
    int value;
  } constants[] = {
      {"gl_polygon", 9},          {"gl_quads", 7},          {"gl_points", 0},
      {"gl_triangle_fan", 6},     {"gl_texture_2d", 3553},  {"gl_lighting", 2896},
      {"gl_color_material", 2903}, {"gl_front_and_back", 1032}, {"gl_ambient_and_diffuse", 5634},
      {"gl_all_attrib_bits", 1048575},
  };
  for (const auto& constant : constants)
    EXPECT_EQ(scheme::eval(scheme::makeSymbol(constant.name)).toInt(), constant.value) << constant.name;
  EXPECT_THROW(scheme::eval(scheme::makeSymbol("GL_QUADS")), scheme::SchemeException);
}

TEST(SchemeModelConstants, StateVariablesNameEveryState) {
  for (int state = 1; state <= death3State; state <<= 1) {
    std::string name = Model::stateToName(ModelState(state)) + "-state";
    EXPECT_EQ(scheme::eval(scheme::makeSymbol(name)).toInt(), state) << name;
  }
}

TEST(SchemeModelPrimitives, RefuseArgumentsOfTheWrongKind) {
  const char* calls[] = {
      "(gl-vertex 1 2 \"3\")", "(gl-begin 7.0)",         "(gl-begin 'quads)",
      "(gl-color 1 1 1 'a)",   "(gl-rotate \"a\" 0 1 0)", "(gl-material-ambient gl_front 1 1 1 #f)",
      "(gl-enable 1.5)",       "(gl-bind-texture 5)",     "(gl-vertex 1 2 +nan.0)",
  };
  for (const char* call : calls)
    EXPECT_NE(errorOf(call).find("wrong-type-arg"), std::string::npos) << call << ": " << errorOf(call);
}

TEST(SchemeModelPrimitives, BindingATextureOutsideALoadHasNoTextureMap) {
  EXPECT_NE(errorOf("(gl-bind-texture \"skin.png\")").find("no-texture-map"), std::string::npos);
}

// The world host has no OpenGL context: its scripts may still call them.
TEST(SchemeModelPrimitives, WorkWithoutAnOpenGLContext) {
  EXPECT_EQ(errorOf("(begin (gl-push-matrix) (gl-begin gl_quads) (gl-vertex 0 0 0) (gl-end)"
                    " (gl-rotate 1 0 1 0) (gl-enable-all-lights) (gl-pop-matrix) #t)"),
            "no error");
}

TEST_F(SchemeModel, ServerSideLoadMakesOneSizedFrameWithoutDrawing) {
  Model model;
  // draw fails if it is ever called; initialize and finalize fail so that
  // each call shows as one warning.
  std::string file = modelFile("box.scm",
                               "(define size '(1 2 3))\n"
                               "(define (draw state ratio) (error \"draw called\"))\n"
                               "(define (initialize) (error \"initialize\"))\n"
                               "(define (finalize) (error \"finalize\"))\n");
  std::string errors = serverLoad(model, file);
  EXPECT_EQ(errors, "Model::loadScheme(): WARNING: error in (initialize) in " + file + "\n" +
                        "Model::loadScheme(): WARNING: error in (finalize) in " + file + "\n.");
  ASSERT_NE(dynamic_cast<DisplayListFrame*>(model.getFrame(0)), nullptr);
  for (int i = 1; i < Model::framesNo; ++i) EXPECT_EQ(model.getFrame(i), nullptr) << i;
  expectVector(model.getSize(), 1, 2, 3);
  model.setScale(2);
  expectVector(model.getSize(), 2, 4, 6);
}

TEST_F(SchemeModel, EachFileHasItsOwnDefinitions) {
  Model first, second;
  serverLoad(first, modelFile("first.scm", "(define size '(4 5 6)) (define (draw s r) #t)"));
  std::string file = modelFile("second.scm", "(define (draw s r) #t)");
  std::string errors = serverLoad(second, file);
  EXPECT_EQ(errors, "Model::loadScheme(): WARNING: error in size in " + file + "\n.");
  expectVector(second.getSize(), 1, 1, 1);
  expectVector(first.getSize(), 4, 5, 6);
  // Nothing of a model file reaches the top level.
  EXPECT_THROW(scheme::eval(scheme::makeSymbol("size")), scheme::SchemeException);
}

TEST_F(SchemeModel, ASyntaxErrorLoadsNothingAndWritesNoDot) {
  Model model;
  std::string file = modelFile("broken.scm", "(define size '(1 2 3)\n(define (draw s r) #t");
  EXPECT_EQ(serverLoad(model, file),
            "Model::loadScheme(): WARNING: error in loading the file " + file + "\n");
  EXPECT_EQ(model.getFirstFrameIndex(), Model::framesNo);
}

TEST_F(SchemeModel, ASizeOfTheWrongShapeLeavesTheLoad) {
  for (const char* size : {"'(1 2)", "\"abc\"", "'(1 2 x)", "'(+inf.0 1 1)", "5"}) {
    SCOPED_TRACE(size);
    Model model;
    std::string file = modelFile("shape.scm", std::string("(define size ") + size + ")");
    testing::internal::CaptureStderr();
    EXPECT_THROW(model.loadScheme(file, standState, true, true), scheme::SchemeException);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(model.getFirstFrameIndex(), Model::framesNo);
  }
  // The load state was put back: binding a texture has no map again.
  EXPECT_NE(errorOf("(gl-bind-texture \"skin.png\")").find("no-texture-map"), std::string::npos);
}

TEST_F(SchemeModel, TwoFilesInOneSlotMakeAComposedFrameAndAThirdIsAppended) {
  Model model;
  serverLoad(model, modelFile("a.scm", "(define size '(1 2 1))"));
  serverLoad(model, modelFile("b.scm", "(define size '(3 1 1))"));
  ComposedFrame* composed = dynamic_cast<ComposedFrame*>(model.getFrame(0));
  ASSERT_NE(composed, nullptr);
  serverLoad(model, modelFile("c.scm", "(define size '(1 1 4))"));
  EXPECT_EQ(model.getFrame(0), composed) << "appended, not nested";
  expectVector(model.getSize(), 3, 2, 4);
}

// A model file comes from the world host: it may not reach files,
// processes or the interpreter's own bindings.
TEST_F(SchemeModel, AModelFileCannotReachOutsideItsSandbox) {
  std::string marker = directory.path("marker");
  const std::string attempts[] = {
      "(open-output-file \"" + marker + "\")",
      "(system \"touch " + marker + "\")",
      "((@@ (guile) system) \"touch " + marker + "\")",
      "((@ (guile) system*) \"touch\" \"" + marker + "\")",
      "(primitive-eval '(system \"touch " + marker + "\"))",
      "(eval '(system \"touch " + marker + "\") (interaction-environment))",
      "(load \"" + marker + "\")",
      "(module-ref (resolve-module '(guile)) 'system)",
      "(set! gl_quads 0)",
      "(current-output-port)",
      "(getenv \"HOME\")",
  };
  for (const std::string& attempt : attempts) {
    SCOPED_TRACE(attempt);
    Model model;
    std::string file = modelFile("hostile.scm", "(define size '(1 1 1))\n" + attempt + "\n");
    EXPECT_EQ(serverLoad(model, file),
              "Model::loadScheme(): WARNING: error in loading the file " + file + "\n");
    EXPECT_FALSE(fixtures::exists(marker));
  }
  EXPECT_EQ(scheme::eval(scheme::makeSymbol("gl_quads")).toInt(), 7);
}

// What a load that overran its budget reports, and that it was abandoned.
std::string overrunOf(Model& model, const std::string& file) {
  testing::internal::CaptureStderr();
  try {
    model.loadScheme(file, standState, true, true);
  } catch (ModelCodeOverrunException const& overrun) {
    testing::internal::GetCapturedStderr();
    return overrun.what();
  }
  testing::internal::GetCapturedStderr();
  return "not abandoned";
}

// Runaway code, and primitives that would run long or allocate much where
// no limit can stop them (or abort in the number library), all abandon the
// model's load instead.
TEST_F(SchemeModel, ModelCodeOverrunningItsBudgetAbandonsTheLoad) {
  const struct {
    const char* code;
    const char* cause;  // a word of it
  } overruns[] = {
      {"(let loop ((l '())) (loop (cons 1 l)))", "memory"},
      {"(expt 2 (expt 2 40))", "number"},
      {"(expt 7 2000000000)", "number"},
      {"(expt 1/3 (- (expt 2 40)))", "number"},
      {"(integer-expt 3 (expt 2 40))", "number"},
      {"(ash 1 (expt 2 40))", "number"},
      {"(bit-extract -1 0 (expt 2 40))", "number"},
      {"(let loop ((x 3)) (loop (* x x)))", "number"},
      {"(let loop ((x 1/3)) (loop (+ x (/ 1 (+ 1 (denominator x))))))", "number"},
      {"(string->number (make-string 100000 #\\7))", "number"},
      {"(make-vector 1000000000 0)", "memory"},
      {"(define v (make-vector 250000000 0))", "memory"},
      {"(make-string 2000000000 #\\a)", "memory"},
      {"(make-list 100000000 0)", "memory"},
      {"(iota 100000000)", "memory"},
      {"(make-u8vector 1000000000 0)", "memory"},
      {"(make-array 0 100000 100000)", "memory"},
      {"(make-hash-table 1000000000)", "memory"},
      {"(string-pad \"\" 1000000000)", "memory"},
      {"(xsubstring \"ab\" 0 1000000000)", "memory"},
      {"(apply string-append (make-list 100000 (make-string 1000 #\\a)))",
       "memory"},
      {"(apply append (make-list 100000 (make-list 100000 1)))",
       "memory"},
      {"(object->string (let loop ((x '()) (i 0)) (if (= i 40) x (loop (cons x x) (+ i 1)))))",
       "memory"},
      {"(string-contains (make-string 1000000 #\\a) (make-string 500000 #\\b))",
       "string"},
  };
  for (const auto& overrun : overruns) {
    SCOPED_TRACE(overrun.code);
    Model model;
    std::string cause = overrunOf(model, modelFile("hostile.scm", std::string("(define size '(1 1 1))\n") + overrun.code));
    EXPECT_NE(cause.find(overrun.cause), std::string::npos) << cause;
    EXPECT_EQ(model.getFirstFrameIndex(), Model::framesNo);
  }
}

TEST_F(SchemeModel, AnOverrunCaughtByTheModelStillAbandonsTheLoad) {
  Model model;
  EXPECT_EQ(overrunOf(model, modelFile("catching.scm",
                                       "(define size '(1 1 1))\n"
                                       "(catch #t (lambda () (make-vector 1000000000 0)) (lambda _ #f))\n")),
            "its code asked for more memory than its budget");
}

// Parts that each stay within the limits overrun them together: the budget
// is the whole load's.
TEST_F(SchemeModel, TheBudgetIsSharedByTheWholeLoad) {
  const char* spenders[] = {
      "(define (spend) (let ((end (+ (get-internal-real-time) (* 6/10 internal-time-units-per-second))))"
      "  (let loop () (when (< (get-internal-real-time) end) (loop)))))",
      "(define (spend) (make-vector 2500000 0))",
  };
  for (const char* spender : spenders) {
    SCOPED_TRACE(spender);
    Model model;
    std::string file = modelFile("spender.scm", std::string("(define size '(1 1 1))\n") + spender +
                                                    "\n(define a (spend)) (define b (spend))"
                                                    "\n(define (initialize) (spend)) (define c (spend))"
                                                    "\n(define (finalize) (spend)) (define d (spend))");
    EXPECT_NE(overrunOf(model, file), "not abandoned");
  }
}

TEST_F(SchemeModel, ALoopThatNeverEndsRunsOutOfTime) {
  Model model;
  std::string file = modelFile("loop.scm", "(define size '(1 1 1))\n(let loop ((i 0)) (loop (+ i 1)))");
  EXPECT_NE(overrunOf(model, file).find("its code ran out of"), std::string::npos);
}

TEST_F(SchemeModel, RunawayRecursionIsStoppedAsAnErrorOfTheFile) {
  Model model;
  std::string file = modelFile("deep.scm", "(define (deep n) (+ 1 (deep n))) (deep 0)");
  EXPECT_EQ(serverLoad(model, file), "Model::loadScheme(): WARNING: error in loading the file " + file + "\n");
}

// Each load has a budget of its own.
TEST_F(SchemeModel, ALoadAfterAnAbandonedOneHasItsFullBudget) {
  Model hostile, next;
  overrunOf(hostile, modelFile("hostile.scm", "(let loop () (loop))"));
  EXPECT_EQ(serverLoad(next, modelFile("next.scm", "(define size '(1 2 3)) (define (draw s r) #t) (define v (make-vector 10000 0))")),
            ".");
  expectVector(next.getSize(), 1, 2, 3);
}

TEST_F(SchemeModel, TheBoundedPrimitivesStillAnswerWhatTheyShould) {
  Model model;
  std::string file = modelFile(
      "ordinary.scm",
      "(define checks (list (= (expt 2 100) (* (expt 2 50) (expt 2 50))) (= (ash 1 10) 1024)"
      " (equal? (make-vector 2 'a) #(a a)) (equal? (make-list 2 1) '(1 1)) (equal? (iota 3) '(0 1 2))"
      " (string=? (string-append \"a\" \"b\" \"c\") \"abc\") (equal? (append '(1) '(2) '(3 4)) '(1 2 3 4))"
      " (string=? (object->string '(1 \"x\")) \"(1 \\\"x\\\")\") (= (+ 1/3 2/3) 1) (= (- 5 2 1) 2)"
      " (= (/ 6 4) 3/2) (= (* 1.5 2) 3.0) (= (expt 2.0 0.5) (sqrt 2.0)) (= (string->number \"ff\" 16) 255)"
      " (string=? (string-join '(\"a\" \"b\") \"-\") \"a-b\") (string=? (string-pad \"7\" 3 #\\0) \"007\")"
      " (= (string-contains \"abcd\" \"cd\") 2) (= (lcm 4 6) 12) (= (bit-extract 255 2 4) 3)"
      " (= (vector-length (make-vector 100000 0)) 100000)))\n"
      "(define (draw s r) #t) (define size (if (and-map identity checks) '(4 5 6) checks))\n");
  EXPECT_EQ(serverLoad(model, file), ".");
  expectVector(model.getSize(), 4, 5, 6);
}

TEST_F(SchemeModel, DeeplyNestedTextIsRefusedRatherThanCrashingTheReader) {
  Model model;
  std::string file = modelFile("nested.scm", std::string(200000, '(') + std::string(200000, ')'));
  EXPECT_EQ(serverLoad(model, file),
            "Model::loadScheme(): WARNING: error in loading the file " + file + "\n");
}

TEST_F(SchemeModel, AModelFileMayUseTheStateVariablesAndPureProcedures) {
  Model model;
  std::string file = modelFile("pure.scm",
                               "(define size (map (lambda (x) (* x 2)) (list 1 stand-state 3)))\n"
                               "(define (draw state ratio) (= state run-state))\n");
  EXPECT_EQ(serverLoad(model, file), ".");
  expectVector(model.getSize(), 2, 2, 6);
}

}  // namespace
