// The record on the pipe, all numbers little-endian:
//
//   "ORVANE-MODEL-RECORD-1\n"     magic and version
//   u8   outcome                  LoadOutcome: 0 loaded, 1 cannot be loaded, 2 too large
//   outcome cannotBeLoaded, tooLarge:
//     u16 length, that many bytes of detail
//   outcome loaded:
//     u8 scale set (0 or 1), f32 scale
//     u32 textures, each:
//       u16 name length, the name, u32 width, u32 height,
//       width x height x 4 bytes of RGBA pixels
//     u32 frames, each:
//       u8 slot, u8 kind
//       kind triangles: i32 texture (-1: none), u32 triangles,
//                       triangles x 24 f32 (three T2F_N3F_V3F vertices)
//       kind drawing:   f32 dx dy dz, u32 calls, each:
//                       u8 operation, then one 4-byte word per argument
//   and nothing after the last frame.
#include "ModelRecord.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "Archive.h"
#include "ModelLoadBounds.h"
#include "endianess.h"

namespace {

// The version is part of this text, so a record written with a different number is refused at its
// first line.
constexpr char magic[] = "ORVANE-MODEL-RECORD-1\n";
// Leaves out the literal's closing zero byte: the array holds 23 bytes, and 22 go on the pipe.
constexpr std::size_t magicLength = sizeof magic - 1;

// One row of the operation table: the letters give both the number of argument words and how
// decodeCall checks each of them.
struct Signature {
  DrawingOperation operation;
  char const* arguments;
};

// Writer and reader both take an operation's argument count from here through drawingSignature, so
// the two cannot disagree on a call's length. An operation without a row is written as its byte
// alone and refused on reading. No row may have more letters than DrawingCall::mostArguments, now
// 5, since both sides store arguments in arrays of that size.
const Signature signatures[] = {
    {DrawingOperation::color, "ffff"},
    {DrawingOperation::normal, "fff"},
    {DrawingOperation::texCoord, "ff"},
    {DrawingOperation::vertex, "fff"},
    {DrawingOperation::begin, "i"},
    {DrawingOperation::end, ""},
    {DrawingOperation::enable, "i"},
    {DrawingOperation::disable, "i"},
    {DrawingOperation::shadeModel, "i"},
    {DrawingOperation::pushMatrix, ""},
    {DrawingOperation::popMatrix, ""},
    {DrawingOperation::loadIdentity, ""},
    {DrawingOperation::translate, "fff"},
    {DrawingOperation::rotate, "ffff"},
    {DrawingOperation::scale, "fff"},
    {DrawingOperation::pushAttrib, "i"},
    {DrawingOperation::popAttrib, ""},
    {DrawingOperation::bindTexture, "t"},
    {DrawingOperation::materialShininess, "if"},
    {DrawingOperation::materialAmbient, "iffff"},
    {DrawingOperation::materialSpecular, "iffff"},
    {DrawingOperation::materialDiffuse, "iffff"},
    {DrawingOperation::materialEmission, "iffff"},
    {DrawingOperation::materialAmbientAndDiffuse, "iffff"},
    {DrawingOperation::colorMaterial, "ii"},
    {DrawingOperation::enableAllLights, ""},
};

// Triangles are copied between the struct and a plain float array with memcpy, which holds only
// while the struct is exactly these 24 floats, or 96 bytes, with nothing added.
constexpr std::size_t floatsPerTriangle = sizeof(TrianglesFrameTriangle) / sizeof(float);
static_assert(floatsPerTriangle == 24, "three T2F_N3F_V3F vertices");

// --- Writing ----------------------------------------------------------------

// Collects the bytes, and passes them on to a descriptor in pieces when
// it has one, so that a large record is never held twice.
class Encoder {
public:
  explicit Encoder(int descriptor = -1) : descriptor(descriptor) {}

  // The type of the value decides how many bytes go out, so callers cast to the width the format
  // names: std::uint32_t(frames.size()) writes 4 bytes, where a bare 64-bit size would write 8 and
  // shift everything after it.
  template <class T> void put(T value) {
    T const little = host_endian_to_little_endian(value);
    putBytes(&little, sizeof little);
  }
  // With a descriptor, the buffer goes out as soon as it reaches 64 KiB. A block is appended whole
  // before that test, so a large texture can take the buffer past that size for a moment.
  void putBytes(void const* data, std::size_t length) {
    bytes.append(static_cast<char const*>(data), length);
    if (descriptor >= 0 && bytes.size() >= piece) flush();
  }
  // The length field has 16 bits, so the text must be no longer than 65535 bytes. The reader sets
  // lower bounds of its own for names and details.
  void putText16(std::string const& text) {
    put(std::uint16_t(text.size()));
    putBytes(text.data(), text.size());
  }
  // False when the descriptor refused them.
  bool flush() {
    // A pipe may take only part of what is offered, so the loop goes on from the first byte not
    // yet taken, and a write interrupted by a signal is tried again. Once a write has failed, the
    // flag stays set and later pieces are dropped without another attempt.
    for (std::size_t written = 0; written < bytes.size() && !failed;) {
      ssize_t const n = write(descriptor, bytes.data() + written, bytes.size() - written);
      if (n > 0)
        written += std::size_t(n);
      else if (n < 0 && errno != EINTR)
        failed = true;
    }
    // Emptied after a failure too, so that the rest of the encoding does not pile up in memory.
    bytes.clear();
    return !failed;
  }

  std::string bytes;

private:
  static constexpr std::size_t piece = 1 << 16;
  int descriptor;
  bool failed = false;
};

void encodeTriangles(Encoder& out, RecordedFrame const& frame) {
  out.put(std::int32_t(frame.texture));
  out.put(std::uint32_t(frame.triangleRecords.size()));
  for (TrianglesFrameTriangle const& triangle : frame.triangleRecords) {
    // The bytes are swapped in a copy, because the record is const; on a little-endian machine the
    // conversion changes nothing.
    float floats[floatsPerTriangle];
    std::memcpy(floats, &triangle, sizeof triangle);
    for (float& value : floats) value = host_endian_to_little_endian(value);
    out.putBytes(floats, sizeof floats);
  }
}

// The calls are written as they stand, without a look at their nesting; decodeDrawing refuses a
// frame that leaves something open.
void encodeDrawing(Encoder& out, RecordedFrame const& frame) {
  out.put(frame.size.dx);
  out.put(frame.size.dy);
  out.put(frame.size.dz);
  out.put(std::uint32_t(frame.calls.size()));
  for (DrawingCall const& call : frame.calls) {
    // Room for the operation byte and five words, 21 bytes. Only the used part is sent: a
    // translate, with signature "fff", takes 1 + 4 x 3 = 13 bytes.
    char encoded[1 + 4 * DrawingCall::mostArguments];
    encoded[0] = char(call.operation);
    char const* signature = drawingSignature(call.operation);
    std::size_t const words = signature == nullptr ? 0 : std::strlen(signature);
    for (std::size_t k = 0; k < words; ++k) {
      // A float argument goes through the integer member as well, so its 32 bits travel unchanged
      // and the reader takes them back as a float.
      std::int32_t const word = host_endian_to_little_endian(call.arguments[k].integer);
      std::memcpy(encoded + 1 + 4 * k, &word, 4);
    }
    out.putBytes(encoded, 1 + 4 * words);
  }
}

void encodeRecord(Encoder& out, ModelRecord const& record) {
  // The scale takes five bytes whether it is set or not. An unset one is written as 1.0, because
  // the reader wants a finite number before it looks at the flag. The record's sizesOnly is not
  // written and reads back as false.
  out.put(std::uint8_t(record.scale.has_value()));
  out.put(record.scale.value_or(1.0f));
  out.put(std::uint32_t(record.textures.size()));
  for (RecordedTexture const& texture : record.textures) {
    out.putText16(texture.name);
    out.put(std::uint32_t(texture.width));
    out.put(std::uint32_t(texture.height));
    // No byte count goes before the pixels: the reader works it out as width x height x 4, so rgba
    // must hold exactly that many bytes or the rest of the record is read out of step.
    out.putBytes(texture.rgba.data(), texture.rgba.size());
  }
  out.put(std::uint32_t(record.frames.size()));
  for (RecordedFrame const& frame : record.frames) {
    out.put(std::uint8_t(frame.slot));
    out.put(std::uint8_t(frame.kind));
    if (frame.kind == RecordedFrame::triangles)
      encodeTriangles(out, frame);
    else
      encodeDrawing(out, frame);
  }
}

// --- Reading ----------------------------------------------------------------

class Decoder {
public:
  // Keeps a reference, so the string must outlive the decoder.
  explicit Decoder(std::string const& bytes) : bytes(bytes) {}

  // Values lie at any offset in the record, so they are copied out with memcpy rather than read
  // through a cast pointer, which would need aligned data.
  template <class T> T get(char const* what) {
    need(sizeof(T), what);
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return little_endian_to_host_endian(value);
  }
  // Every float of a record is read through here, so no infinity or NaN gets into a decoded
  // record.
  float getFinite(char const* what) {
    float const value = get<float>(what);
    if (!std::isfinite(value)) fail(std::string("a number that is not finite in ") + what);
    return value;
  }
  std::string getBytes(std::size_t length, char const* what) {
    need(length, what);
    std::string text = bytes.substr(at, length);
    at += length;
    return text;
  }
  // Fills the vector straight from the record, without a string in between.
  void getBytes(std::vector<std::uint8_t>& into, std::size_t length, char const* what) {
    need(length, what);
    into.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length));
    at += length;
  }
  void expectEnd() const {
    if (at != bytes.size()) fail("bytes after the end of the record");
  }

  // Static, so that RecordTally and the decoding functions can refuse a record without a decoder
  // at hand. It never returns, and the code after each check relies on that.
  [[noreturn]] static void fail(std::string const& reason) { throw DamagedModelRecordException(reason); }

private:
  // The position never passes the end, so the subtraction cannot wrap, whereas at + length could
  // for a huge length. With 10 bytes and the position at 8, 2 are left, and a request for 4 is
  // refused.
  void need(std::size_t length, char const* what) const {
    if (bytes.size() - at < length) fail(std::string("the record ends inside ") + what);
  }

  std::string const& bytes;
  std::size_t at = 0;
};

// Keeps the counts of the whole record within the bounds of one load.
class RecordTally {
public:
  // Each total stays at or below its bound, so bound - total is never negative and no sum can
  // overflow before the test. With a bound of 100 and 90 counted, 10 more pass and 11 do not.
  // Callers count before they allocate.
  void count(std::int64_t& total, std::int64_t more, std::int64_t bound, char const* what) {
    if (more > bound - total) Decoder::fail(std::string("more ") + what + " than a load may make");
    total += more;
  }

  std::int64_t triangles = 0;
  std::int64_t calls = 0;
  std::int64_t pixels = 0;
};

RecordedTexture decodeTexture(Decoder& in, RecordTally& tally) {
  RecordedTexture texture;
  std::uint16_t const nameLength = in.get<std::uint16_t>("a texture name");
  if (nameLength > modelbounds::longestTextureName) Decoder::fail("a texture name too long");
  texture.name = in.getBytes(nameLength, "a texture name");
  // The name comes with a length and may therefore hold a zero byte, at which a C string would end
  // early; such a name is refused as well.
  if (!isAPlainMemberName(texture.name) || texture.name.find('\0') != std::string::npos)
    Decoder::fail("a texture name that names no member");
  std::uint32_t const width = in.get<std::uint32_t>("a texture size");
  std::uint32_t const height = in.get<std::uint32_t>("a texture size");
  if (width == 0 || height == 0 || std::int64_t(width) * height > modelbounds::mostTexturePixels)
    Decoder::fail("a texture of a size no picture may have");
  tally.count(tally.pixels, std::int64_t(width) * height, modelbounds::mostTexturePixelsPerLoad, "texture pixels");
  texture.width = int(width);
  texture.height = int(height);
  in.getBytes(texture.rgba, std::size_t(width) * height * 4, "a texture's pixels");
  return texture;
}

void decodeTriangles(Decoder& in, RecordedFrame& frame, std::size_t texturesNo, RecordTally& tally) {
  std::int32_t const texture = in.get<std::int32_t>("a frame's texture");
  // -1 stands for no texture. The count is cast to a signed type because -1 compared with an
  // unsigned size would turn into a huge number and be refused.
  if (texture < -1 || texture >= std::int64_t(texturesNo)) Decoder::fail("a frame whose texture is not in the record");
  frame.texture = texture;
  std::uint32_t const trianglesNo = in.get<std::uint32_t>("a frame's triangles");
  // Two bounds apply, one for this frame and one for all frames together, and both are tested
  // before the resize, since the count read from the record decides how much memory is taken.
  if (trianglesNo > std::uint32_t(modelbounds::mostMD2Triangles)) Decoder::fail("a frame of more triangles than MD2 allows");
  tally.count(tally.triangles, trianglesNo, modelbounds::mostTrianglesPerLoad, "triangles");
  frame.triangleRecords.resize(trianglesNo);
  for (TrianglesFrameTriangle& triangle : frame.triangleRecords) {
    float floats[floatsPerTriangle];
    for (float& value : floats) value = in.getFinite("a triangle");
    std::memcpy(&triangle, floats, sizeof triangle);
  }
}

DrawingCall decodeCall(Decoder& in, std::size_t texturesNo) {
  // The braces zero the arguments, so those the operation does not use have a fixed value.
  DrawingCall call{};
  // The enum has a fixed underlying type, so any byte may be cast to it; the signature lookup then
  // tells whether it names an operation.
  call.operation = DrawingOperation(in.get<std::uint8_t>("a drawing call"));
  char const* signature = drawingSignature(call.operation);
  if (signature == nullptr) Decoder::fail("a drawing call of no known operation");
  for (int k = 0; signature[k] != '\0'; ++k) {
    if (signature[k] == 'f') {
      call.arguments[k].number = in.getFinite("a drawing call");
    } else {
      call.arguments[k].integer = in.get<std::int32_t>("a drawing call");
      // Unlike a triangles frame, a bind has no -1 for "none": with 3 textures only 0, 1 and 2
      // pass.
      if (signature[k] == 't' && (call.arguments[k].integer < 0 || call.arguments[k].integer >= std::int64_t(texturesNo)))
        Decoder::fail("a drawing call that binds a texture not in the record");
    }
  }
  return call;
}

void decodeDrawing(Decoder& in, RecordedFrame& frame, std::size_t texturesNo, RecordTally& tally) {
  // Read into variables one by one, because the order in which a call's arguments are evaluated is
  // not fixed, and dx, dy and dz could be swapped if they were read inside Vector(...).
  float const dx = in.getFinite("a frame's size");
  float const dy = in.getFinite("a frame's size");
  float const dz = in.getFinite("a frame's size");
  frame.size = Vector(dx, dy, dz);
  std::uint32_t const callsNo = in.get<std::uint32_t>("a frame's calls");
  tally.count(tally.calls, callsNo, modelbounds::mostDrawingCallsPerLoad, "drawing calls");
  frame.calls.reserve(callsNo);
  // Begins anew for each frame, so a frame cannot leave a push open for the next one to close.
  DrawingNesting nesting;
  for (std::uint32_t c = 0; c < callsNo; ++c) {
    frame.calls.push_back(decodeCall(in, texturesNo));
    if (char const* broken = nesting.admit(frame.calls.back().operation))
      Decoder::fail(std::string("a frame whose drawing breaks its nesting: ") + broken);
  }
  if (nesting.isOpen()) Decoder::fail("a frame whose drawing is left open");
}

ModelRecord decodeLoadedRecord(Decoder& in) {
  ModelRecord record;
  std::uint8_t const scaleSet = in.get<std::uint8_t>("the scale");
  float const scale = in.getFinite("the scale");
  // The flag is tested only after both fields are read; a scale of 0 or below passes here, as only
  // a number that is not finite is refused.
  if (scaleSet > 1) Decoder::fail("a scale neither set nor unset");
  if (scaleSet == 1) record.scale = scale;
  RecordTally tally;
  std::uint32_t const texturesNo = in.get<std::uint32_t>("the textures");
  if (texturesNo > std::uint32_t(modelbounds::mostTexturesPerLoad)) Decoder::fail("more textures than a load may make");
  // The textures come before the frames, so each texture index in a frame can be checked against
  // the full count at once.
  for (std::uint32_t t = 0; t < texturesNo; ++t) record.textures.push_back(decodeTexture(in, tally));
  std::uint32_t const framesNo = in.get<std::uint32_t>("the frames");
  if (framesNo > std::uint32_t(modelbounds::mostFramesPerLoad)) Decoder::fail("more frames than a load may make");
  // Each frame is then filled in place, in record order, which matters because several frames may
  // name the same slot.
  record.frames.resize(framesNo);
  for (RecordedFrame& frame : record.frames) {
    std::uint8_t const slot = in.get<std::uint8_t>("a frame");
    std::uint8_t const kind = in.get<std::uint8_t>("a frame");
    if (slot >= Model::framesNo) Decoder::fail("a frame of no slot");
    frame.slot = slot;
    if (kind == RecordedFrame::triangles)
      decodeTriangles(in, frame, texturesNo, tally);
    else if (kind == RecordedFrame::drawing)
      decodeDrawing(in, frame, texturesNo, tally);
    else
      Decoder::fail("a frame of no known kind");
    frame.kind = RecordedFrame::Kind(kind);
  }
  return record;
}

}  // namespace

// Any byte is a valid index into the 256 entries, so this may be called with an operation not yet
// checked. The result points to a string literal and is never freed.
char const* drawingSignature(DrawingOperation operation) {
  // By operation byte, made once.
  static std::array<char const*, 256> const byOperation = [] {
    // The braces set every entry to null, which is what marks a byte without an operation.
    std::array<char const*, 256> table{};
    for (Signature const& signature : signatures) table[std::size_t(signature.operation)] = signature.arguments;
    return table;
  }();
  return byOperation[std::size_t(operation)];
}

// A refused call changes no state. The text returned is a literal that the caller may keep.
char const* DrawingNesting::admit(DrawingOperation operation) {
  bool const pushOrPop = operation == DrawingOperation::pushMatrix || operation == DrawingOperation::popMatrix ||
                         operation == DrawingOperation::pushAttrib || operation == DrawingOperation::popAttrib;
  // Tested before the switch, so a push or pop inside gl-begin is refused for that reason whatever
  // the depth is.
  if (insideBegin && pushOrPop) return "not allowed inside gl-begin";
  switch (operation) {
    case DrawingOperation::begin:
      if (insideBegin) return "gl-begin inside gl-begin";
      insideBegin = true;
      return nullptr;
    case DrawingOperation::end:
      if (!insideBegin) return "gl-end without gl-begin";
      insideBegin = false;
      return nullptr;
    case DrawingOperation::pushMatrix:
      // The 16th open push is still admitted and the 17th refused; attributes work the same way
      // with their own limit of 8.
      if (pushedMatrices == deepestMatrixNesting) return "gl-push-matrix nested too deep";
      ++pushedMatrices;
      return nullptr;
    case DrawingOperation::popMatrix:
      if (pushedMatrices == 0) return "gl-pop-matrix without gl-push-matrix";
      --pushedMatrices;
      return nullptr;
    case DrawingOperation::pushAttrib:
      if (pushedAttributes == deepestAttributeNesting) return "gl-push-attrib nested too deep";
      ++pushedAttributes;
      return nullptr;
    case DrawingOperation::popAttrib:
      if (pushedAttributes == 0) return "gl-pop-attrib without gl-push-attrib";
      --pushedAttributes;
      return nullptr;
    // The remaining operations open and close nothing and are admitted anywhere, inside gl-begin
    // too.
    default:
      return nullptr;
  }
}

// gl-end has to come first, since admit refuses pops inside gl-begin. Attributes and matrices are
// counted apart, so their order does not matter to admit. With gl-begin, one attribute push and
// two matrix pushes open, the result is end, popAttrib, popMatrix, popMatrix.
std::vector<DrawingOperation> DrawingNesting::closingCalls() const {
  std::vector<DrawingOperation> calls;
  if (insideBegin) calls.push_back(DrawingOperation::end);
  calls.insert(calls.end(), std::size_t(pushedAttributes), DrawingOperation::popAttrib);
  calls.insert(calls.end(), std::size_t(pushedMatrices), DrawingOperation::popMatrix);
  return calls;
}

std::size_t modelRecordWeight(ModelRecord const& record) {
  std::size_t weight = 0;
  for (RecordedTexture const& texture : record.textures) weight += texture.rgba.size();
  // Each frame counts with its own size too, so a record of many empty frames does not weigh
  // nothing.
  for (RecordedFrame const& frame : record.frames)
    weight += sizeof(RecordedFrame) + frame.triangleRecords.size() * sizeof(TrianglesFrameTriangle) +
              frame.calls.size() * sizeof(DrawingCall);
  return weight;
}

// Must follow the format: if a field is added and not counted here, both the pipe reader and
// decodeModelRecord could refuse a full but valid record.
std::size_t largestModelRecordBytes() {
  using namespace modelbounds;
  // The magic, the outcome, the scale flag, the scale and the two counts: 22 + 1 + 1 + 4 + 4 + 4 =
  // 36 bytes.
  std::size_t const header = magicLength + 1 + 1 + 4 + 4 + 4;
  std::size_t const textures = std::size_t(mostTexturesPerLoad) * (2 + longestTextureName + 8) +
                               std::size_t(mostTexturePixelsPerLoad) * 4;
  // Each frame is counted as a drawing one, whose 18 bytes before its calls exceed the 10 that a
  // triangles frame has before its triangles.
  std::size_t const frames = std::size_t(mostFramesPerLoad) * (2 + 12 + 4) +
                             std::size_t(mostTrianglesPerLoad) * sizeof(TrianglesFrameTriangle) +
                             std::size_t(mostDrawingCallsPerLoad) * (1 + 4 * DrawingCall::mostArguments);
  return header + textures + frames;
}

namespace {

void encodeLoad(Encoder& out, RecordedLoad const& load) {
  out.putBytes(magic, magicLength);
  out.put(std::uint8_t(load.outcome));
  switch (load.outcome) {
    case LoadOutcome::loaded:
      encodeRecord(out, load.record);
      break;
    case LoadOutcome::cannotBeLoaded:
    case LoadOutcome::tooLarge:
      // Cut to the length that decodeModelRecord accepts; a longer detail would make the whole
      // record count as damaged.
      out.putText16(load.detail.substr(0, longestLoadDetail));
      break;
  }
}

}  // namespace

std::string encodeModelRecord(RecordedLoad const& load) {
  Encoder out;
  encodeLoad(out, load);
  // A member is not moved out by a plain return, so without std::move the whole record would be
  // copied.
  return std::move(out.bytes);
}

bool writeModelRecord(int descriptor, RecordedLoad const& load) {
  Encoder out(descriptor);
  encodeLoad(out, load);
  // Sends what is left below a full piece. The result also covers earlier pieces, since a failure
  // is remembered.
  return out.flush();
}

RecordedLoad decodeModelRecord(std::string const& bytes) {
  if (bytes.size() > largestModelRecordBytes()) Decoder::fail("a record larger than a load may make");
  Decoder in(bytes);
  // Input shorter than the magic is refused by getBytes itself, as a record that ends too early.
  if (in.getBytes(magicLength, "its first line") != magic) Decoder::fail("no model record");
  RecordedLoad load;
  std::uint8_t const outcome = in.get<std::uint8_t>("the outcome");
  // The switch works on the raw byte, so an unknown value is refused before it is cast to
  // LoadOutcome below.
  switch (outcome) {
    case std::uint8_t(LoadOutcome::loaded):
      load.record = decodeLoadedRecord(in);
      break;
    case std::uint8_t(LoadOutcome::cannotBeLoaded):
    case std::uint8_t(LoadOutcome::tooLarge): {
      std::uint16_t const length = in.get<std::uint16_t>("the outcome's detail");
      if (length > longestLoadDetail) Decoder::fail("an outcome's detail too long");
      load.detail = in.getBytes(length, "the outcome's detail");
      break;
    }
    default:
      Decoder::fail("an outcome of no known kind");
  }
  load.outcome = LoadOutcome(outcome);
  // Holds for every outcome: a detail, too, may have nothing after it.
  in.expectEnd();
  return load;
}
