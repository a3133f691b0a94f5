// Little-endian binary data: the message framing's length header and the
// fields of MD2 files. On a little-endian host every conversion is the
// identity; on a big-endian host it reverses the bytes.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>

template <class T>
T reverseBytesOnBigEndianHost(T value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  std::reverse(bytes, bytes + sizeof(T));
  std::memcpy(&value, bytes, sizeof(T));
#endif
  return value;
}

template <class T>
T little_endian_to_host_endian(T value) {
  return reverseBytesOnBigEndianHost(value);
}

template <class T>
T host_endian_to_little_endian(T value) {
  return reverseBytesOnBigEndianHost(value);
}

// Reads up to `count` items with one fread, converts those read and returns
// how many whole items were read.
template <class T>
unsigned little_endian_fread(T* buffer, unsigned count, FILE* file) {
  unsigned const itemsRead = static_cast<unsigned>(std::fread(buffer, sizeof(T), count, file));
  for (unsigned i = 0; i < itemsRead; ++i)
    buffer[i] = little_endian_to_host_endian(buffer[i]);
  return itemsRead;
}
