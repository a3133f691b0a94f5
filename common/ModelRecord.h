// What a model load makes, as plain data: the frames of the model's slots
// and the pictures of its textures. The loaders fill a record; the viewer's
// model runner writes it on a pipe, and the viewer reads it back, checks
// every field and only then builds display lists and textures from it
// (Model::build).
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "Model.h"

// The calls of the gl- primitives, as a frame of a Scheme model records
// them.
enum class DrawingOperation : std::uint8_t {
  color = 1,
  normal,
  texCoord,
  vertex,
  begin,
  end,
  enable,
  disable,
  shadeModel,
  pushMatrix,
  popMatrix,
  loadIdentity,
  translate,
  rotate,  // in degrees, as OpenGL takes it
  scale,
  pushAttrib,
  popAttrib,
  bindTexture,
  materialShininess,
  materialAmbient,
  materialSpecular,
  materialDiffuse,
  materialEmission,
  materialAmbientAndDiffuse,
  colorMaterial,
  enableAllLights,
};

// The arguments an operation takes, one letter each: 'f' a finite float,
// 'i' an integer passed to OpenGL as it is, 't' the index of a texture of
// the record. Null for a byte that names no operation.
char const* drawingSignature(DrawingOperation operation);

union DrawingArgument {
  float number;
  std::int32_t integer;
};

struct DrawingCall {
  static constexpr int mostArguments = 5;

  DrawingOperation operation;
  std::array<DrawingArgument, mostArguments> arguments;
};

// The rules that keep a frame's list replayable: gl-begin does not nest,
// nothing is pushed or popped inside it, pops match pushes and pushes stay
// shallow enough for the viewer's stacks.
class DrawingNesting {
public:
  static constexpr int deepestMatrixNesting = 16;
  static constexpr int deepestAttributeNesting = 8;

  // Null when the call keeps the rules (and is then counted); otherwise
  // why it does not.
  char const* admit(DrawingOperation operation);
  bool isOpen() const { return insideBegin || pushedMatrices > 0 || pushedAttributes > 0; }
  // The calls that close what is open, in order.
  std::vector<DrawingOperation> closingCalls() const;

private:
  bool insideBegin = false;
  int pushedMatrices = 0;
  int pushedAttributes = 0;
};

struct RecordedTexture {
  std::string name;  // a member name of the model's archive
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows in file order, 4 bytes a pixel
};

struct RecordedFrame {
  enum Kind : std::uint8_t { triangles = 1, drawing = 2 };

  int slot = 0;
  Kind kind = triangles;
  // Triangles (an MD2 frame): the index of their texture, or -1.
  int texture = -1;
  std::vector<TrianglesFrameTriangle> triangleRecords;
  // Drawing (a Scheme model's frame): its declared size and its calls.
  Vector size = Vector(0, 0, 0);
  std::vector<DrawingCall> calls;
};

struct ModelRecord {
  std::vector<RecordedTexture> textures;
  // In the order they merge into the model's slots.
  std::vector<RecordedFrame> frames;
  // The last scale an archive description set.
  std::optional<float> scale;
  // The world host's loads: drawing frames carry only their size, and
  // there are no textures.
  bool sizesOnly = false;
};

// About what a model built from the record keeps: its triangles, its
// drawing calls (as display lists) and its pixels.
std::size_t modelRecordWeight(ModelRecord const& record);

// How a load ended, as the model runner reports it (running out of memory
// ends the runner before it can write anything).
enum class LoadOutcome : std::uint8_t {
  loaded = 0,
  cannotBeLoaded = 1,  // detail: what went wrong
  tooLarge = 2,        // detail: the bound it would pass
};

struct RecordedLoad {
  LoadOutcome outcome = LoadOutcome::loaded;
  std::string detail;
  ModelRecord record;
};

// What a record may weigh on the pipe: the bounds of a load, encoded.
std::size_t largestModelRecordBytes();
constexpr std::size_t longestLoadDetail = 1024;

// The record's bytes (for a load whose outcome is not `loaded`, only the
// outcome and its detail); written on a descriptor in pieces, false when
// the descriptor refused them.
std::string encodeModelRecord(RecordedLoad const& load);
bool writeModelRecord(int descriptor, RecordedLoad const& load);

// A record that does not read back as one the loaders could have made:
// what() says where it first fails.
class DamagedModelRecordException : public std::exception {
public:
  explicit DamagedModelRecordException(std::string reason_) : reason(std::move(reason_)) {}
  char const* what() const noexcept override { return reason.c_str(); }

private:
  std::string reason;
};

// Reads and checks every field: lengths and counts within the bounds of a
// load, finite numbers, known operations, balanced frames, textures in
// range and nothing after the end.
RecordedLoad decodeModelRecord(std::string const& bytes);
