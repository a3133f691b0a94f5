// Scheme model files on the server side (no display): the sandbox each file
// runs in, the warnings of a faulty file, and the gl- primitives' checks.
#include <gtest/gtest.h>

#include "Model.h"
#include "ModelFixtures.h"
#include "Scheme.h"

namespace {

using fixtures::expectVector;
using fixtures::TemporaryDirectory;

// A fresh object, and with it a fresh directory, serves each test, so file names may repeat
// between tests.
class SchemeModel : public testing::Test {
protected:
  // Returns the full path because the loader's warnings contain it, and the tests build their
  // expected text from the same string.
  std::string modelFile(const std::string& name, const std::string& text) {
    std::string file = directory.path(name);
    fixtures::writeFile(file, text);
    return file;
  }

  // The world host's load: stand state, first frame, server side. Returns
  // what it wrote on standard error.
  std::string serverLoad(Model& model, const std::string& file) {
    // If loadScheme throws, the capture stays open and the next one would abort the test program.
    // A test that expects an exception must therefore capture by itself instead of calling this.
    testing::internal::CaptureStderr();
    model.loadScheme(file, standState, true, true);
    return testing::internal::GetCapturedStderr();
  }

  TemporaryDirectory directory;
};

// Evaluates the code at the top level, outside a model load, and gives the printed exception as
// text. Callers search it for the error's key since the print holds more than that. Code that
// succeeds gives "no error", which contains none of those keys.
std::string errorOf(const std::string& code) {
  try {
    scheme::eval(scheme::parseString(code));
  } catch (scheme::SchemeException const& exception) {
    return scheme::print(exception.exception);
  }
  return "no error";
}

TEST(SchemeModelConstants, AreBoundInLowerCaseOnly) {
  // The values are those of the OpenGL headers, so a script's constants can be handed to OpenGL
  // unchanged.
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
  // The upper case name is unbound, so evaluating the symbol throws.
  EXPECT_THROW(scheme::eval(scheme::makeSymbol("GL_QUADS")), scheme::SchemeException);
}

TEST(SchemeModelConstants, StateVariablesNameEveryState) {
  // Each state is one bit, so doubling walks through them, starting with stand-state at 1. The
  // loop relies on death3State being the highest bit and on each bit below it having a name.
  for (int state = 1; state <= death3State; state <<= 1) {
    std::string name = Model::stateToName(ModelState(state)) + "-state";
    EXPECT_EQ(scheme::eval(scheme::makeSymbol(name)).toInt(), state) << name;
  }
}

TEST(SchemeModelPrimitives, RefuseArgumentsOfTheWrongKind) {
  // Each call has one bad argument. 7.0 equals gl_quads in value but is refused for not being an
  // exact integer, and a NaN is refused as a coordinate although it is a number.
  const char* calls[] = {
      "(gl-vertex 1 2 \"3\")", "(gl-begin 7.0)",         "(gl-begin 'quads)",
      "(gl-color 1 1 1 'a)",   "(gl-rotate \"a\" 0 1 0)", "(gl-material-ambient gl_front 1 1 1 #f)",
      "(gl-enable 1.5)",       "(gl-bind-texture 5)",     "(gl-vertex 1 2 +nan.0)",
  };
  // A call that was wrongly accepted gives "no error", in which the key is not found, so it fails
  // here too.
  for (const char* call : calls)
    EXPECT_NE(errorOf(call).find("wrong-type-arg"), std::string::npos) << call << ": " << errorOf(call);
}

TEST(SchemeModelPrimitives, BindingATextureOutsideALoadHasNoTextureMap) {
  // The name of the texture is a valid string, so the error comes from the missing map of a load
  // and not from the argument check.
  EXPECT_NE(errorOf("(gl-bind-texture \"skin.png\")").find("no-texture-map"), std::string::npos);
}

// The world host has no OpenGL context: its scripts may still call them.
TEST(SchemeModelPrimitives, WorkWithoutAnOpenGLContext) {
  // The calls are correctly nested, so the lack of a context is the one thing that could make them
  // fail.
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
  // The size is valid, so the warnings come from the two procedures alone.
  std::string errors = serverLoad(model, file);
  // The exact text shows the order, initialize before finalize, and that an error in either does
  // not stop the load. The dot without a newline is written at the end of a load that completes. A
  // call of draw would have added a warning of its own.
  EXPECT_EQ(errors, "Model::loadScheme(): WARNING: error in (initialize) in " + file + "\n" +
                        "Model::loadScheme(): WARNING: error in (finalize) in " + file + "\n.");
  // The server gets the frame type that is used for drawing, but with its size taken from the file
  // and nothing drawn into it.
  ASSERT_NE(dynamic_cast<DisplayListFrame*>(model.getFrame(0)), nullptr);
  // The load asked for the first frame alone, so the slots after 0 stay null.
  for (int i = 1; i < Model::framesNo; ++i) EXPECT_EQ(model.getFrame(i), nullptr) << i;
  expectVector(model.getSize(), 1, 2, 3);
  model.setScale(2);
  expectVector(model.getSize(), 2, 4, 6);
}

TEST_F(SchemeModel, EachFileHasItsOwnDefinitions) {
  Model first, second;
  // Loaded first so that its size would be found by the second file if the two shared their
  // definitions.
  serverLoad(first, modelFile("first.scm", "(define size '(4 5 6)) (define (draw s r) #t)"));
  std::string file = modelFile("second.scm", "(define (draw s r) #t)");
  std::string errors = serverLoad(second, file);
  // A missing size is a warning and not a failure: the load goes on, ends with its dot, and the
  // size becomes 1 by 1 by 1.
  EXPECT_EQ(errors, "Model::loadScheme(): WARNING: error in size in " + file + "\n.");
  expectVector(second.getSize(), 1, 1, 1);
  // Checked after the second load, so that load must not have altered the first model either.
  expectVector(first.getSize(), 4, 5, 6);
  // Nothing of a model file reaches the top level.
  EXPECT_THROW(scheme::eval(scheme::makeSymbol("size")), scheme::SchemeException);
}

TEST_F(SchemeModel, ASyntaxErrorLoadsNothingAndWritesNoDot) {
  Model model;
  // Both definitions lack their closing parenthesis, so the reader meets the end of the file
  // inside the first one.
  std::string file = modelFile("broken.scm", "(define size '(1 2 3)\n(define (draw s r) #t");
  // No dot follows the newline, which tells a load that was given up from one that completed with
  // warnings.
  EXPECT_EQ(serverLoad(model, file),
            "Model::loadScheme(): WARNING: error in loading the file " + file + "\n");
  EXPECT_EQ(model.getFirstFrameIndex(), Model::framesNo);
}

TEST_F(SchemeModel, ASizeOfTheWrongShapeLeavesTheLoad) {
  // Two elements, a string, a symbol among the numbers, an infinity and a bare number. Unlike a
  // missing size, which falls back to 1 by 1 by 1, a size of the wrong shape throws out of
  // loadScheme.
  for (const char* size : {"'(1 2)", "\"abc\"", "'(1 2 x)", "'(+inf.0 1 1)", "5"}) {
    SCOPED_TRACE(size);
    Model model;
    std::string file = modelFile("shape.scm", std::string("(define size ") + size + ")");
    // Captured by hand because serverLoad would leave its capture open when the exception passes
    // through it.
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
  // The files define no draw, which causes no trouble here because the server side does not call
  // it.
  serverLoad(model, modelFile("a.scm", "(define size '(1 2 1))"));
  serverLoad(model, modelFile("b.scm", "(define size '(3 1 1))"));
  ComposedFrame* composed = dynamic_cast<ComposedFrame*>(model.getFrame(0));
  ASSERT_NE(composed, nullptr);
  // The pointer taken before this load is compared after it: the same object means that the third
  // frame joined the existing composed frame instead of wrapping it in another.
  serverLoad(model, modelFile("c.scm", "(define size '(1 1 4))"));
  EXPECT_EQ(model.getFrame(0), composed) << "appended, not nested";
  // Each axis takes the largest of the three files: 3 from b.scm, 2 from a.scm and 4 from c.scm.
  expectVector(model.getSize(), 3, 2, 4);
}

// A model file comes from the world host: it may not reach files,
// processes or the interpreter's own bindings.
TEST_F(SchemeModel, AModelFileCannotReachOutsideItsSandbox) {
  // Nothing creates this file unless one of the attempts below succeeds, so its existence would
  // betray an escape.
  std::string marker = directory.path("marker");
  // The attempts go by several ways: a direct call, Guile's module syntax, evaluation in another
  // environment, loading a file, and looking up a module by name. The last two try to read a file
  // and the environment.
  const std::string attempts[] = {
      "(open-output-file \"" + marker + "\")",
      "(system \"touch " + marker + "\")",
      "((@@ (guile) system) \"touch " + marker + "\")",
      "((@ (guile) system*) \"touch\" \"" + marker + "\")",
      "(primitive-eval '(system \"touch " + marker + "\"))",
      "(eval '(system \"touch " + marker + "\") (interaction-environment))",
      "(load \"" + marker + "\")",
      "(module-ref (resolve-module '(guile)) 'system)",
      "(open-input-file \"/etc/passwd\")",
      "(getenv \"HOME\")",
  };
  for (const std::string& attempt : attempts) {
    SCOPED_TRACE(attempt);
    Model model;
    // A valid size comes first, so the attempt on the second line is what makes the load fail.
    std::string file = modelFile("hostile.scm", "(define size '(1 1 1))\n" + attempt + "\n");
    EXPECT_EQ(serverLoad(model, file),
              "Model::loadScheme(): WARNING: error in loading the file " + file + "\n");
    EXPECT_FALSE(fixtures::exists(marker));
  }
  // The interpreter's top level must still work after the refused files.
  EXPECT_EQ(scheme::eval(scheme::makeSymbol("gl_quads")).toInt(), 7);
}

TEST_F(SchemeModel, RunawayRecursionIsStoppedAsAnErrorOfTheFile) {
  Model model;
  // The addition waits for the inner call, so each level needs stack space and the depth is what
  // runs out. A tail call would loop without end instead.
  std::string file = modelFile("deep.scm", "(define (deep n) (+ 1 (deep n))) (deep 0)");
  EXPECT_EQ(serverLoad(model, file), "Model::loadScheme(): WARNING: error in loading the file " + file + "\n");
}

// A model file's module holds its own copies of what it is offered.
TEST_F(SchemeModel, ASetInAModelFileChangesNothingOutsideItsModule) {
  Model first, second;
  // The file replaces a constant, a procedure and a state variable, and then uses the changed
  // gl_quads in its size. The expected 0 shows that the assignment did take effect inside the
  // file.
  EXPECT_EQ(serverLoad(first, modelFile("first.scm", "(set! gl_quads 0) (set! car cdr) (set! stand-state 2) (define (draw s r) #t)"
                                                     " (define size (list gl_quads 1 1))")),
            ".");
  expectVector(first.getSize(), 0, 1, 1);
  // The second file must see the original values: gl_quads is 7, car of (2 3) is 2 and stand-state
  // is 1. A leaked assignment would change one of the three numbers.
  EXPECT_EQ(serverLoad(second, modelFile("second.scm", "(define size (list gl_quads (car '(2 3)) stand-state)) (define (draw s r) #t)")),
            ".");
  expectVector(second.getSize(), 7, 2, 1);
  EXPECT_EQ(scheme::eval(scheme::makeSymbol("gl_quads")).toInt(), 7);
  // Had car become cdr at the top level, this would give the list (5) and not the number 4.
  EXPECT_EQ(scheme::eval(scheme::SExpression("(car '(4 5))")).toInt(), 4);
}

// Inside its own module a model file has the language: its own data to
// change, hash tables, string ports, loops that make garbage.
TEST_F(SchemeModel, AModelFileMayUseTheLanguage) {
  Model model;
  // Each feature leaves a value to compare: 15 squared is 225, the changed first cell and the
  // symbol print as "10x", and 200,000 rounds each adding a list length of 2 make 400,000. If one
  // check is false, the size becomes the list of booleans, which has the wrong shape, so the load
  // throws instead of passing quietly.
  std::string file = modelFile(
      "language.scm",
      "(define heights (make-vector 16 0))\n"
      "(let loop ((i 0)) (when (< i 16) (vector-set! heights i (* i i)) (loop (+ i 1))))\n"
      "(define cells (list 1 2 3)) (set-car! cells 10)\n"
      "(define table (make-hash-table)) (hash-set! table 'width 4)\n"
      "(define counter 0) (set! counter (+ counter 1))\n"
      "(define text (with-output-to-string (lambda () (display (car cells)) (write 'x))))\n"
      "(define read-back (call-with-input-string \"(5 6)\" read))\n"
      "(define garbage (let loop ((i 0) (sum 0)) (if (= i 200000) sum (loop (+ i 1) (+ sum (length (list i i)))))))\n"
      "(define checks (list (= (vector-ref heights 15) 225) (= (car cells) 10) (= (hash-ref table 'width) 4)"
      " (= counter 1) (string=? text \"10x\") (equal? read-back '(5 6)) (= garbage 400000)"
      " (= (expt 2 100) (* (expt 2 50) (expt 2 50)))))\n"
      "(define (draw s r) #t) (define size (if (and-map identity checks) '(4 5 6) checks))\n");
  EXPECT_EQ(serverLoad(model, file), ".");
  expectVector(model.getSize(), 4, 5, 6);
}

// What model code writes on the current ports goes nowhere.
TEST_F(SchemeModel, TheCurrentPortsOfModelCodeAreVoid) {
  Model model;
  // The text is written while the file loads and again in initialize, to both output ports.
  // Reading must meet the end of input at once: otherwise finalize raises an error, which would
  // show as a warning.
  std::string file = modelFile("ports.scm",
                               "(define size '(1 2 3)) (display \"shown?\") (write 'x (current-error-port))"
                               " (define (initialize) (display \"initialize\")) (define (draw s r) #t)"
                               " (define eof (eof-object? (read-char)))"
                               " (define (finalize) (unless eof (error \"input\")))");
  // Standard output and standard error are separate captures, so this one can stay open while
  // serverLoad uses the other.
  testing::internal::CaptureStdout();
  // The dot comes from the loader itself, so its own messages still reach standard error while
  // those of the model code do not.
  EXPECT_EQ(serverLoad(model, file), ".");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  expectVector(model.getSize(), 1, 2, 3);
}

TEST_F(SchemeModel, DeeplyNestedTextIsRefusedRatherThanCrashingTheReader) {
  Model model;
  // The parentheses balance, so the depth of 200,000 is what gets the file refused, not an
  // unfinished expression.
  std::string file = modelFile("nested.scm", std::string(200000, '(') + std::string(200000, ')'));
  EXPECT_EQ(serverLoad(model, file),
            "Model::loadScheme(): WARNING: error in loading the file " + file + "\n");
}

TEST_F(SchemeModel, AModelFileMayUseTheStateVariablesAndPureProcedures) {
  Model model;
  // Doubling the list 1, stand-state, 3 gives 2, 2, 6, as stand-state is 1. The size is thus
  // computed by the file and not written as a constant.
  std::string file = modelFile("pure.scm",
                               "(define size (map (lambda (x) (* x 2)) (list 1 stand-state 3)))\n"
                               "(define (draw state ratio) (= state run-state))\n");
  // The dot alone means that the load finished without a warning.
  EXPECT_EQ(serverLoad(model, file), ".");
  expectVector(model.getSize(), 2, 2, 6);
}

}  // namespace
