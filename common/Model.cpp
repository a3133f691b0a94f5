/*
 * Keeps a model's frames in a fixed array of slots, finds the slot for a state and frame number,
 * and draws that frame under the model's scale and translation. One table of runs supplies the
 * offset, length and name of each state. Merging a frame at or before the first occupied slot
 * refreshes the translation and the squared base radius, which are both derived from that slot; a
 * change of scale refreshes the radius too. Drawing falls back to a state's first frame and can
 * add a pulsing translucent box.
 */
#include "Model.h"

#include <GL/gl.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "SlidingFloat.h"

namespace {

struct StateRun {
  ModelState state;
  int firstSlot;
  int framesNo;
  const char* name;
};

// The runs are contiguous and cover the slots 0 to 197.
const StateRun stateRuns[] = {
    {standState, 0, 40, "stand"},       {runState, 40, 6, "run"},
    {attackState, 46, 8, "attack"},     {painState, 54, 12, "pain"},
    {jumpState, 66, 6, "jump"},         {flipState, 72, 12, "flip"},
    {saluteState, 84, 11, "salute"},    {tauntState, 95, 17, "taunt"},
    {waveState, 112, 11, "wave"},       {pointState, 123, 12, "point"},
    {crstandState, 135, 19, "crstand"}, {crwalkState, 154, 6, "crwalk"},
    {crattackState, 160, 9, "crattack"}, {crpainState, 169, 4, "crpain"},
    {crdeathState, 173, 5, "crdeath"},  {death1State, 178, 6, "death1"},
    {death2State, 184, 6, "death2"},    {death3State, 190, 8, "death3"},
};

// The abort still ends the process where NDEBUG removes the assert, so callers need no return
// value after it.
[[noreturn]] void unreachable() {
  std::fprintf(stderr, "You don't reach this point, do you?\n");
  assert(false);
  std::abort();
}

// Compares whole values, not bits: 0, or a mask of two states such as 3, matches no run and gives
// null.
const StateRun* findRun(int state) {
  for (const StateRun& run : stateRuns)
    if (run.state == state) return &run;
  return nullptr;
}

const StateRun& runOf(ModelState state) {
  const StateRun* run = findRun(state);
  if (run == nullptr) unreachable();
  return *run;
}

// One alpha for every shaded box, so all highlighted objects pulse together.
SlidingFloat boundingBoxAlpha(0.0f, 0.25f, 0.0f);

class Initializer {
public:
  Initializer() {
    boundingBoxAlpha.setMaximum(0.7f);
    boundingBoxAlpha.setMinimum(0.1f);
  }
};
// Constructed after boundingBoxAlpha because objects of one file are initialized in order of
// definition, so the limits are set on a live object.
Initializer theInitializer;

}  // namespace

// Null slots and a first index of framesNo together mean an empty model; merging and clearing both
// rely on this.
Model::Model()
    : frames(), scale(1, 1, 1), firstFrameIndex(framesNo), translationVector(0, 0, 0),
      squaredBaseRadius(0) {}

// The slots are raw owning pointers, so a memberwise copy would have two models deleting the same
// frames.
Model::Model(const Model&) {
  std::fprintf(stderr,
               "Model::Model(const Model&): FATAL: this copy constructor should\n"
               "never be called.\n");
  std::exit(1);
}

Model::~Model() { clear(); }

void Model::clear() {
  for (Frame*& frame : frames) {
    delete frame;
    frame = nullptr;
  }
  textures.clear();
  firstFrameIndex = framesNo;
}

int Model::stateToIndexOffset(ModelState state) { return runOf(state).firstSlot; }

int Model::stateToFramesNo(ModelState state) { return runOf(state).framesNo; }

std::string Model::stateToName(ModelState state) { return runOf(state).name; }

bool Model::isAState(int value) { return findRun(value) != nullptr; }

ModelState Model::absoluteFrameIndexToState(int absoluteFrameIndex) {
  for (const StateRun& run : stateRuns)
    if (absoluteFrameIndex >= run.firstSlot && absoluteFrameIndex < run.firstSlot + run.framesNo)
      return run.state;
  unreachable();
}

// Wraps the frame number within the state's run. For runState (first slot 40, 6 frames), frame 8
// gives 2 and slot 42; frame -1 leaves a remainder of -1, which becomes 5 and slot 45.
int Model::computeAbsoluteFrameIndex(ModelState state, int frameIndex) {
  const StateRun& run = runOf(state);
  int relative = frameIndex % run.framesNo;
  while (relative < 0) relative += run.framesNo;
  return run.firstSlot + relative;
}

bool Model::shouldWeLoadFrame(ModelState state, int relativeFrameIndex, int usedStates,
                              bool onlyFirstFrame) {
  // Here the mask may combine states: with 5, stand and attack frames pass and run frames do not.
  // With onlyFirstFrame, just relative frame 0 of each chosen state passes.
  return (state & usedStates) != 0 && !(onlyFirstFrame && relativeFrameIndex != 0);
}

Frame* Model::getFrame(ModelState state, int relativeFrameIndex) const {
  return frames[computeAbsoluteFrameIndex(state, relativeFrameIndex)];
}

Frame* Model::getFrame(int absoluteFrameIndex) const {
  if (absoluteFrameIndex < 0 || absoluteFrameIndex >= framesNo) return nullptr;
  return frames[absoluteFrameIndex];
}

void Model::setScale(TemplateVector<float> scale_) {
  scale = scale_;
  // The radius is cached from the scaled size, so it would go stale if the scale changed without
  // this call.
  updateSquaredBaseRadius();
}

void Model::setScale(float uniformScale) { setScale(Vector(uniformScale, uniformScale, uniformScale)); }

Vector Model::getUnscaledSize() const {
  if (firstFrameIndex >= framesNo || frames[firstFrameIndex] == nullptr) {
    std::fprintf(stderr, "Model::getUnscaledSize(): WARNING: querying an empty model about size\n");
    return Vector(0, 0, 0);
  }
  return frames[firstFrameIndex]->getSize();
}

Vector Model::getSize() const {
  Vector unscaled = getUnscaledSize();
  return Vector(unscaled.dx * scale.dx, unscaled.dy * scale.dy, unscaled.dz * scale.dz);
}

float Model::getSquaredBaseRadius() const { return squaredBaseRadius; }

void Model::updateFirstFrameIndex() {
  firstFrameIndex = framesNo;
  for (int i = 0; i < framesNo; ++i)
    if (frames[i] != nullptr) {
      firstFrameIndex = i;
      return;
    }
}

// The order matters: the translation and the radius both read firstFrameIndex, so it is searched
// for first.
void Model::updateTranslationVector() {
  updateFirstFrameIndex();
  translationVector = firstFrameIndex < framesNo ? frames[firstFrameIndex]->getTranslationVector()
                                                 : Vector(0, 0, 0);
  updateSquaredBaseRadius();
}

void Model::updateSquaredBaseRadius() {
  // An empty model has no radius; asking for its size would only warn.
  if (firstFrameIndex >= framesNo) {
    squaredBaseRadius = 0;
    return;
  }
  Vector size = getSize();
  // Half the larger horizontal side, height ignored: a scaled size of 4 by 6 in x and z gives a
  // radius of 3 and a stored value of 9.
  float r = size.dx / 2 > size.dz / 2 ? size.dx / 2 : size.dz / 2;
  squaredBaseRadius = r * r;
}

// Takes ownership of newFrame. An empty slot stores it directly, a second frame wraps both in a
// ComposedFrame, and later ones join that composition. The index is not checked, so it must lie
// between 0 and framesNo - 1.
void Model::mergeFrame(int absoluteFrameIndex, Frame* newFrame) {
  Frame*& slot = frames[absoluteFrameIndex];
  if (slot == nullptr) {
    slot = newFrame;
  } else if (ComposedFrame* composed = dynamic_cast<ComposedFrame*>(slot)) {
    composed->addFrame(newFrame);
  } else {
    slot = new ComposedFrame(slot, newFrame);
  }
  // Equality counts too, since a frame composed into the first slot can change its size. A frame
  // in a later slot leaves the derived values alone.
  if (firstFrameIndex >= absoluteFrameIndex) updateTranslationVector();
}

void Model::draw(int state, int frameNo, bool lit) {
  Frame* frame = nullptr;
  if (isAState(state)) {
    ModelState modelState = static_cast<ModelState>(state);
    frame = frames[computeAbsoluteFrameIndex(modelState, frameNo)];
    // A model loaded with first frames only still draws: run frame 3 looks in slot 43, finds it
    // empty and uses slot 40.
    if (frame == nullptr) frame = frames[stateToIndexOffset(modelState)];
  }
  if (frame != nullptr) {
    glPushMatrix();
    glScalef(scale.dx, scale.dy, scale.dz);
    // OpenGL applies the last transformation to the vertices first, so the translation acts in
    // unscaled units and the scale then acts on the shifted model.
    glTranslatef(translationVector.dx, translationVector.dy, translationVector.dz);
    frame->draw();
    glPopMatrix();
  } else {
    std::string name = isAState(state) ? stateToName(static_cast<ModelState>(state))
                                       : std::to_string(state);
    std::fprintf(stderr, "Model::draw(): WARNING %p: drawing in non-existant state \"%s\".\n",
                 static_cast<void*>(this), name.c_str());
  }
  if (lit) drawShadedBoundingBox(0.5f, 0.5f, 1.0f);
}

void Model::drawShadedBoundingBox(float r, float g, float b) {
  float a = boundingBoxAlpha.getValue();
  // The pulse turns round only on exact equality with a limit; between the limits the current
  // slide simply goes on.
  if (a == boundingBoxAlpha.getMinimum())
    boundingBoxAlpha.up();
  else if (a == boundingBoxAlpha.getMaximum())
    boundingBoxAlpha.down();

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_TEXTURE_2D);
  // The top and bottom quads wind the same way, so culling would drop one of them from outside the
  // box.
  glDisable(GL_CULL_FACE);
  // Under lighting the colour would give way to the material: an opaque
  // grey box hiding the object instead of a translucent tinted one.
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(r, g, b, a);
  glPushMatrix();
  glScalef(scale.dx, scale.dy, scale.dz);
  Vector size = getUnscaledSize();
  // One percent larger than the model, so that the box's faces do not coincide with the model's
  // outermost surfaces and flicker in the depth test.
  drawBoundingBoxVertices(Vector(size.dx * 1.01f, size.dy * 1.01f, size.dz * 1.01f));
  glPopMatrix();
  glPopAttrib();
}

void Model::drawBoundingBoxVertices(TemplateVector<float> const& size) const {
  const float w = size.dx / 2, h = size.dy, d = size.dz / 2;
  const float corners[6][4][3] = {
      {{-w, 0, d}, {w, 0, d}, {w, 0, -d}, {-w, 0, -d}},  // bottom
      {{-w, h, d}, {w, h, d}, {w, h, -d}, {-w, h, -d}},  // top
      {{-w, h, d}, {w, h, d}, {w, 0, d}, {-w, 0, d}},    // front
      {{-w, h, -d}, {w, h, -d}, {w, 0, -d}, {-w, 0, -d}},  // back
      {{-w, 0, d}, {-w, h, d}, {-w, h, -d}, {-w, 0, -d}},  // left
      {{w, 0, d}, {w, h, d}, {w, h, -d}, {w, 0, -d}},    // right
  };
  glBegin(GL_QUADS);
  for (const auto& face : corners)
    for (const auto& corner : face) glVertex3f(corner[0], corner[1], corner[2]);
  glEnd();
}

void Model::drawExtremePoints(int objectId) {
  Vector size = getUnscaledSize();
  glPushMatrix();
  glScalef(scale.dx, scale.dy, scale.dz);
  for (int k = 0; k < 8; ++k) {
    // Each corner gets its own selection name, so a hit gives the object as name / 8 and the
    // corner as name % 8: object 3 uses 24 to 31. In k, bit 4 picks the x side, bit 2 the height
    // and bit 1 the z side; k = 5 is the bottom corner at positive x and z. A name cannot be
    // loaded between glBegin and glEnd.
    glLoadName(objectId * 8 + k);
    glBegin(GL_POINTS);
    glVertex3f(k & 4 ? size.dx / 2 : -size.dx / 2, k & 2 ? size.dy : 0,
               k & 1 ? size.dz / 2 : -size.dz / 2);
    glEnd();
  }
  glPopMatrix();
}
