// Animated 3D models: 198 frame slots laid out as the animation of an MD2
// player model, grouped into 18 states, with a scale, the translation that
// puts the model's base on the origin, and the textures its frames use.
// A model is built from the record of a load (ModelRecord.h); loadMD2,
// loadScheme and loadArchive load a record in this process and build it.
#pragma once

#include <exception>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "TemplateVector.h"

using Vector = TemplateVector<float>;

// One bit per animation state; the values travel in update messages.
enum ModelState {
  standState = 1,
  runState = 2,
  attackState = 4,
  painState = 8,
  jumpState = 16,
  flipState = 32,
  saluteState = 64,
  tauntState = 128,
  waveState = 256,
  pointState = 512,
  crstandState = 1024,
  crwalkState = 2048,
  crattackState = 4096,
  crpainState = 8192,
  crdeathState = 16384,
  death1State = 32768,
  death2State = 65536,
  death3State = 131072
};

constexpr int allStates = 0x3FFFF;
// Stand, run, attack, pain, flip, salute, taunt, wave, point and death3.
constexpr int allStatesWeUse = 0x203EF;

// A model file (or archive) could not be loaded; names the file, and says
// what went wrong when the loader knows ("damaged MD2 file body.md2").
class FileLoadException : public std::exception {
public:
  explicit FileLoadException(const std::string& fileName_, const std::string& problem = "")
      : fileName(fileName_), description(problem.empty() ? fileName_ + " cannot be loaded" : problem) {}
  const char* what() const noexcept override { return description.c_str(); }

  const std::string fileName;

private:
  std::string description;
};

class Frame {
public:
  virtual ~Frame() = default;
  virtual void draw() const = 0;
  virtual Vector getSize() = 0;
  virtual Vector getTranslationVector() = 0;
};

// One triangle in the interleaved layout T2F_N3F_V3F.
struct TrianglesFrameTriangle {
  float textureCoordinates1S, textureCoordinates1T;
  float normal1Dx, normal1Dy, normal1Dz;
  float point1X, point1Y, point1Z;
  float textureCoordinates2S, textureCoordinates2T;
  float normal2Dx, normal2Dy, normal2Dz;
  float point2X, point2Y, point2Z;
  float textureCoordinates3S, textureCoordinates3T;
  float normal3Dx, normal3Dy, normal3Dz;
  float point3X, point3Y, point3Z;
};

// Textured triangles drawn in immediate mode (the MD2 reader makes them).
class TrianglesFrame : public Frame {
public:
  TrianglesFrame();
  TrianglesFrame(const TrianglesFrame&) = delete;
  TrianglesFrame& operator=(const TrianglesFrame&) = delete;
  ~TrianglesFrame() override;

  void setTrianglesNo(int n);
  void setTriangle(int i, TrianglesFrameTriangle const& triangle);
  void setTextureName(unsigned int name);

  void draw() const override;
  Vector getSize() override;
  Vector getTranslationVector() override;

  int getTrianglesNo() const { return trianglesNo; }
  TrianglesFrameTriangle const* getTriangles() const { return triangles; }
  unsigned int getTextureName() const { return textureName; }

private:
  void updateSizeAndTranslationVector();

  int trianglesNo;
  TrianglesFrameTriangle* triangles;
  Vector size;
  Vector translationVector;
  bool areSizeAndTranslationVectorUpToDate;
  unsigned int textureName;
};

// An OpenGL display list with a declared size (Scheme model files make
// them); in the world host a size without a list.
class DisplayListFrame : public Frame {
public:
  DisplayListFrame();
  DisplayListFrame(const DisplayListFrame&) = delete;
  DisplayListFrame& operator=(const DisplayListFrame&) = delete;
  ~DisplayListFrame() override;

  // Between the two, the OpenGL drawing issued is recorded into the list.
  void beginDefinition(Vector const& size_);
  void endDefinition();
  void setSize(Vector size_);

  void draw() const override;
  Vector getSize() override;
  Vector getTranslationVector() override;

private:
  void destroyTheDisplayListIfAny();

  unsigned int name;
  Vector size;
};

// Frames of several model files of one archive that share a slot.
class ComposedFrame : public Frame {
public:
  ComposedFrame(Frame* frame1, Frame* frame2);
  ComposedFrame(const ComposedFrame&) = delete;
  ComposedFrame& operator=(const ComposedFrame&) = delete;
  ~ComposedFrame() override;

  void addFrame(Frame* frame);

  void draw() const override;
  Vector getSize() override;
  Vector getTranslationVector() override;

private:
  void recomputeSize();

  std::list<Frame*> frames;
  Vector size;
  bool isSizeUpToDate;
};

struct ModelRecord;
struct RecordedTexture;

// A texture of a model: a picture in an OpenGL texture. The images of the
// viewer make them, and install their maker with setModelTextureMaker; the
// world host makes no textures.
class ModelTexture {
public:
  virtual ~ModelTexture() = default;
  virtual unsigned int getTextureName() const = 0;
};

using ModelTextureMaker = std::unique_ptr<ModelTexture> (*)(const RecordedTexture& picture);
void setModelTextureMaker(ModelTextureMaker maker);

class Model {
public:
  static constexpr int framesNo = 198;

  Model();
  Model(const Model&);
  Model& operator=(const Model&) = delete;
  virtual ~Model();

  static int stateToIndexOffset(ModelState state);
  static int stateToFramesNo(ModelState state);
  static std::string stateToName(ModelState state);
  static ModelState absoluteFrameIndexToState(int absoluteFrameIndex);
  static int computeAbsoluteFrameIndex(ModelState state, int frameIndex);
  // True for the 18 state values; others come from outside (world scripts).
  static bool isAState(int value);

  void setScale(TemplateVector<float> scale_);
  void setScale(float uniformScale);

  Vector getUnscaledSize() const;
  Vector getSize() const;
  float getSquaredBaseRadius() const;

  // `state` is an int because it comes from the world; a value that names
  // no state draws nothing but the warning.
  void draw(int state, int frameNo, bool lit);
  void drawShadedBoundingBox(float r, float g, float b);
  void drawExtremePoints(int objectId);

  void updateTranslationVector();

  // Adds the record's frames to the slots and makes its textures (display
  // lists and textures unless the record holds sizes only); the record has
  // been checked (decodeModelRecord) or comes from a loader of this process.
  void build(const ModelRecord& record);

  // Throw FileLoadException (and what else Model's loaders throw, see
  // ModelLoad.h) before any frame of this model changes.
  void loadMD2(const std::string& md2FileName, const std::string& textureFileName,
               int usedStates, bool onlyFirstFrame, bool serverSide);
  void loadScheme(const std::string& fileName, int usedStates, bool onlyFirstFrame,
                  bool serverSide);
  void loadArchive(const std::string& archiveFileName, const std::string& iconPathName,
                   int unfilteredUsedStates, bool onlyFirstFrame, bool serverSide);

  // What the loaders and tests read back: the frame of a slot (null when
  // empty) and the slot of the first frame (framesNo when there is none).
  Frame* getFrame(ModelState state, int relativeFrameIndex) const;
  Frame* getFrame(int absoluteFrameIndex) const;
  int getFirstFrameIndex() const { return firstFrameIndex; }
  Vector getTranslationVector() const { return translationVector; }
  Vector getScale() const { return scale; }
  std::size_t getTexturesNo() const { return textures.size(); }

  static bool shouldWeLoadFrame(ModelState state, int relativeFrameIndex, int usedStates,
                                bool onlyFirstFrame);

private:
  void clear();
  void mergeFrame(int absoluteFrameIndex, Frame* newFrame);
  void updateFirstFrameIndex();
  void updateSquaredBaseRadius();
  void drawBoundingBoxVertices(TemplateVector<float> const& size) const;

  Frame* frames[framesNo];
  Vector scale;
  int firstFrameIndex;
  Vector translationVector;
  std::vector<std::unique_ptr<const ModelTexture>> textures;
  float squaredBaseRadius;
};
