#include "SchemeModelFormat.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "Archive.h"
#include "Filesystem.h"
#include "Model.h"
#include "Scheme.h"
#include "SchemePrimitive.h"

namespace {

// The textures of the model being loaded; null outside Model::loadScheme.
ModelTexturesMap* currentTexturesMap = nullptr;

// What the model's code has opened while it runs during a load (a frame
// being recorded, or its top-level forms, initialize and finalize). Outside
// a load the primitives pass straight to OpenGL.
struct FrameNesting {
  bool recording = false;
  bool insideBegin = false;
  int pushedMatrices = 0;
  int pushedAttributes = 0;
};
FrameNesting nesting;

// A server-side load makes no OpenGL call at all, whatever the model's
// initialize and finalize do.
bool serverSideLoad = false;

[[noreturn]] void failNesting(const char* what) {
  throw scheme::PrimitiveError("unbalanced-drawing", what);
}

void requireOutsideBegin() {
  if (nesting.recording && nesting.insideBegin) failNesting("not allowed inside gl-begin");
}

// A push onto the matrix or attribute stack; while a frame records, `pushed`
// counts its depth, which stays at most `deepest`.
template <class Push> void nestedPush(int& pushed, int deepest, const char* tooDeep, Push&& push) {
  requireOutsideBegin();
  if (nesting.recording && pushed == deepest) failNesting(tooDeep);
  if (serverSideLoad) return;
  push();
  if (nesting.recording) ++pushed;
}

// The matching pop, refused while a frame records with nothing pushed.
template <class Pop> void nestedPop(int& pushed, const char* unmatched, Pop&& pop) {
  requireOutsideBegin();
  if (nesting.recording && pushed == 0) failNesting(unmatched);
  if (serverSideLoad) return;
  pop();
  if (nesting.recording) --pushed;
}

// Closes what the frame's draw call left open, so the list replays balanced.
void closeOpenDrawing() {
  if (nesting.insideBegin) glEnd();
  for (; nesting.pushedAttributes > 0; --nesting.pushedAttributes) glPopAttrib();
  for (; nesting.pushedMatrices > 0; --nesting.pushedMatrices) glPopMatrix();
  nesting = FrameNesting();
}

template <class Body> SCM drawing(Body&& body) {
  return scheme::primitive([&] {
    body();
    return scheme::unspecified;
  });
}

SCM gl_color(SCM r, SCM g, SCM b, SCM a) {
  return drawing([&] {
    float values[] = {scheme::floatArgument(r), scheme::floatArgument(g), scheme::floatArgument(b),
                      scheme::floatArgument(a)};
    if (!serverSideLoad) glColor4f(values[0], values[1], values[2], values[3]);
  });
}

SCM gl_normal(SCM dx, SCM dy, SCM dz) {
  return drawing([&] {
    float values[] = {scheme::floatArgument(dx), scheme::floatArgument(dy), scheme::floatArgument(dz)};
    if (!serverSideLoad) glNormal3f(values[0], values[1], values[2]);
  });
}

SCM gl_tex_coord(SCM s, SCM t) {
  return drawing([&] {
    float values[] = {scheme::floatArgument(s), scheme::floatArgument(t)};
    if (!serverSideLoad) glTexCoord2f(values[0], values[1]);
  });
}

SCM gl_vertex(SCM x, SCM y, SCM z) {
  return drawing([&] {
    float values[] = {scheme::floatArgument(x), scheme::floatArgument(y), scheme::floatArgument(z)};
    if (!serverSideLoad) glVertex3f(values[0], values[1], values[2]);
  });
}

SCM gl_begin(SCM what) {
  return drawing([&] {
    int mode = scheme::intArgument(what);
    if (nesting.recording && nesting.insideBegin) failNesting("gl-begin inside gl-begin");
    if (serverSideLoad) return;
    glBegin(GLenum(mode));
    if (nesting.recording) nesting.insideBegin = true;
  });
}

SCM gl_end() {
  return drawing([&] {
    if (nesting.recording && !nesting.insideBegin) failNesting("gl-end without gl-begin");
    if (serverSideLoad) return;
    glEnd();
    nesting.insideBegin = false;
  });
}

SCM gl_enable(SCM what) {
  return drawing([&] {
    int capability = scheme::intArgument(what);
    if (!serverSideLoad) glEnable(GLenum(capability));
  });
}

SCM gl_disable(SCM what) {
  return drawing([&] {
    int capability = scheme::intArgument(what);
    if (!serverSideLoad) glDisable(GLenum(capability));
  });
}

SCM gl_shade_model(SCM what) {
  return drawing([&] {
    int mode = scheme::intArgument(what);
    if (!serverSideLoad) glShadeModel(GLenum(mode));
  });
}

SCM gl_push_matrix() {
  return drawing([&] {
    nestedPush(nesting.pushedMatrices, deepestFrameMatrixNesting, "gl-push-matrix nested too deep",
               [] { glPushMatrix(); });
  });
}

SCM gl_pop_matrix() {
  return drawing([&] {
    nestedPop(nesting.pushedMatrices, "gl-pop-matrix without gl-push-matrix", [] { glPopMatrix(); });
  });
}

SCM gl_load_identity() {
  return drawing([&] {
    if (!serverSideLoad) glLoadIdentity();
  });
}

SCM gl_translate(SCM dx, SCM dy, SCM dz) {
  return drawing([&] {
    float values[] = {scheme::floatArgument(dx), scheme::floatArgument(dy), scheme::floatArgument(dz)};
    if (!serverSideLoad) glTranslatef(values[0], values[1], values[2]);
  });
}

constexpr double pi = 3.14159265358979323846;

float radiantsToDegrees(float angle) { return float(angle * 180 / pi); }

SCM gl_rotate(SCM a, SCM dx, SCM dy, SCM dz) {
  return drawing([&] {
    float values[] = {scheme::floatArgument(a), scheme::floatArgument(dx), scheme::floatArgument(dy),
                      scheme::floatArgument(dz)};
    if (!serverSideLoad) glRotatef(radiantsToDegrees(values[0]), values[1], values[2], values[3]);
  });
}

SCM gl_scale(SCM dx, SCM dy, SCM dz) {
  return drawing([&] {
    float values[] = {scheme::floatArgument(dx), scheme::floatArgument(dy), scheme::floatArgument(dz)};
    if (!serverSideLoad) glScalef(values[0], values[1], values[2]);
  });
}

SCM gl_push_attrib(SCM what) {
  return drawing([&] {
    int mask = scheme::intArgument(what);
    nestedPush(nesting.pushedAttributes, deepestFrameAttributeNesting, "gl-push-attrib nested too deep",
               [mask] { glPushAttrib(GLbitfield(mask)); });
  });
}

SCM gl_pop_attrib() {
  return drawing([&] {
    nestedPop(nesting.pushedAttributes, "gl-pop-attrib without gl-push-attrib", [] { glPopAttrib(); });
  });
}

// Texture names are member names of the model's archive, like its files.
SCM gl_bind_texture(SCM texture_name) {
  return drawing([&] {
    std::string name = scheme::stringArgument(texture_name);
    if (currentTexturesMap == nullptr)
      throw scheme::PrimitiveError("no-texture-map", "error caught from Lisp");
    if (!isAPlainMemberName(name))
      throw scheme::PrimitiveError("bad-texture-name", "error caught from Lisp");
    if (serverSideLoad) return;
    auto found = currentTexturesMap->find(name);
    if (found == currentTexturesMap->end()) {
      std::unique_ptr<ModelTexture> texture = loadModelTexture(name, true);
      if (!texture) return;
      found = currentTexturesMap->emplace(name, std::move(texture)).first;
    }
    glBindTexture(GL_TEXTURE_2D, found->second->getTextureName());
  });
}

SCM gl_material_shininess(SCM face, SCM shininess) {
  return drawing([&] {
    int faceValue = scheme::intArgument(face);
    float value = scheme::floatArgument(shininess);
    if (!serverSideLoad) glMaterialf(GLenum(faceValue), GL_SHININESS, value);
  });
}

SCM gl_material(SCM face, GLenum property, SCM r, SCM g, SCM b, SCM a) {
  return drawing([&] {
    int faceValue = scheme::intArgument(face);
    float colour[] = {scheme::floatArgument(r), scheme::floatArgument(g), scheme::floatArgument(b),
                      scheme::floatArgument(a)};
    if (!serverSideLoad) glMaterialfv(GLenum(faceValue), property, colour);
  });
}

SCM gl_material_ambient(SCM face, SCM r, SCM g, SCM b, SCM a) {
  return gl_material(face, GL_AMBIENT, r, g, b, a);
}
SCM gl_material_specular(SCM face, SCM r, SCM g, SCM b, SCM a) {
  return gl_material(face, GL_SPECULAR, r, g, b, a);
}
SCM gl_material_diffuse(SCM face, SCM r, SCM g, SCM b, SCM a) {
  return gl_material(face, GL_DIFFUSE, r, g, b, a);
}
SCM gl_material_emission(SCM face, SCM r, SCM g, SCM b, SCM a) {
  return gl_material(face, GL_EMISSION, r, g, b, a);
}
SCM gl_material_ambient_and_diffuse(SCM face, SCM r, SCM g, SCM b, SCM a) {
  return gl_material(face, GL_AMBIENT_AND_DIFFUSE, r, g, b, a);
}

SCM gl_color_material(SCM face, SCM mode) {
  return drawing([&] {
    int faceValue = scheme::intArgument(face);
    int modeValue = scheme::intArgument(mode);
    if (!serverSideLoad) glColorMaterial(GLenum(faceValue), GLenum(modeValue));
  });
}

// The number of lights is asked of the context at hand; without one the
// answer is 0 and nothing is enabled.
SCM gl_enable_all_lights() {
  return drawing([&] {
    if (serverSideLoad) return;
    GLint lightsNo = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &lightsNo);
    for (GLint i = 0; i < lightsNo; ++i) glEnable(GLenum(GL_LIGHT0 + i));
  });
}

// The procedures of scheme-model-format.scm that run model files.
struct ModelFileProcedures {
  scheme::SExpression makeModule, loadFile, ref, callProcedure, startBudget, budgetOverrun;
};
ModelFileProcedures modelFile;

scheme::SExpression lookUp(const char* name) {
  return scheme::protectFromGC(scheme::eval(scheme::makeSymbol(name)));
}

class Initializer {
public:
  Initializer() {
    scheme::startUp();
    const struct {
      const char* name;
      int value;
    } constants[] = {
        {"GL_POLYGON", GL_POLYGON},
        {"GL_QUADS", GL_QUADS},
        {"GL_QUAD_STRIP", GL_QUAD_STRIP},
        {"GL_POINTS", GL_POINTS},
        {"GL_TRIANGLES", GL_TRIANGLES},
        {"GL_LINES", GL_LINES},
        {"GL_LINE_LOOP", GL_LINE_LOOP},
        {"GL_TRIANGLE_FAN", GL_TRIANGLE_FAN},
        {"GL_TEXTURE_2D", GL_TEXTURE_2D},
        {"GL_LIGHTING", GL_LIGHTING},
        {"GL_BLEND", GL_BLEND},
        {"GL_CULL_FACE", GL_CULL_FACE},
        {"GL_DEPTH_TEST", GL_DEPTH_TEST},
        {"GL_COLOR_MATERIAL", GL_COLOR_MATERIAL},
        {"GL_FLAT", GL_FLAT},
        {"GL_SMOOTH", GL_SMOOTH},
        {"GL_FRONT", GL_FRONT},
        {"GL_BACK", GL_BACK},
        {"GL_FRONT_AND_BACK", GL_FRONT_AND_BACK},
        {"GL_EMISSION", GL_EMISSION},
        {"GL_AMBIENT", GL_AMBIENT},
        {"GL_DIFFUSE", GL_DIFFUSE},
        {"GL_SPECULAR", GL_SPECULAR},
        {"GL_AMBIENT_AND_DIFFUSE", GL_AMBIENT_AND_DIFFUSE},
        {"GL_ALL_ATTRIB_BITS", 0xFFFFF},
    };
    for (const auto& constant : constants) scheme::define(constant.name, scheme::SExpression(constant.value));

    scheme::definePrimitives({
        {"gl-color", gl_color},
        {"gl-normal", gl_normal},
        {"gl-tex-coord", gl_tex_coord},
        {"gl-vertex", gl_vertex},
        {"gl-begin", gl_begin},
        {"gl-end", gl_end},
        {"gl-enable", gl_enable},
        {"gl-disable", gl_disable},
        {"gl-shade-model", gl_shade_model},
        {"gl-push-matrix", gl_push_matrix},
        {"gl-pop-matrix", gl_pop_matrix},
        {"gl-load-identity", gl_load_identity},
        {"gl-translate", gl_translate},
        {"gl-rotate", gl_rotate},
        {"gl-scale", gl_scale},
        {"gl-push-attrib", gl_push_attrib},
        {"gl-pop-attrib", gl_pop_attrib},
        {"gl-bind-texture", gl_bind_texture},
        {"gl-material-shininess", gl_material_shininess},
        {"gl-material-ambient", gl_material_ambient},
        {"gl-material-specular", gl_material_specular},
        {"gl-material-diffuse", gl_material_diffuse},
        {"gl-material-emission", gl_material_emission},
        {"gl-material-ambient-and-diffuse", gl_material_ambient_and_diffuse},
        {"gl-color-material", gl_color_material},
        {"gl-enable-all-lights", gl_enable_all_lights},
    });

    try {
      scheme::evalFile(getSharedFileName("scheme-model-format.scm"));
      modelFile.makeModule = lookUp("make-model-file-module");
      modelFile.loadFile = lookUp("load-model-file");
      modelFile.ref = lookUp("model-file-ref");
      modelFile.callProcedure = lookUp("call-model-file-procedure");
      modelFile.startBudget = lookUp("start-model-load-budget");
      modelFile.budgetOverrun = lookUp("model-load-budget-overrun");
    } catch (scheme::SchemeException const& exception) {
      std::fprintf(stderr, "FATAL: could not load scheme-model-format.scm: %s\n",
                   scheme::print(exception.exception).c_str());
      std::exit(1);
    }
    std::fprintf(stderr, "The scheme-model-format primitives were defined.\n");
  }
};
Initializer theInitializer;

// The state of one load, put back on every way out of Model::loadScheme.
class LoadInProgress {
public:
  LoadInProgress(ModelTexturesMap& textures, bool serverSide) {
    currentTexturesMap = &textures;
    serverSideLoad = serverSide;
  }
  LoadInProgress(const LoadInProgress&) = delete;
  LoadInProgress& operator=(const LoadInProgress&) = delete;
  ~LoadInProgress() {
    currentTexturesMap = nullptr;
    serverSideLoad = false;
    nesting = FrameNesting();
  }
};

// Model code that runs outside a frame's list (the file's forms, initialize
// and finalize) leaves the viewer's OpenGL state and matrix as it found them.
class GuardedModelCode {
public:
  explicit GuardedModelCode(bool serverSide) : serverSide(serverSide) {
    if (serverSide) return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    nesting.recording = true;
  }
  GuardedModelCode(const GuardedModelCode&) = delete;
  GuardedModelCode& operator=(const GuardedModelCode&) = delete;
  ~GuardedModelCode() {
    if (serverSide) return;
    closeOpenDrawing();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
  }

private:
  bool serverSide;
};

// Loads nested in the outermost one share its budget.
int budgetsOpen = 0;

// How the model code of this load spent its budget; empty while it has not.
std::string budgetOverrun() {
  scheme::SExpression overrun = scheme::call(modelFile.budgetOverrun);
  return overrun.isBoolean() ? std::string() : overrun.toString();
}

// After an error of model code: when it spent the load's budget, the load
// is abandoned.
void abandonIfTheBudgetIsSpent(const std::string& fileName) {
  std::string overrun = budgetOverrun();
  if (overrun.empty()) return;
  std::fprintf(stderr, "Model::loadScheme(): WARNING: the model code of %s is abandoned: %s\n",
               fileName.c_str(), overrun.c_str());
  throw ModelCodeOverrunException(fileName, overrun);
}

void warn(const std::string& what, const std::string& fileName) {
  std::fprintf(stderr, "Model::loadScheme(): WARNING: error in %s in %s\n", what.c_str(),
               fileName.c_str());
}

scheme::SchemeException wrongSize(scheme::SExpression size) {
  return scheme::SchemeException(
      scheme::list(scheme::list(scheme::makeSymbol("wrong-type-arg"), size)));
}

// The first three elements of `size`, which must be finite numbers.
Vector toSize(scheme::SExpression size) {
  if (!size.isProperList() || size.length() < 3) throw wrongSize(size);
  scheme::SExpression elements[] = {scheme::car(size), scheme::cadr(size), scheme::caddr(size)};
  float values[3];
  for (int i = 0; i < 3; ++i) {
    if (!elements[i].isNumber()) throw wrongSize(size);
    values[i] = elements[i].toFloat();
    if (!std::isfinite(values[i])) throw wrongSize(size);
  }
  return Vector(values[0], values[1], values[2]);
}

}  // namespace

ModelCodeBudget::ModelCodeBudget() {
  if (budgetsOpen++ == 0) scheme::call(modelFile.startBudget);
}

ModelCodeBudget::~ModelCodeBudget() { --budgetsOpen; }

void Model::loadScheme(const std::string& fileName, int usedStates, bool onlyFirstFrame,
                       bool serverSide) {
  ModelCodeBudget budget;
  LoadInProgress load(textures, serverSide);

  scheme::SExpression module;
  try {
    GuardedModelCode guard(serverSide);
    module = scheme::call(modelFile.makeModule);
    scheme::call(modelFile.loadFile, module, scheme::makeString(fileName));
  } catch (scheme::SchemeException const&) {
    abandonIfTheBudgetIsSpent(fileName);
    std::fprintf(stderr, "Model::loadScheme(): WARNING: error in loading the file %s\n",
                 fileName.c_str());
    return;
  }

  try {
    GuardedModelCode guard(serverSide);
    scheme::call(modelFile.callProcedure, scheme::call(modelFile.ref, module, scheme::makeSymbol("initialize")),
                 scheme::eol);
  } catch (scheme::SchemeException const&) {
    abandonIfTheBudgetIsSpent(fileName);
    warn("(initialize)", fileName);
  }

  scheme::SExpression draw = scheme::eol;
  try {
    draw = scheme::call(modelFile.ref, module, scheme::makeSymbol("draw"));
  } catch (scheme::SchemeException const&) {
    warn("draw", fileName);
  }

  scheme::SExpression sizeAsSExpression;
  try {
    sizeAsSExpression = scheme::call(modelFile.ref, module, scheme::makeSymbol("size"));
  } catch (scheme::SchemeException const&) {
    warn("size", fileName);
    sizeAsSExpression = scheme::list(scheme::SExpression(1), scheme::SExpression(1), scheme::SExpression(1));
  }
  const Vector size = toSize(sizeAsSExpression);

  for (int i = 0; i < framesNo; ++i) {
    ModelState theStateThisFrameBelongsTo = absoluteFrameIndexToState(i);
    int relativeFrameIndex = i - stateToIndexOffset(theStateThisFrameBelongsTo);
    if (!shouldWeLoadFrame(theStateThisFrameBelongsTo, relativeFrameIndex, usedStates, onlyFirstFrame))
      continue;
    DisplayListFrame* newFrame = new DisplayListFrame();
    if (serverSide) {
      newFrame->setSize(size);
      mergeFrame(i, newFrame);
      continue;
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    newFrame->beginDefinition(size);
    nesting.recording = true;
    float completionRatio =
        float(relativeFrameIndex) / float(stateToFramesNo(theStateThisFrameBelongsTo) - 1);
    scheme::SExpression result = scheme::eol;
    bool spent = false;
    try {
      result = scheme::call(modelFile.callProcedure, draw,
                            scheme::list(scheme::SExpression(int(theStateThisFrameBelongsTo)),
                                         scheme::SExpression(completionRatio)));
    } catch (scheme::SchemeException const&) {
      spent = !budgetOverrun().empty();
      if (!spent) {
        std::ostringstream call;
        call << "(draw " << int(theStateThisFrameBelongsTo) << " " << completionRatio << ")";
        warn(call.str(), fileName);
      }
    }
    closeOpenDrawing();
    newFrame->endDefinition();
    glPopMatrix();
    if (spent) {
      delete newFrame;
      abandonIfTheBudgetIsSpent(fileName);
    }
    if (result.isBoolean() && !result.toBool())
      delete newFrame;
    else
      mergeFrame(i, newFrame);
  }

  try {
    GuardedModelCode guard(serverSide);
    scheme::call(modelFile.callProcedure, scheme::call(modelFile.ref, module, scheme::makeSymbol("finalize")),
                 scheme::eol);
  } catch (scheme::SchemeException const&) {
    abandonIfTheBudgetIsSpent(fileName);
    warn("(finalize)", fileName);
  }

  updateTranslationVector();
  std::fprintf(stderr, ".");
}
