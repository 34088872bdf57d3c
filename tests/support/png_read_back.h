/*
 * Reads a PNG back for tests: readPng opens the file and sets up libpng's read and info
 * structures, then readPngInto decodes the whole image into packed 8-bit red, green, blue rows and
 * copies each text chunk into a map. ok is true only when all of this succeeded and the image came
 * out as 8-bit RGB; otherwise the fields may be empty or partly filled.
 */
#pragma once
// Reads a PNG file back with libpng for the tests: its pixels as red, green, blue rows from
// the top, and its text chunks.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ostrel::testing {

struct PngReadBack {
  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
  std::map<std::string, std::string> texts;

  // Points at the three bytes of pixel (x, y), unchecked; with width 4, pixel (2, 1) starts at (1
  // × 4 + 2) × 3 = 18.
  const uint8_t* at(uint32_t x, uint32_t y) const {
    return rgb.data() + (size_t{y} * width + x) * 3;
  }
};

inline bool readPngInto(FILE* file, png_structp png, png_infop info, PngReadBack& out) {
  // libpng reports errors by jumping back here, which then returns false.
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND,
               nullptr);
  // Palette images become RGB under these transforms, but grey or alpha images are refused.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
    return false;
  }
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  png_bytepp rows = png_get_rows(png, info);
  out.rgb.resize(size_t{out.width} * out.height * 3);
  for (uint32_t y = 0; y < out.height; ++y) {
    std::copy_n(rows[y], size_t{out.width} * 3, out.rgb.data() + size_t{y} * out.width * 3);
  }
  png_textp texts = nullptr;
  const int count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < count; ++i) {
    // iTXt chunks keep their length in itxt_length, the others in text_length.
    out.texts[texts[i].key] = std::string(
        texts[i].text, texts[i].compression >= PNG_ITXT_COMPRESSION_NONE ? texts[i].itxt_length
                                                                         : texts[i].text_length);
  }
  return true;
}

inline PngReadBack readPng(const std::string& path) {
  PngReadBack out;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return out;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  out.ok = info != nullptr && readPngInto(file, png, info, out);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return out;
}

}  // namespace ostrel::testing
