// The record of a model load as it crosses the pipe from a model runner:
// what the loaders make reads back as it was, and no damaged or oversized
// record is taken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ModelLoadBounds.h"
#include "ModelRecord.h"

namespace {

// Fills the arguments from the front through their number member. There is no check on the count,
// so a caller must not pass more numbers than a DrawingCall has arguments.
DrawingCall call(DrawingOperation operation, std::vector<float> numbers = {}) {
  DrawingCall made{operation, {}};
  for (std::size_t k = 0; k < numbers.size(); ++k) made.arguments[k].number = numbers[k];
  return made;
}

// Operations such as bindTexture, begin and pushAttrib take an integer, which has to be stored
// through the integer member. Passing it to call() would store a float in its place.
DrawingCall integerCall(DrawingOperation operation, std::int32_t value) {
  DrawingCall made{operation, {}};
  made.arguments[0].integer = value;
  return made;
}

// Three coordinates are set and the empty braces initialise the rest, so the triangle is finite
// throughout. The x given lets a test tell one triangle from another after a round trip.
TrianglesFrameTriangle triangle(float x) {
  TrianglesFrameTriangle made{};
  made.point1X = x;
  made.point2Y = 1;
  made.point3Z = 2;
  return made;
}

// A record with a texture, a triangles frame that uses it and a drawing
// frame that binds it.
RecordedLoad sampleLoad() {
  // The damage cases below reach into this load by index: frame 0 is the triangles frame, frame 1
  // the drawing one, and its calls 0, 2, 3 and 4 are bind, vertex, end and push. Reordering
  // anything here changes what those cases spoil.
  RecordedLoad load;
  load.record.scale = 0.5f;
  // Two pixels by one at four bytes a pixel, hence eight bytes.
  load.record.textures.push_back(RecordedTexture{"skin.png", 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}});
  RecordedFrame triangles;
  triangles.slot = 40;
  triangles.kind = RecordedFrame::triangles;
  // An index into the record's textures, so 0 is the one valid value here.
  triangles.texture = 0;
  triangles.triangleRecords = {triangle(1), triangle(-3)};
  RecordedFrame drawing;
  drawing.slot = 0;
  drawing.kind = RecordedFrame::drawing;
  drawing.size = Vector(1, 2, 3);
  // The calls must nest correctly for the record to be accepted: begin is closed by end before the
  // push, and the push is closed by the last call.
  drawing.calls = {integerCall(DrawingOperation::bindTexture, 0),
                   integerCall(DrawingOperation::begin, 7),
                   call(DrawingOperation::vertex, {1, 2, 3}),
                   call(DrawingOperation::end),
                   integerCall(DrawingOperation::pushAttrib, 0xFFFFF),
                   call(DrawingOperation::rotate, {90, 0, 1, 0}),
                   call(DrawingOperation::popAttrib)};
  // Slot 40 comes before slot 0 on purpose of the round trip check, which expects the frames back
  // in the order they were written and not sorted by slot.
  load.record.frames = {triangles, drawing};
  return load;
}

TEST(ModelRecord, ALoadReadsBackAsItWasWritten) {
  RecordedLoad const written = sampleLoad();
  RecordedLoad const read = decodeModelRecord(encodeModelRecord(written));
  // The ASSERT lines guard what follows: the scale is dereferenced and the vectors are indexed,
  // which would be undefined behaviour if decoding had returned fewer items.
  ASSERT_EQ(read.outcome, LoadOutcome::loaded);
  ModelRecord const& record = read.record;
  ASSERT_TRUE(record.scale);
  EXPECT_EQ(*record.scale, 0.5f);
  ASSERT_EQ(record.textures.size(), 1u);
  EXPECT_EQ(record.textures[0].name, "skin.png");
  EXPECT_EQ(record.textures[0].rgba, written.record.textures[0].rgba);
  ASSERT_EQ(record.frames.size(), 2u);
  EXPECT_EQ(record.frames[0].slot, 40);
  EXPECT_EQ(record.frames[0].texture, 0);
  ASSERT_EQ(record.frames[0].triangleRecords.size(), 2u);
  // The second triangle was made with x = -3, so this also shows that the triangles keep their
  // order and sign.
  EXPECT_EQ(record.frames[0].triangleRecords[1].point1X, -3);
  EXPECT_EQ(record.frames[1].kind, RecordedFrame::drawing);
  EXPECT_EQ(record.frames[1].size.dz, 3);
  ASSERT_EQ(record.frames[1].calls.size(), 7u);
  EXPECT_EQ(record.frames[1].calls[2].arguments[1].number, 2);
  // Read through the integer member, as integerCall stored it. 0xFFFFF is 1048575, the value of
  // gl_all_attrib_bits.
  EXPECT_EQ(record.frames[1].calls[4].arguments[0].integer, 0xFFFFF);

  // A load that failed crosses the pipe too, carrying its outcome and a detail text in place of a
  // model.
  for (LoadOutcome outcome : {LoadOutcome::cannotBeLoaded, LoadOutcome::tooLarge}) {
    RecordedLoad failed;
    failed.outcome = outcome;
    failed.detail = "more than 32 archives";
    RecordedLoad const back = decodeModelRecord(encodeModelRecord(failed));
    EXPECT_EQ(back.outcome, outcome);
    EXPECT_EQ(back.detail, failed.detail);
  }
}

// Every way the bytes can be spoiled, each refused with where it fails.
TEST(ModelRecord, ADamagedRecordIsRefused) {
  // The spoil member is a plain function pointer, so the lambdas in the table must not capture
  // anything.
  struct Damage {
    char const* what;
    void (*spoil)(RecordedLoad&);
    char const* reason;
  };
  // Each entry spoils one thing, so the reason names that check. With one texture in the record,
  // index 1 is the first invalid one, and slot 198 is the first beyond the model. Erasing call 3
  // removes the end, so the push that follows falls inside gl-begin. Erasing call 4 removes the
  // push and leaves its pop alone, while dropping the last call leaves the push open.
  const Damage damages[] = {
      {"a vertex not a number", [](RecordedLoad& l) { l.record.frames[1].calls[2].arguments[0].number = std::numeric_limits<float>::quiet_NaN(); },
       "a number that is not finite in a drawing call"},
      {"a triangle at infinity", [](RecordedLoad& l) { l.record.frames[0].triangleRecords[0].point2X = INFINITY; },
       "a number that is not finite in a triangle"},
      {"an unknown operation", [](RecordedLoad& l) { l.record.frames[1].calls[3].operation = DrawingOperation(200); },
       "a drawing call of no known operation"},
      {"a texture not in the record", [](RecordedLoad& l) { l.record.frames[1].calls[0].arguments[0].integer = 1; },
       "a drawing call that binds a texture not in the record"},
      {"a frame's texture not in the record", [](RecordedLoad& l) { l.record.frames[0].texture = 5; },
       "a frame whose texture is not in the record"},
      {"a slot beyond the model", [](RecordedLoad& l) { l.record.frames[0].slot = 198; }, "a frame of no slot"},
      {"a frame left inside gl-begin", [](RecordedLoad& l) { l.record.frames[1].calls.erase(l.record.frames[1].calls.begin() + 3); },
       "a frame whose drawing breaks its nesting: not allowed inside gl-begin"},
      {"a pop without a push", [](RecordedLoad& l) { l.record.frames[1].calls.erase(l.record.frames[1].calls.begin() + 4); },
       "a frame whose drawing breaks its nesting: gl-pop-attrib without gl-push-attrib"},
      {"a push left open", [](RecordedLoad& l) { l.record.frames[1].calls.pop_back(); }, "a frame whose drawing is left open"},
      {"a texture name that leaves the archive", [](RecordedLoad& l) { l.record.textures[0].name = "../skin.png"; },
       "a texture name that names no member"},
      {"a scale not a number", [](RecordedLoad& l) { l.record.scale = std::numeric_limits<float>::quiet_NaN(); },
       "a number that is not finite in the scale"},
  };
  for (Damage const& damage : damages) {
    SCOPED_TRACE(damage.what);
    // Built anew in each pass because spoil changes the load in place, and damage carried over
    // could be refused first with another reason.
    RecordedLoad load = sampleLoad();
    damage.spoil(load);
    try {
      decodeModelRecord(encodeModelRecord(load));
      ADD_FAILURE() << "taken";
    } catch (DamagedModelRecordException const& refused) {
      // Comparing the whole reason shows that the intended check refused the record and not some
      // other one that happened to fail.
      EXPECT_STREQ(refused.what(), damage.reason);
    }
  }
}

TEST(ModelRecord, EveryCutOfARecordAndAnythingAfterItIsRefused) {
  std::string const bytes = encodeModelRecord(sampleLoad());
  // Runs through each proper prefix, from the empty string to one byte short, so a cut inside any
  // field has to be noticed. The full length is left out because it is valid.
  for (std::size_t length = 0; length < bytes.size(); ++length)
    EXPECT_THROW(decodeModelRecord(bytes.substr(0, length)), DamagedModelRecordException) << length;
  // A reader that stopped after the last field would accept this, so decoding also has to check
  // that nothing remains.
  EXPECT_THROW(decodeModelRecord(bytes + "x"), DamagedModelRecordException);
  std::string otherMagic = bytes;
  otherMagic[0] = 'X';
  EXPECT_THROW(decodeModelRecord(otherMagic), DamagedModelRecordException);
  std::string unknownOutcome = bytes;
  // The magic takes bytes 0 to 21, so byte 22 is the outcome, and 9 is none of the known ones.
  unknownOutcome[22] = 9;
  EXPECT_THROW(decodeModelRecord(unknownOutcome), DamagedModelRecordException);
}

// Counts are checked before anything is allocated by them, so a few bytes
// claiming much are refused at once.
TEST(ModelRecord, CountsBeyondTheBoundsOfALoadAreRefusedBeforeTheirBytes) {
  // Overwrites four bytes in the machine's own byte order. The string is taken by value, so the
  // original stays intact and calls can be nested to change two fields.
  auto withWord = [](std::string bytes, std::size_t at, std::uint32_t value) {
    return bytes.replace(at, 4, reinterpret_cast<char const*>(&value), 4);
  };
  // A small valid record whose byte layout can be worked out by hand. The offsets below depend on
  // the five letters of the texture name and on its single pixel.
  RecordedLoad load;
  load.record.textures.push_back(RecordedTexture{"a.png", 1, 1, {0, 0, 0, 0}});
  RecordedFrame frame;
  frame.kind = RecordedFrame::triangles;
  frame.triangleRecords = {triangle(0)};
  load.record.frames = {frame};
  std::string const bytes = encodeModelRecord(load);
  // After the magic (22), the outcome (1), the scale (5): the textures' count,
  // then the first texture's name length (2), name (5), width, height.
  std::size_t const textures = 28, width = textures + 4 + 2 + 5, height = width + 4;
  // The width is at 28 + 4 + 2 + 5 = 39 and the height at 43. The four pixel bytes follow, so the
  // frame count is at 51. After it come six bytes of the first frame, which puts the triangle
  // count at 61. A field added to the format moves these offsets.
  std::size_t const frames = height + 4 + 4, triangles = frames + 4 + 2 + 4;
  // The bytes that each count promises are not there, so a reader that trusted the count would
  // fail later with another reason. The picture of 5000 by 5000 would need 100,000,000 bytes.
  const struct {
    std::string bytes;
    char const* reason;
  } claims[] = {
      {withWord(bytes, textures, 1000), "more textures than a load may make"},
      {withWord(withWord(bytes, width, 5000), height, 5000), "a texture of a size no picture may have"},
      {withWord(bytes, width, 0), "a texture of a size no picture may have"},
      {withWord(bytes, frames, 1u << 30), "more frames than a load may make"},
      {withWord(bytes, triangles, 100000), "a frame of more triangles than MD2 allows"},
  };
  for (auto const& claim : claims) {
    try {
      decodeModelRecord(claim.bytes);
      ADD_FAILURE() << claim.reason;
    } catch (DamagedModelRecordException const& refused) {
      EXPECT_STREQ(refused.what(), claim.reason);
    }
  }
  // A record one byte over the largest size must be refused as well.
  EXPECT_THROW(decodeModelRecord(std::string(largestModelRecordBytes() + 1, '\0')), DamagedModelRecordException);
}

TEST(ModelRecord, TheLargestRecordHoldsWhatTheBoundsOfALoadAllow) {
  using namespace modelbounds;
  // The limit must leave room for a load that uses up both its triangles and its texture pixels at
  // four bytes each, or a permitted model could not cross the pipe. The conversions to size_t come
  // first so that the products are not computed in a narrower type.
  EXPECT_GE(largestModelRecordBytes(),
            std::size_t(mostTrianglesPerLoad) * sizeof(TrianglesFrameTriangle) + std::size_t(mostTexturePixelsPerLoad) * 4);
  // The upper limit is 256 MiB, or 268,435,456 bytes, so raising a bound of a load too far fails
  // here.
  EXPECT_LT(largestModelRecordBytes(), std::size_t(256) << 20);
}

TEST(DrawingNesting, ClosesWhatAFrameLeftOpenInOrder) {
  DrawingNesting nesting;
  // admit returns null for an operation that is allowed and otherwise a text saying why not.
  for (DrawingOperation operation : {DrawingOperation::pushMatrix, DrawingOperation::pushAttrib,
                                     DrawingOperation::pushMatrix, DrawingOperation::begin})
    EXPECT_EQ(nesting.admit(operation), nullptr);
  EXPECT_STREQ(nesting.admit(DrawingOperation::popMatrix), "not allowed inside gl-begin");
  // The refused popMatrix changed nothing, so both matrices are still to be popped. The end must
  // come first because the pops are not allowed inside gl-begin. The attribute pop may precede the
  // inner matrix pop, since OpenGL keeps the two stacks apart.
  EXPECT_EQ(nesting.closingCalls(), (std::vector<DrawingOperation>{DrawingOperation::end, DrawingOperation::popAttrib,
                                                                     DrawingOperation::popMatrix,
                                                                     DrawingOperation::popMatrix}));
  DrawingNesting deep;
  // Exactly deepestMatrixNesting pushes are admitted, and the next one is the first to be refused.
  for (int k = 0; k < DrawingNesting::deepestMatrixNesting; ++k) EXPECT_EQ(deep.admit(DrawingOperation::pushMatrix), nullptr);
  EXPECT_STREQ(deep.admit(DrawingOperation::pushMatrix), "gl-push-matrix nested too deep");
}

}  // namespace
