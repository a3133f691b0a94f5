#include "PNGDecoder.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// libpng reports errors by longjmp to the setjmp of the function that
// called it. Only the two functions that call setjmp reach libpng, and they
// hold no object with a destructor, so a jump skips no clean-up.

void failQuietly(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void warnQuietly(png_structp, png_const_charp) {}

constexpr double defaultFileGamma = 1 / 2.2;

struct PictureLayout {
  png_uint_32 width;
  png_uint_32 height;
  png_size_t rowBytes;
};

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
  if (bitDepth == 16)
    png_set_strip_16(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0)
    png_set_gray_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency)
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  if (screenGamma > 0) {
    double fileGamma = defaultFileGamma;
    png_get_gAMA(png, info, &fileGamma);
    png_set_gamma(png, screenGamma, fileGamma);
  }
}

bool readLayout(png_structp png, png_infop info, std::FILE* file, double screenGamma,
                PictureLayout* layout) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_init_io(png, file);
  png_read_info(png, info);
  requestRGBA8(png, info, screenGamma);
  png_read_update_info(png, info);
  layout->width = png_get_image_width(png, info);
  layout->height = png_get_image_height(png, info);
  layout->rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool readRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

bool hasPNGSignature(std::FILE* file) {
  png_byte signature[8];
  return std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
         png_sig_cmp(signature, 0, sizeof signature) == 0;
}

// The bytes of an RGBA picture, when they can be counted in memory.
bool pictureBytes(png_uint_32 width, png_uint_32 height, std::size_t& bytes) {
  std::size_t const maximum = std::numeric_limits<std::size_t>::max();
  if (width == 0 || height == 0 || width > maximum / 4 / height)
    return false;
  bytes = std::size_t(width) * height * 4;
  return true;
}

std::optional<DecodedPicture> decode(std::FILE* file, png_structp png, png_infop info,
                                     int maximumSide, double screenGamma) {
  if (!hasPNGSignature(file))
    return std::nullopt;
  png_set_sig_bytes(png, 8);
  PictureLayout layout{};
  if (!readLayout(png, info, file, screenGamma, &layout))
    return std::nullopt;
  std::size_t bytes = 0;
  if (maximumSide <= 0 || layout.width > png_uint_32(maximumSide) ||
      layout.height > png_uint_32(maximumSide) || !pictureBytes(layout.width, layout.height, bytes) ||
      layout.rowBytes != std::size_t(layout.width) * 4)
    return std::nullopt;
  DecodedPicture picture{int(layout.width), int(layout.height), std::vector<std::uint8_t>(bytes)};
  std::vector<png_bytep> rows(layout.height);
  for (png_uint_32 row = 0; row < layout.height; ++row)
    rows[row] = picture.rgba.data() + std::size_t(row) * layout.rowBytes;
  if (!readRows(png, info, rows.data()))
    return std::nullopt;
  return picture;
}

}  // namespace

double viewingGamma() {
  char const* text = std::getenv("VIEWING_GAMMA");
  if (text == nullptr)
    return 0;
  char* end = nullptr;
  double const gamma = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(gamma) || gamma <= 0)
    return 0;
  return gamma;
}

std::optional<DecodedPicture> decodePNGFile(std::string const& fileName, int maximumSide,
                                            double screenGamma) {
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  if (file == nullptr)
    return std::nullopt;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, warnQuietly);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::optional<DecodedPicture> picture;
  if (info != nullptr)
    picture = decode(file, png, info, maximumSide, screenGamma);
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(file);
  return picture;
}
