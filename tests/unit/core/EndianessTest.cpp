/*
 * Checks the byte-order conversions and the little-endian file reader against literal byte
 * sequences, so the expectations do not depend on the host's own byte order. Bytes are copied into
 * a value with memcpy, converted and compared; the opposite direction is inspected byte by byte.
 * The reader takes its input from a temporary file that each test closes itself.
 */
#include "endianess.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// A temporary file holding `bytes`, positioned at its start.
FILE* fileWith(std::initializer_list<unsigned char> bytes) {
  FILE* file = std::tmpfile();
  for (unsigned char byte : bytes)
    std::fputc(byte, file);
  // Writing leaves the position at the end, and C requires a reposition before a stream switches
  // from writing to reading.
  std::rewind(file);
  return file;
}

TEST(Endianess, LittleEndianBytesReadAsValues) {
  unsigned char const lengthBytes[] = {0x04, 0x03, 0x02, 0x01};
  std::uint32_t length;
  std::memcpy(&length, lengthBytes, 4);
  EXPECT_EQ(little_endian_to_host_endian(length), 0x01020304u);

  unsigned char const negativeBytes[] = {0xfe, 0xff, 0xff, 0xff};
  std::int32_t negative;
  std::memcpy(&negative, negativeBytes, 4);
  EXPECT_EQ(little_endian_to_host_endian(negative), -2);

  // Read low byte first this is 0x8000, the sign bit alone, so the smallest 16-bit value.
  unsigned char const shortBytes[] = {0x00, 0x80};
  std::int16_t small;
  std::memcpy(&small, shortBytes, 2);
  EXPECT_EQ(little_endian_to_host_endian(small), -32768);

  // 0x3f800000 is 1.0 in IEEE 754 single precision.
  unsigned char const floatBytes[] = {0x00, 0x00, 0x80, 0x3f};
  float one;
  std::memcpy(&one, floatBytes, 4);
  EXPECT_EQ(little_endian_to_host_endian(one), 1.0f);
}

TEST(Endianess, HostValueWrittenLittleEndian) {
  std::uint32_t const converted = host_endian_to_little_endian(std::uint32_t{0x01020304});
  unsigned char bytes[4];
  std::memcpy(bytes, &converted, 4);
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[1], 0x03);
  EXPECT_EQ(bytes[2], 0x02);
  EXPECT_EQ(bytes[3], 0x01);
  EXPECT_EQ(little_endian_to_host_endian(converted), 0x01020304u);
}

TEST(Endianess, FreadConvertsTheWholeItemsRead) {
  // Two whole items, then half of a third (whose content fread leaves
  // indeterminate), then nothing for the fourth.
  FILE* file = fileWith({0x01, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x7f, 0x05, 0x06});
  std::int32_t items[4] = {11, 22, 33, 44};
  EXPECT_EQ(little_endian_fread(items, 4, file), 2u);
  EXPECT_EQ(items[0], 1);
  EXPECT_EQ(items[1], 2147483647);
  EXPECT_EQ(items[3], 44);
  std::fclose(file);
}

TEST(Endianess, FreadOfShorts) {
  // The fifth byte is half an item: the first call does not count it, and the second finds no
  // whole item left.
  FILE* file = fileWith({0x34, 0x12, 0xff, 0xff, 0x00});
  std::int16_t items[4] = {0, 0, 0, 7};
  EXPECT_EQ(little_endian_fread(items, 4, file), 2u);
  EXPECT_EQ(items[0], 0x1234);
  EXPECT_EQ(items[1], -1);
  EXPECT_EQ(items[3], 7);
  EXPECT_EQ(little_endian_fread(items, 4, file), 0u);
  std::fclose(file);
}

}  // namespace
