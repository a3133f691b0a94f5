/*
 * Turns a PNG file into RGBA8 pixels in stages that share one PNGReading: signature, header, size
 * checks, conversion set-up, rows. The order is fixed, because libpng reads the file front to back
 * and the conversion depends on what the header said. Each stage that enters libpng sets its own
 * jump target and reports an error as false or 0, which decode turns into an empty result. Sizes
 * out of bounds raise exceptions instead, before memory for the pixels is allocated.
 */
#include "PNGDecoder.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// libpng reports errors by longjmp to the setjmp of the function that
// called it. Only the functions that call setjmp reach libpng, and they
// hold no object with a destructor, so a jump skips no clean-up.

void failQuietly(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void warnQuietly(png_structp, png_const_charp) {}

constexpr double defaultFileGamma = 1 / 2.2;

// Beside the critical chunks and tRNS, which libpng always reads, only the
// gamma is used.
png_byte const gammaChunk[] = "gAMA";

// The open file and libpng's reading state, released however decoding ends.
class PNGReading {
public:
  // Each step needs the one before it, so a failure leaves the later pointers null; the destructor
  // and isReady rely on that.
  explicit PNGReading(std::string const& fileName) : file(std::fopen(fileName.c_str(), "rb")) {
    if (file == nullptr)
      return;
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, warnQuietly);
    if (png != nullptr)
      info = png_create_info_struct(png);
  }
  PNGReading(PNGReading const&) = delete;
  PNGReading& operator=(PNGReading const&) = delete;
  ~PNGReading() {
    if (png != nullptr)
      png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    if (file != nullptr)
      std::fclose(file);
  }

  // A non-null info implies that file and png were made too.
  bool isReady() const { return info != nullptr; }

  std::FILE* const file;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

void skipUnusedChunks(png_structp png) {
  // The first call drops all ancillary chunks that libpng can be told to ignore; the second then
  // overrides it for gAMA alone, so the order matters.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, gammaChunk, 1);
}

// Whatever the file holds, the requests must add up to four 8-bit channels. A 4-bit grey picture
// is expanded to 8 bits, spread to RGB and given a filler byte of 255; a palette picture with tRNS
// becomes RGB and takes its alpha from tRNS, so it gets no filler.
void requestRGBA8(png_structp png, png_infop info, double screenGamma) {
  int const colorType = png_get_color_type(png, info);
  int const bitDepth = png_get_bit_depth(png, info);
  bool const hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_palette_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (hasTransparency)
    png_set_tRNS_to_alpha(png);
  // Keeps the high byte of each sample: 0x12FF becomes 0x12.
  if (bitDepth == 16)
    png_set_strip_16(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0)
    png_set_gray_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency)
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  if (screenGamma > 0) {
    // png_get_gAMA leaves the variable untouched when the file has no gAMA chunk, so the default
    // stands.
    double fileGamma = defaultFileGamma;
    png_get_gAMA(png, info, &fileGamma);
    png_set_gamma(png, screenGamma, fileGamma);
  }
}

// The chunks up to the image data: the header's size, and the palette,
// transparency and gamma that the conversion needs.
bool readHeader(PNGReading& reading) {
  // Every function that calls libpng needs its own setjmp, since a jump target is dead once the
  // function that set it has returned.
  if (setjmp(png_jmpbuf(reading.png)))
    return false;
  png_init_io(reading.png, reading.file);
  // hasPNGSignature has already consumed these 8 bytes; untold, libpng would look for the
  // signature again and fail.
  png_set_sig_bytes(reading.png, 8);
  skipUnusedChunks(reading.png);
  png_read_info(reading.png, reading.info);
  return true;
}

// Sets up the conversion to RGBA8; the bytes of one converted row, or 0.
png_size_t prepareRGBA8Rows(PNGReading& reading, double screenGamma) {
  if (setjmp(png_jmpbuf(reading.png)))
    return 0;
  requestRGBA8(reading.png, reading.info, screenGamma);
  // Applies the requests to info, so that the row size below is that of converted rows and not of
  // those in the file.
  png_read_update_info(reading.png, reading.info);
  return png_get_rowbytes(reading.png, reading.info);
}

bool readRows(PNGReading& reading, png_bytepp rows) {
  if (setjmp(png_jmpbuf(reading.png)))
    return false;
  png_read_image(reading.png, rows);
  // Reads on to the end chunk, so a file cut off after its pixels counts as damaged.
  png_read_end(reading.png, reading.info);
  return true;
}

bool hasPNGSignature(std::FILE* file) {
  png_byte signature[8];
  return std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
         png_sig_cmp(signature, 0, sizeof signature) == 0;
}

bool isWithinBounds(png_uint_32 width, png_uint_32 height, int maximumSide) {
  // The sign is tested first because a negative side would turn into a huge unsigned one. The
  // product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32. An area of exactly the limit
  // passes, such as 4096 x 1024.
  return maximumSide > 0 && width <= png_uint_32(maximumSide) && height <= png_uint_32(maximumSide) &&
         std::uint64_t(width) * height <= largestPicturePixels;
}

std::optional<DecodedPicture> decode(PNGReading& reading, int maximumSide, double screenGamma,
                                     std::uint64_t mostPixels) {
  if (!hasPNGSignature(reading.file) || !readHeader(reading))
    return std::nullopt;
  png_uint_32 const width = png_get_image_width(reading.png, reading.info);
  png_uint_32 const height = png_get_image_height(reading.png, reading.info);
  if (!isWithinBounds(width, height, maximumSide))
    throw PictureTooLargeException(width, height, maximumSide);
  if (std::uint64_t(width) * height > mostPixels)
    throw PictureBeyondBudgetException(width, height);
  png_size_t const rowBytes = prepareRGBA8Rows(reading, screenGamma);
  // The row pointers and the users of the pixels count on 4 bytes a pixel; 0 means that libpng
  // failed.
  if (rowBytes == 0 || rowBytes != png_size_t(width) * 4)
    return std::nullopt;
  DecodedPicture picture{int(width), int(height), std::vector<std::uint8_t>(rowBytes * height)};
  // Both vectors live here and readRows gets bare pointers, so that a jump out of libpng passes
  // over no destructor.
  std::vector<png_bytep> rows(height);
  for (png_uint_32 row = 0; row < height; ++row)
    rows[row] = picture.rgba.data() + std::size_t(row) * rowBytes;
  if (!readRows(reading, rows.data()))
    return std::nullopt;
  return picture;
}

std::string tooLargeReason(std::uint32_t width, std::uint32_t height, int maximumSide) {
  std::string const size = "it is " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
  // The area comes first, so a picture that breaks both bounds is reported by its area. One of
  // 10000 x 10 with a largest side of 8192 has only 100000 pixels and is reported by its side.
  if (std::uint64_t(width) * height > largestPicturePixels)
    return size + ", more than the " + std::to_string(largestPicturePixels) + " that a picture may have";
  return size + ", a side longer than the largest texture's " + std::to_string(maximumSide);
}

}  // namespace

double viewingGamma() {
  char const* text = std::getenv("VIEWING_GAMMA");
  if (text == nullptr)
    return 0;
  char* end = nullptr;
  double const gamma = std::strtod(text, &end);
  // Rejects trailing text, as in "2.2x", and the "inf" and "nan" that strtod accepts.
  if (end == text || *end != '\0' || !std::isfinite(gamma) || gamma <= 0)
    return 0;
  return gamma;
}
PictureTooLargeException::PictureTooLargeException(std::uint32_t width_, std::uint32_t height_, int maximumSide)
    : width(width_), height(height_), reason(tooLargeReason(width_, height_, maximumSide)) {}

std::optional<DecodedPicture> decodePNGFile(std::string const& fileName, int maximumSide, double screenGamma,
                                            std::uint64_t mostPixels) {
  PNGReading reading(fileName);
  if (!reading.isReady())
    return std::nullopt;
  return decode(reading, maximumSide, screenGamma, mostPixels);
}
