// Scheme model files: a model described by a small Scheme program that
// defines its `size' (dx dy dz) and a procedure (draw state ratio) drawing any
// frame with the gl- primitives, which this unit registers at start-up
// together with the gl_ constants. loadSchemeInto (ModelLoad.h) records the
// calls of each wanted frame into the load's record, from which the viewer
// builds one display list per frame. The file runs in a module of its own
// (see scheme-model-format.scm).
//
// The gl- primitives make no OpenGL call: during a load they record, and
// what a frame's draw call leaves open is closed before its record ends, so
// one faulty frame cannot spoil the drawing of the others: gl-begin does
// not nest, gl-pop-matrix and gl-pop-attrib cannot pop more than the frame
// pushed, and pushes are limited so that a replayed list cannot overflow
// the viewer's stacks (DrawingNesting). Outside a frame (the file's
// top-level forms, initialize and finalize) the same checks apply and
// nothing is recorded; outside a load nothing is checked or recorded.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "Archive.h"
#include "Filesystem.h"
#include "ModelLoad.h"
#include "Scheme.h"
#include "SchemePrimitive.h"

namespace {

// The Scheme model file being loaded, while its code runs.
struct SchemeLoad {
  ModelLoad& load;
  std::string directory;  // where its textures are
  DrawingNesting nesting;
  RecordedFrame* frame = nullptr;  // the frame being drawn, if any
  // A bound the model's code passed: the load is refused even when the
  // code caught the error.
  std::optional<ModelLoadRefusedException> refusal;
};
SchemeLoad* currentLoad = nullptr;

// Checks one call against the nesting and records it into the frame being
// drawn.
void record(DrawingCall const& call) {
  if (currentLoad == nullptr) return;
  if (char const* broken = currentLoad->nesting.admit(call.operation))
    throw scheme::PrimitiveError("unbalanced-drawing", broken);
  if (currentLoad->frame == nullptr) return;
  try {
    currentLoad->load.account.chargeDrawingCall();
  } catch (ModelLoadRefusedException const& refusal) {
    currentLoad->refusal.emplace(refusal);
    throw scheme::PrimitiveError("model-too-large", refusal.bound);
  }
  currentLoad->frame->calls.push_back(call);
}

DrawingArgument number(float value) {
  DrawingArgument argument;
  argument.number = value;
  return argument;
}

DrawingArgument integer(int value) {
  DrawingArgument argument;
  argument.integer = value;
  return argument;
}

// A primitive's body: `convert` fills the call's arguments from the
// primitive's, then the call is recorded.
template <class Convert> SCM drawing(DrawingOperation operation, Convert&& convert) {
  return scheme::primitive([&] {
    DrawingCall call{operation, {}};
    convert(call);
    record(call);
    return scheme::unspecified;
  });
}
using scheme::floatArgument;
using scheme::intArgument;

SCM gl_color(SCM r, SCM g, SCM b, SCM a) {
  return drawing(DrawingOperation::color, [&](DrawingCall& call) {
    call.arguments = {number(floatArgument(r)), number(floatArgument(g)), number(floatArgument(b)),
                     number(floatArgument(a))};
  });
}

SCM gl_normal(SCM dx, SCM dy, SCM dz) {
  return drawing(DrawingOperation::normal, [&](DrawingCall& call) {
    call.arguments = {number(floatArgument(dx)), number(floatArgument(dy)), number(floatArgument(dz))};
  });
}

SCM gl_tex_coord(SCM s, SCM t) {
  return drawing(DrawingOperation::texCoord,
                 [&](DrawingCall& call) { call.arguments = {number(floatArgument(s)), number(floatArgument(t))}; });
}

SCM gl_vertex(SCM x, SCM y, SCM z) {
  return drawing(DrawingOperation::vertex, [&](DrawingCall& call) {
    call.arguments = {number(floatArgument(x)), number(floatArgument(y)), number(floatArgument(z))};
  });
}

SCM gl_begin(SCM what) {
  return drawing(DrawingOperation::begin, [&](DrawingCall& call) { call.arguments = {integer(intArgument(what))}; });
}

SCM gl_end() {
  return drawing(DrawingOperation::end, [](DrawingCall&) {});
}

SCM gl_enable(SCM what) {
  return drawing(DrawingOperation::enable, [&](DrawingCall& call) { call.arguments = {integer(intArgument(what))}; });
}

SCM gl_disable(SCM what) {
  return drawing(DrawingOperation::disable, [&](DrawingCall& call) { call.arguments = {integer(intArgument(what))}; });
}

SCM gl_shade_model(SCM what) {
  return drawing(DrawingOperation::shadeModel, [&](DrawingCall& call) { call.arguments = {integer(intArgument(what))}; });
}

SCM gl_push_matrix() {
  return drawing(DrawingOperation::pushMatrix, [](DrawingCall&) {});
}

SCM gl_pop_matrix() {
  return drawing(DrawingOperation::popMatrix, [](DrawingCall&) {});
}

SCM gl_load_identity() {
  return drawing(DrawingOperation::loadIdentity, [](DrawingCall&) {});
}

SCM gl_translate(SCM dx, SCM dy, SCM dz) {
  return drawing(DrawingOperation::translate, [&](DrawingCall& call) {
    call.arguments = {number(floatArgument(dx)), number(floatArgument(dy)), number(floatArgument(dz))};
  });
}

constexpr double pi = 3.14159265358979323846;

// Model files give angles in radians while glRotatef expects degrees; an angle of pi / 2 becomes
// 90.
float radiantsToDegrees(float angle) { return float(angle * 180 / pi); }

SCM gl_rotate(SCM a, SCM dx, SCM dy, SCM dz) {
  return drawing(DrawingOperation::rotate, [&](DrawingCall& call) {
    call.arguments = {number(radiantsToDegrees(floatArgument(a))), number(floatArgument(dx)),
                     number(floatArgument(dy)), number(floatArgument(dz))};
  });
}

SCM gl_scale(SCM dx, SCM dy, SCM dz) {
  return drawing(DrawingOperation::scale, [&](DrawingCall& call) {
    call.arguments = {number(floatArgument(dx)), number(floatArgument(dy)), number(floatArgument(dz))};
  });
}

SCM gl_push_attrib(SCM what) {
  return drawing(DrawingOperation::pushAttrib, [&](DrawingCall& call) { call.arguments = {integer(intArgument(what))}; });
}

SCM gl_pop_attrib() {
  return drawing(DrawingOperation::popAttrib, [](DrawingCall&) {});
}

// Texture names are member names of the model's archive, like its files;
// a picture that cannot be decoded binds nothing.
SCM gl_bind_texture(SCM texture_name) {
  return scheme::primitive([&] {
    std::string name = scheme::stringArgument(texture_name);
    if (currentLoad == nullptr) throw scheme::PrimitiveError("no-texture-map", "error caught from Lisp");
    if (!isAPlainMemberName(name)) throw scheme::PrimitiveError("bad-texture-name", "error caught from Lisp");
    if (currentLoad->load.serverSide) return scheme::unspecified;
    int index;
    try {
      index = currentLoad->load.texture(memberOf(currentLoad->directory, name));
    } catch (ModelLoadRefusedException const& refusal) {
      currentLoad->refusal.emplace(refusal);
      throw scheme::PrimitiveError("model-too-large", refusal.bound);
    }
    if (index >= 0) record(DrawingCall{DrawingOperation::bindTexture, {integer(index)}});
    return scheme::unspecified;
  });
}

SCM gl_material_shininess(SCM face, SCM shininess) {
  return drawing(DrawingOperation::materialShininess,
                 [&](DrawingCall& call) { call.arguments = {integer(intArgument(face)), number(floatArgument(shininess))}; });
}

SCM gl_material(SCM face, DrawingOperation operation, SCM r, SCM g, SCM b, SCM a) {
  return drawing(operation, [&](DrawingCall& call) {
    call.arguments = {integer(intArgument(face)), number(floatArgument(r)), number(floatArgument(g)),
                     number(floatArgument(b)), number(floatArgument(a))};
  });
}

SCM gl_material_ambient(SCM face, SCM r, SCM g, SCM b, SCM a) {
  return gl_material(face, DrawingOperation::materialAmbient, r, g, b, a);
}
SCM gl_material_specular(SCM face, SCM r, SCM g, SCM b, SCM a) {
  return gl_material(face, DrawingOperation::materialSpecular, r, g, b, a);
}
SCM gl_material_diffuse(SCM face, SCM r, SCM g, SCM b, SCM a) {
  return gl_material(face, DrawingOperation::materialDiffuse, r, g, b, a);
}
SCM gl_material_emission(SCM face, SCM r, SCM g, SCM b, SCM a) {
  return gl_material(face, DrawingOperation::materialEmission, r, g, b, a);
}
SCM gl_material_ambient_and_diffuse(SCM face, SCM r, SCM g, SCM b, SCM a) {
  return gl_material(face, DrawingOperation::materialAmbientAndDiffuse, r, g, b, a);
}

SCM gl_color_material(SCM face, SCM mode) {
  return drawing(DrawingOperation::colorMaterial,
                 [&](DrawingCall& call) { call.arguments = {integer(intArgument(face)), integer(intArgument(mode))}; });
}

// The lights are counted when the viewer replays the call.
SCM gl_enable_all_lights() {
  return drawing(DrawingOperation::enableAllLights, [](DrawingCall&) {});
}

// The procedures of scheme-model-format.scm that run model files.
struct ModelFileProcedures {
  // Handles to the Scheme procedures, filled once by Initializer and read by every load.
  scheme::SExpression makeModule, loadFile, ref, callProcedure;
};
// Must stay defined above theInitializer: objects in one source file are initialised in order of
// definition, and that constructor assigns to this one.
ModelFileProcedures modelFile;

scheme::SExpression lookUp(const char* name) {
  // Evaluating the symbol gives the procedure bound to it. The result is protected from the
  // collector because it is kept in a global for later loads. An unbound name raises a
  // SchemeException, which Initializer treats as fatal.
  return scheme::protectFromGC(scheme::eval(scheme::makeSymbol(name)));
}

class Initializer {
public:
  // The order matters: Scheme must be running before anything is defined, and the constants and
  // primitives come before scheme-model-format.scm so that its forms can refer to them. The
  // procedures can be looked up only once that file has been evaluated.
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
    // Each constant becomes a Scheme integer, the form in which intArgument takes it back when a
    // model passes it to a primitive.
    for (const auto& constant : constants) scheme::define(constant.name, scheme::SExpression(constant.value));

    // This table offers no way to choose the matrix mode, so a model's matrix calls act on the
    // modelview stack that loadScheme and GuardedModelCode select.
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
    } catch (scheme::SchemeException const& exception) {
      std::fprintf(stderr, "FATAL: could not load scheme-model-format.scm: %s\n",
                   scheme::print(exception.exception).c_str());
      // No model file could be run without these procedures, so the program stops during start-up
      // instead of failing at each load.
      std::exit(1);
    }
    std::fprintf(stderr, "The scheme-model-format primitives were defined.\n");
  }
};
Initializer theInitializer;

// The load is the current one while its code runs, and no longer on any
// way out.
class CurrentLoad {
public:
  explicit CurrentLoad(SchemeLoad& load) { currentLoad = &load; }
  CurrentLoad(const CurrentLoad&) = delete;
  CurrentLoad& operator=(const CurrentLoad&) = delete;
  ~CurrentLoad() { currentLoad = nullptr; }
};

// After a stretch of the model's code: a bound it passed refuses the load,
// and what it left open outside a frame is forgotten.
void endCodeStretch(SchemeLoad& load) {
  if (load.refusal) throw *load.refusal;
  load.nesting = DrawingNesting();
}

void warn(const std::string& what, const std::string& fileName) {
  std::fprintf(stderr, "Model::loadScheme(): WARNING: error in %s in %s\n", what.c_str(), fileName.c_str());
}

scheme::SchemeException wrongSize(scheme::SExpression size) {
  return scheme::SchemeException(scheme::list(scheme::list(scheme::makeSymbol("wrong-type-arg"), size)));
}

// The first three elements of `size`, which must be finite numbers.
Vector toSize(scheme::SExpression size) {
  // The list test comes first so that length and the accessors only meet a proper list. (1 2 3 4)
  // is accepted and its 4 ignored, while (1 2) is refused.
  if (!size.isProperList() || size.length() < 3) throw wrongSize(size);
  scheme::SExpression elements[] = {scheme::car(size), scheme::cadr(size), scheme::caddr(size)};
  float values[3];
  for (int i = 0; i < 3; ++i) {
    if (!elements[i].isNumber()) throw wrongSize(size);
    values[i] = elements[i].toFloat();
    // Infinities and NaN count as numbers in Scheme, so isNumber alone would let them into the
    // model's size.
    if (!std::isfinite(values[i])) throw wrongSize(size);
  }
  return Vector(values[0], values[1], values[2]);
}

scheme::SExpression callModelProcedure(scheme::SExpression module, const char* name, scheme::SExpression arguments) {
  return scheme::call(modelFile.callProcedure, scheme::call(modelFile.ref, module, scheme::makeSymbol(name)),
                      arguments);
}

// Draws the frame of slot `slot` into its record; false when draw drops it.
bool drawFrame(SchemeLoad& load, scheme::SExpression draw, int slot, RecordedFrame& frame,
               const std::string& fileName) {
  ModelState const state = Model::absoluteFrameIndexToState(slot);
  int const relativeFrameIndex = slot - Model::stateToIndexOffset(state);
  float const completionRatio = float(relativeFrameIndex) / float(Model::stateToFramesNo(state) - 1);
  load.frame = &frame;
  scheme::SExpression result = scheme::eol;
  try {
    result = scheme::call(modelFile.callProcedure, draw,
                          scheme::list(scheme::SExpression(int(state)), scheme::SExpression(completionRatio)));
  } catch (scheme::SchemeException const&) {
    if (!load.refusal) {
      std::ostringstream call;
      call << "(draw " << int(state) << " " << completionRatio << ")";
      warn(call.str(), fileName);
    }
  }
  load.frame = nullptr;
  if (load.refusal) throw *load.refusal;
  return !(result.isBoolean() && !result.toBool());
}

// What the frame's draw call left open, closed in its record.
void closeFrame(SchemeLoad& load, RecordedFrame& frame) {
  for (DrawingOperation operation : load.nesting.closingCalls()) {
    load.load.account.chargeDrawingCall();
    frame.calls.push_back(DrawingCall{operation, {}});
  }
  load.nesting = DrawingNesting();
}

}  // namespace

void loadSchemeInto(ModelLoad& load, const std::string& fileName, int usedStates) {
  SchemeLoad scheme{load, directoryOf(fileName), {}, nullptr, std::nullopt};
  CurrentLoad current(scheme);

  scheme::SExpression module;
  try {
    module = scheme::call(modelFile.makeModule);
    scheme::call(modelFile.loadFile, module, scheme::makeString(fileName));
  } catch (scheme::SchemeException const&) {
    endCodeStretch(scheme);
    std::fprintf(stderr, "Model::loadScheme(): WARNING: error in loading the file %s\n", fileName.c_str());
    return;
  }
  endCodeStretch(scheme);

  try {
    callModelProcedure(module, "initialize", scheme::eol);
  } catch (scheme::SchemeException const&) {
    endCodeStretch(scheme);
    warn("(initialize)", fileName);
  }
  endCodeStretch(scheme);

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

  for (int slot = 0; slot < Model::framesNo; ++slot) {
    ModelState const state = Model::absoluteFrameIndexToState(slot);
    if (!Model::shouldWeLoadFrame(state, slot - Model::stateToIndexOffset(state), usedStates, load.onlyFirstFrame))
      continue;
    RecordedFrame frame;
    frame.slot = slot;
    frame.kind = RecordedFrame::drawing;
    frame.size = size;
    if (!load.serverSide) {
      bool const kept = drawFrame(scheme, draw, slot, frame, fileName);
      closeFrame(scheme, frame);
      if (!kept) continue;
    }
    load.addFrame(std::move(frame));
  }

  try {
    callModelProcedure(module, "finalize", scheme::eol);
  } catch (scheme::SchemeException const&) {
    endCodeStretch(scheme);
    warn("(finalize)", fileName);
  }
  endCodeStretch(scheme);

  std::fprintf(stderr, ".");
}
