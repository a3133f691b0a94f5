// The MD2 loader: frames of an MD2 model file (magic "IDP2", version 8) as
// triangle frames of the record, frame i of the file in slot i of the model.
//
// File layout, all integers little-endian:
//   header     17 x int32: magic, version, skinWidth, skinHeight, frameSize,
//              numSkins, numVertices, numTexCoords, numTriangles,
//              numGlCommands, numFrames, offsetSkins, offsetTexCoords,
//              offsetTriangles, offsetFrames, offsetGlCommands, offsetEnd
//   texture coordinates  numTexCoords x (int16 s, int16 t), in skin pixels
//   triangles  numTriangles x (3 x int16 vertex index, 3 x int16 texture
//              coordinate index)
//   frames     numFrames x (float32 scale[3], float32 translate[3],
//              char name[16], numVertices x (uint8 x, y, z, normal index))
//
// The whole file is read into memory and every count, offset and index is
// checked against it before a single frame is made, so a damaged file adds
// no frame. Counts beyond the format's own limits are refused before
// anything is made of them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "ModelLoad.h"
#include "endianess.h"

namespace {

// The normal index of a vertex selects one of these.
const float md2Normals[162][3] = {
    {-0.525731f, 0.000000f, 0.850651f}, {-0.442863f, 0.238856f, 0.864188f}, {-0.295242f, 0.000000f, 0.955423f},
    {-0.309017f, 0.500000f, 0.809017f}, {-0.162460f, 0.262866f, 0.951056f}, {0.000000f, 0.000000f, 1.000000f},
    {0.000000f, 0.850651f, 0.525731f}, {-0.147621f, 0.716567f, 0.681718f}, {0.147621f, 0.716567f, 0.681718f},
    {0.000000f, 0.525731f, 0.850651f}, {0.309017f, 0.500000f, 0.809017f}, {0.525731f, 0.000000f, 0.850651f},
    {0.295242f, 0.000000f, 0.955423f}, {0.442863f, 0.238856f, 0.864188f}, {0.162460f, 0.262866f, 0.951056f},
    {-0.681718f, 0.147621f, 0.716567f}, {-0.809017f, 0.309017f, 0.500000f}, {-0.587785f, 0.425325f, 0.688191f},
    {-0.850651f, 0.525731f, 0.000000f}, {-0.864188f, 0.442863f, 0.238856f}, {-0.716567f, 0.681718f, 0.147621f},
    {-0.688191f, 0.587785f, 0.425325f}, {-0.500000f, 0.809017f, 0.309017f}, {-0.238856f, 0.864188f, 0.442863f},
    {-0.425325f, 0.688191f, 0.587785f}, {-0.716567f, 0.681718f, -0.147621f}, {-0.500000f, 0.809017f, -0.309017f},
    {-0.525731f, 0.850651f, 0.000000f}, {0.000000f, 0.850651f, -0.525731f}, {-0.238856f, 0.864188f, -0.442863f},
    {0.000000f, 0.955423f, -0.295242f}, {-0.262866f, 0.951056f, -0.162460f}, {0.000000f, 1.000000f, 0.000000f},
    {0.000000f, 0.955423f, 0.295242f}, {-0.262866f, 0.951056f, 0.162460f}, {0.238856f, 0.864188f, 0.442863f},
    {0.262866f, 0.951056f, 0.162460f}, {0.500000f, 0.809017f, 0.309017f}, {0.238856f, 0.864188f, -0.442863f},
    {0.262866f, 0.951056f, -0.162460f}, {0.500000f, 0.809017f, -0.309017f}, {0.850651f, 0.525731f, 0.000000f},
    {0.716567f, 0.681718f, 0.147621f}, {0.716567f, 0.681718f, -0.147621f}, {0.525731f, 0.850651f, 0.000000f},
    {0.425325f, 0.688191f, 0.587785f}, {0.864188f, 0.442863f, 0.238856f}, {0.688191f, 0.587785f, 0.425325f},
    {0.809017f, 0.309017f, 0.500000f}, {0.681718f, 0.147621f, 0.716567f}, {0.587785f, 0.425325f, 0.688191f},
    {0.955423f, 0.295242f, 0.000000f}, {1.000000f, 0.000000f, 0.000000f}, {0.951056f, 0.162460f, 0.262866f},
    {0.850651f, -0.525731f, 0.000000f}, {0.955423f, -0.295242f, 0.000000f}, {0.864188f, -0.442863f, 0.238856f},
    {0.951056f, -0.162460f, 0.262866f}, {0.809017f, -0.309017f, 0.500000f}, {0.681718f, -0.147621f, 0.716567f},
    {0.850651f, 0.000000f, 0.525731f}, {0.864188f, 0.442863f, -0.238856f}, {0.809017f, 0.309017f, -0.500000f},
    {0.951056f, 0.162460f, -0.262866f}, {0.525731f, 0.000000f, -0.850651f}, {0.681718f, 0.147621f, -0.716567f},
    {0.681718f, -0.147621f, -0.716567f}, {0.850651f, 0.000000f, -0.525731f}, {0.809017f, -0.309017f, -0.500000f},
    {0.864188f, -0.442863f, -0.238856f}, {0.951056f, -0.162460f, -0.262866f}, {0.147621f, 0.716567f, -0.681718f},
    {0.309017f, 0.500000f, -0.809017f}, {0.425325f, 0.688191f, -0.587785f}, {0.442863f, 0.238856f, -0.864188f},
    {0.587785f, 0.425325f, -0.688191f}, {0.688191f, 0.587785f, -0.425325f}, {-0.147621f, 0.716567f, -0.681718f},
    {-0.309017f, 0.500000f, -0.809017f}, {0.000000f, 0.525731f, -0.850651f}, {-0.525731f, 0.000000f, -0.850651f},
    {-0.442863f, 0.238856f, -0.864188f}, {-0.295242f, 0.000000f, -0.955423f}, {-0.162460f, 0.262866f, -0.951056f},
    {0.000000f, 0.000000f, -1.000000f}, {0.295242f, 0.000000f, -0.955423f}, {0.162460f, 0.262866f, -0.951056f},
    {-0.442863f, -0.238856f, -0.864188f}, {-0.309017f, -0.500000f, -0.809017f}, {-0.162460f, -0.262866f, -0.951056f},
    {0.000000f, -0.850651f, -0.525731f}, {-0.147621f, -0.716567f, -0.681718f}, {0.147621f, -0.716567f, -0.681718f},
    {0.000000f, -0.525731f, -0.850651f}, {0.309017f, -0.500000f, -0.809017f}, {0.442863f, -0.238856f, -0.864188f},
    {0.162460f, -0.262866f, -0.951056f}, {0.238856f, -0.864188f, -0.442863f}, {0.500000f, -0.809017f, -0.309017f},
    {0.425325f, -0.688191f, -0.587785f}, {0.716567f, -0.681718f, -0.147621f}, {0.688191f, -0.587785f, -0.425325f},
    {0.587785f, -0.425325f, -0.688191f}, {0.000000f, -0.955423f, -0.295242f}, {0.000000f, -1.000000f, 0.000000f},
    {0.262866f, -0.951056f, -0.162460f}, {0.000000f, -0.850651f, 0.525731f}, {0.000000f, -0.955423f, 0.295242f},
    {0.238856f, -0.864188f, 0.442863f}, {0.262866f, -0.951056f, 0.162460f}, {0.500000f, -0.809017f, 0.309017f},
    {0.716567f, -0.681718f, 0.147621f}, {0.525731f, -0.850651f, 0.000000f}, {-0.238856f, -0.864188f, -0.442863f},
    {-0.500000f, -0.809017f, -0.309017f}, {-0.262866f, -0.951056f, -0.162460f}, {-0.850651f, -0.525731f, 0.000000f},
    {-0.716567f, -0.681718f, -0.147621f}, {-0.716567f, -0.681718f, 0.147621f}, {-0.525731f, -0.850651f, 0.000000f},
    {-0.500000f, -0.809017f, 0.309017f}, {-0.238856f, -0.864188f, 0.442863f}, {-0.262866f, -0.951056f, 0.162460f},
    {-0.864188f, -0.442863f, 0.238856f}, {-0.809017f, -0.309017f, 0.500000f}, {-0.688191f, -0.587785f, 0.425325f},
    {-0.681718f, -0.147621f, 0.716567f}, {-0.442863f, -0.238856f, 0.864188f}, {-0.587785f, -0.425325f, 0.688191f},
    {-0.309017f, -0.500000f, 0.809017f}, {-0.147621f, -0.716567f, 0.681718f}, {-0.425325f, -0.688191f, 0.587785f},
    {-0.162460f, -0.262866f, 0.951056f}, {0.442863f, -0.238856f, 0.864188f}, {0.162460f, -0.262866f, 0.951056f},
    {0.309017f, -0.500000f, 0.809017f}, {0.147621f, -0.716567f, 0.681718f}, {0.000000f, -0.525731f, 0.850651f},
    {0.425325f, -0.688191f, 0.587785f}, {0.587785f, -0.425325f, 0.688191f}, {0.688191f, -0.587785f, 0.425325f},
    {-0.955423f, 0.295242f, 0.000000f}, {-0.951056f, 0.162460f, 0.262866f}, {-1.000000f, 0.000000f, 0.000000f},
    {-0.850651f, 0.000000f, 0.525731f}, {-0.955423f, -0.295242f, 0.000000f}, {-0.951056f, -0.162460f, 0.262866f},
    {-0.864188f, 0.442863f, -0.238856f}, {-0.951056f, 0.162460f, -0.262866f}, {-0.809017f, 0.309017f, -0.500000f},
    {-0.864188f, -0.442863f, -0.238856f}, {-0.951056f, -0.162460f, -0.262866f}, {-0.809017f, -0.309017f, -0.500000f},
    {-0.681718f, 0.147621f, -0.716567f}, {-0.681718f, -0.147621f, -0.716567f}, {-0.850651f, 0.000000f, -0.525731f},
    {-0.688191f, 0.587785f, -0.425325f}, {-0.587785f, 0.425325f, -0.688191f}, {-0.425325f, 0.688191f, -0.587785f},
    {-0.425325f, -0.688191f, -0.587785f}, {-0.587785f, -0.425325f, -0.688191f}, {-0.688191f, -0.587785f, -0.425325f},
};

// The first byte of the file is the lowest of the integer: 'I' is 0x49, 'D' 0x44, 'P' 0x50 and '2'
// 0x32.
const std::int32_t md2Magic = 0x32504449;  // "IDP2"
const std::int32_t md2Version = 8;
const std::size_t headerSize = 17 * 4;
// The bytes of a frame before its vertices: 12 of scale, 12 of translate and 16 of name.
const std::size_t frameHeaderSize = 40;
// MD2 files of real models are well below this; a larger one is refused
// before it is read into memory.
const std::streamoff largestMD2File = 64 * 1024 * 1024;

// Thrown where the bytes are read or checked, without a file name; loadMD2Into catches it and
// raises a FileLoadException that names the file.
class DamagedMD2Exception : public std::exception {};

// The fields stand in the file's order, because readHeader copies the 17 integers over the struct
// in one piece. Moving a field here would silently give it another field's value.
struct Header {
  std::int32_t magic, version, skinWidth, skinHeight, frameSize, numSkins, numVertices,
      numTexCoords, numTriangles, numGlCommands, numFrames, offsetSkins, offsetTexCoords,
      offsetTriangles, offsetFrames, offsetGlCommands, offsetEnd;
};

// Reads little-endian fields from the file's bytes, refusing to reach
// outside them.
class MD2Bytes {
public:
  // Takes over the buffer. Inside the initializer `bytes` in the parentheses is the parameter, not
  // the member.
  explicit MD2Bytes(std::vector<unsigned char> bytes) : bytes(std::move(bytes)) {}

  std::size_t size() const { return bytes.size(); }

  // True when `count` records of `recordSize` bytes from `offset` lie inside.
  bool holds(std::int64_t offset, std::int64_t count, std::int64_t recordSize) const {
    // The offset is compared with the size first, so the subtraction cannot go negative, and the
    // product is formed in 64 bits. In a file of 100 bytes, one record of 12 fits at offset 88 (12
    // <= 12) but not at 89 (12 > 11). Zero records fit even at the very end.
    return offset >= 0 && count >= 0 && offset <= std::int64_t(bytes.size()) &&
           count * recordSize <= std::int64_t(bytes.size()) - offset;
  }

  // Copies the bytes instead of casting the pointer, since an offset from the file need not be
  // aligned for T, then converts them to the host's byte order.
  template <class T> T read(std::size_t offset) const {
    if (!holds(std::int64_t(offset), 1, sizeof(T))) throw DamagedMD2Exception();
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return little_endian_to_host_endian(value);
  }

  // For the single-byte fields of a vertex, which need no change of byte order; it is
  // bounds-checked like read.
  unsigned char byte(std::size_t offset) const {
    if (offset >= bytes.size()) throw DamagedMD2Exception();
    return bytes[offset];
  }

private:
  std::vector<unsigned char> bytes;
};

// Both index triples are signed, so a stored value above 32767 arrives negative and checkStructure
// refuses it.
struct Triangle {
  std::int16_t vertex[3];
  std::int16_t texCoord[3];
};

// Computed from the vertex count, not taken from the header's frameSize: 100 vertices give 40 +
// 400 = 440 bytes. numVertices must not be negative, as the cast would make it huge;
// checkStructure tests that before its first call.
std::size_t frameStride(Header const& h) { return frameHeaderSize + 4 * std::size_t(h.numVertices); }

// Every count, offset and index that the frames will use, checked once.
void checkStructure(MD2Bytes const& file, Header const& h, std::vector<Triangle> const& triangles,
                    int framesToRead) {
  // The triangle and texture coordinate counts were checked as they were read.
  if (h.skinWidth <= 0 || h.skinHeight <= 0 || h.numVertices < 0 || h.numFrames < 0)
    throw DamagedMD2Exception();
  // Only the frames that will be read must lie inside the file; those past framesToRead are not
  // looked at.
  if (!file.holds(h.offsetFrames, framesToRead, std::int64_t(frameStride(h))))
    throw DamagedMD2Exception();
  // loadMD2Into later indexes the texture coordinates without a check of its own, so each index
  // must be proved here to lie from 0 to its count less one.
  for (Triangle const& t : triangles)
    for (int k = 0; k < 3; ++k)
      if (t.vertex[k] < 0 || t.vertex[k] >= h.numVertices || t.texCoord[k] < 0 ||
          t.texCoord[k] >= h.numTexCoords)
        throw DamagedMD2Exception();
  // Covers also the frames that loadMD2Into will skip for their state, so a damaged one among them
  // refuses the whole file.
  for (int i = 0; i < framesToRead; ++i) {
    std::size_t const frame = std::size_t(h.offsetFrames) + i * frameStride(h);
    // The six floats are scale and translate; an infinity or NaN in them would spread to the
    // positions of the whole frame.
    for (int k = 0; k < 6; ++k)
      if (!std::isfinite(file.read<float>(frame + 4 * std::size_t(k)))) throw DamagedMD2Exception();
    // The fourth byte of each vertex selects a row of md2Normals, which has 162 rows, so 161 is
    // the largest index allowed.
    std::size_t vertices = frame + frameHeaderSize;
    for (int v = 0; v < h.numVertices; ++v)
      if (file.byte(vertices + 4 * std::size_t(v) + 3) >= 162) throw DamagedMD2Exception();
  }
}

// Must run before the triangles and texture coordinates are read, because those vectors are sized
// by the counts. A negative count passes here and is refused later by holds or checkStructure. The
// exception is not a DamagedMD2Exception, so the handler in loadMD2Into does not report it as
// damage.
void checkFormatLimits(Header const& h, std::string const& md2FileName) {
  using namespace modelbounds;
  struct {
    std::int32_t count;
    int limit;
    char const* what;
  } const counts[] = {{h.numTriangles, mostMD2Triangles, "triangles"},
                      {h.numVertices, mostMD2Vertices, "vertices"},
                      {h.numTexCoords, mostMD2TextureCoordinates, "texture coordinates"}};
  // A count equal to its limit is accepted, and the first one over its limit, in the order of the
  // table, is the one reported.
  for (auto const& count : counts)
    if (count.count > count.limit)
      throw ModelLoadRefusedException(md2FileName, "an MD2 file of more than " + std::to_string(count.limit) + " " +
                                                       count.what);
}

Header readHeader(MD2Bytes const& file) {
  if (file.size() < headerSize) throw DamagedMD2Exception();
  // Each integer is converted on its own before the copy into the struct. Field i lies at byte 4 *
  // i, so numVertices, field 6, comes from byte 24.
  std::int32_t fields[17];
  for (int i = 0; i < 17; ++i) fields[i] = file.read<std::int32_t>(4 * std::size_t(i));
  Header h;
  // Guards the copy below: a field added to Header, or padding in it, stops the build instead of
  // shifting the values.
  static_assert(sizeof(Header) == sizeof fields, "the header is 17 integers");
  std::memcpy(&h, fields, sizeof h);
  return h;
}

std::vector<Triangle> readTriangles(MD2Bytes const& file, Header const& h) {
  // Also refuses a negative count, which the cast to std::size_t below would turn into an enormous
  // vector.
  if (!file.holds(h.offsetTriangles, h.numTriangles, 12)) throw DamagedMD2Exception();
  std::vector<Triangle> triangles(static_cast<std::size_t>(h.numTriangles));
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    // Within the 12 bytes of a triangle the vertex indices are at 0, 2 and 4 and the texture
    // coordinate indices at 6, 8 and 10.
    std::size_t at = std::size_t(h.offsetTriangles) + 12 * t;
    for (int k = 0; k < 3; ++k) {
      triangles[t].vertex[k] = file.read<std::int16_t>(at + 2 * k);
      triangles[t].texCoord[k] = file.read<std::int16_t>(at + 6 + 2 * k);
    }
  }
  return triangles;
}

// The result is flat, with s of coordinate i at 2 * i and t at 2 * i + 1; a count of zero gives an
// empty vector.
std::vector<std::int16_t> readTexCoords(MD2Bytes const& file, Header const& h) {
  if (!file.holds(h.offsetTexCoords, h.numTexCoords, 4)) throw DamagedMD2Exception();
  std::vector<std::int16_t> texCoords(2 * static_cast<std::size_t>(h.numTexCoords));
  for (std::size_t i = 0; i < texCoords.size(); ++i)
    texCoords[i] = file.read<std::int16_t>(std::size_t(h.offsetTexCoords) + 2 * i);
  return texCoords;
}

// Three vertices of 2 + 3 + 3 floats make 24. loadMD2Into copies its float array over the struct,
// which needs the sizes to agree.
static_assert(sizeof(TrianglesFrameTriangle) == 24 * sizeof(float), "three T2F_N3F_V3F vertices");

// One vertex of a triangle record: texture coordinates, normal, position,
// with the file's up axis z turned into the model's y.
void fillVertex(float* record, float s, float t, float const* normal, float x, float y, float z) {
  record[0] = s;
  record[1] = t;
  record[2] = normal[0];
  // The normal has to swap y and z just as the position does below, or the lighting would not
  // match the shape. Swapping two axes is a mirroring, so it also reverses the winding of the
  // triangles.
  record[3] = normal[2];
  record[4] = normal[1];
  record[5] = x;
  record[6] = z;
  record[7] = y;
}

// Answers false when the file cannot be opened, its length is unknown or above the limit, or fewer
// bytes arrive than the length promised.
bool readWholeFile(std::string const& fileName, std::vector<unsigned char>& bytes) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff length = in.tellg();
  // Tested before the resize, so an oversized file costs no memory; tellg answers -1 on failure.
  if (length < 0 || length > largestMD2File) return false;
  in.seekg(0, std::ios::beg);
  bytes.resize(static_cast<std::size_t>(length));
  in.read(reinterpret_cast<char*>(bytes.data()), length);
  // An empty file counts as read; the test of the magic number then refuses it.
  return bool(in) || length == 0;
}

}  // namespace

// Works in the order texture, file bytes, magic and version, limits, tables, structure, and only
// then makes frames. Later steps rely on the earlier ones: the frame loop divides by the skin size
// and follows indices that checkStructure has already accepted.
void loadMD2Into(ModelLoad& load, const std::string& md2FileName, const std::string& textureFileName,
                 int usedStates) {
  // Opened only to see that it can be read, then closed. This applies on the server side too,
  // although no texture is loaded there.
  if (FILE* texture = std::fopen(textureFileName.c_str(), "rb")) {
    std::fclose(texture);
  } else {
    std::fprintf(stderr, "WARNING: could not read the texture file %s for MD2\n", textureFileName.c_str());
    throw FileLoadException(textureFileName, "could not read the texture file " + textureFileName + " for MD2");
  }
  // On the server side -1 stands in for a texture, and load.texture is not called.
  int const texture = load.serverSide ? -1 : load.texture(textureFileName);

  std::vector<unsigned char> bytes;
  if (!readWholeFile(md2FileName, bytes)) {
    std::fprintf(stderr, "WARNING: could not open texture file for MD2\n");
    throw FileLoadException(md2FileName, "could not read the MD2 file " + md2FileName);
  }
  MD2Bytes file(std::move(bytes));
  try {
    // Magic and version are tested before the full header, so a short file of another kind is
    // reported as no MD2 file, not as damaged. One with the right first 8 bytes but under 68 in
    // all fails in readHeader as damaged.
    if (file.size() < 4 || file.read<std::int32_t>(0) != md2Magic) {
      std::fprintf(stderr, "WARNING: Wrong MD2 magic number\n");
      throw FileLoadException(md2FileName, md2FileName + " is no MD2 file");
    }
    if (file.size() < 8 || file.read<std::int32_t>(4) != md2Version) {
      std::fprintf(stderr, "WARNING: Wrong MD2 version\n");
      throw FileLoadException(md2FileName, md2FileName + " is an MD2 file of another version");
    }
    Header h = readHeader(file);
    checkFormatLimits(h, md2FileName);
    std::vector<Triangle> triangles = readTriangles(file, h);
    std::vector<std::int16_t> texCoords = readTexCoords(file, h);
    // Frames of the file beyond the model's Model::framesNo slots are ignored.
    int framesToRead = h.numFrames < Model::framesNo ? h.numFrames : Model::framesNo;
    checkStructure(file, h, triangles, framesToRead);

    for (int i = 0; i < framesToRead; ++i) {
      // Frame i of the file is also the absolute frame index of the model; taking off the offset
      // of its state leaves the frame's number within that state. A skipped frame adds nothing,
      // and the later ones keep their own slots.
      ModelState state = Model::absoluteFrameIndexToState(i);
      if (!Model::shouldWeLoadFrame(state, i - Model::stateToIndexOffset(state), usedStates, load.onlyFirstFrame))
        continue;
      std::size_t at = std::size_t(h.offsetFrames) + i * frameStride(h);
      float scale[3], translate[3];
      // Scale is at bytes 0, 4 and 8 of the frame and translate at 12, 16 and 20; the name that
      // follows is passed over.
      for (int k = 0; k < 3; ++k) {
        scale[k] = file.read<float>(at + 4 * k);
        translate[k] = file.read<float>(at + 12 + 4 * k);
      }
      std::size_t vertices = at + frameHeaderSize;

      // Charged for each frame that is loaded, not once per file, and before the memory for its
      // records is taken.
      load.account.chargeTriangles(h.numTriangles);
      RecordedFrame frame;
      frame.slot = i;
      frame.kind = RecordedFrame::triangles;
      frame.texture = texture;
      frame.triangleRecords.resize(triangles.size());
      for (std::size_t t = 0; t < triangles.size(); ++t) {
        float vertexRecords[24];
        for (int k = 0; k < 3; ++k) {
          std::size_t vertex = vertices + 4 * std::size_t(triangles[t].vertex[k]);
          // Positions are stored as one byte per axis and stretched by the frame's own scale and
          // translate: byte 200 with scale 0.25 and translate -20 gives 200 * 0.25 - 20 = 30.
          float position[3];
          for (int axis = 0; axis < 3; ++axis)
            position[axis] = file.byte(vertex + axis) * scale[axis] + translate[axis];
          std::size_t texCoord = 2 * std::size_t(triangles[t].texCoord[k]);
          // Skin pixels become fractions of the skin: s = 64 on a skin 256 wide gives 0.25. The
          // sizes were checked to be positive, so there is no division by zero.
          fillVertex(vertexRecords + 8 * k, float(texCoords[texCoord]) / float(h.skinWidth),
                     float(texCoords[texCoord + 1]) / float(h.skinHeight),
                     md2Normals[file.byte(vertex + 3)], position[0], position[1], position[2]);
        }
        std::memcpy(&frame.triangleRecords[t], vertexRecords, sizeof frame.triangleRecords[t]);
      }
      load.addFrame(std::move(frame));
    }
  } catch (DamagedMD2Exception const&) {
    // Damage is found by the checks before the frame loop, so load has received no frame of this
    // file when this is reached.
    std::fprintf(stderr, "WARNING: damaged MD2 file %s\n", md2FileName.c_str());
    throw FileLoadException(md2FileName, "damaged MD2 file " + md2FileName);
  }
}
