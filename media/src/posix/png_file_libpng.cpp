// PNG files through libpng: the file is encoded into memory, then written as a work file of
// the run and given its final name.
#include <png.h>

#include <csetjmp>
#include <memory>

#include "media/png_file.h"
#include "media/work_file.h"

namespace ostrel {
namespace {

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void noFlush(png_structp /*png*/) {}

// Quick deflate: a sheet or a still is written in a fraction of the time level 6 takes, for
// files a little larger.
constexpr int kCompressionLevel = 3;

// The library's complaint, kept for the caller; the library then jumps back to encode().
void keepError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  png_longjmp(png, 1);
}

void ignoreWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Everything that lives across the library's long jump is made before it and trivially
// left behind by it.
bool encode(png_structp png, png_infop info, const RgbPicture& picture,
            std::vector<png_text>& chunks, std::vector<png_bytep>& rows,
            std::vector<uint8_t>& out) {
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  png_set_write_fn(png, &out, appendToVector, noFlush);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
  png_set_compression_level(png, kCompressionLevel);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  return true;
}

std::string fileNamePart(const std::string& path) {
  return path.substr(folderPartOf(path).size());
}

}  // namespace

bool pngWritingAvailable() {
  return true;
}

bool writePngFile(const std::string& path, const RgbPicture& picture,
                  const std::vector<PngText>& texts, std::string& error) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() != size_t{picture.width} * picture.height * 3) {
    error = "no picture to write";
    return false;
  }
  std::vector<png_text> chunks(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    chunks[i].compression = PNG_ITXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(texts[i].keyword.c_str());
    chunks[i].text = const_cast<char*>(texts[i].text.c_str());
    chunks[i].itxt_length = texts[i].text.size();
    chunks[i].lang = const_cast<char*>("");
    chunks[i].lang_key = const_cast<char*>("");
  }
  std::vector<png_bytep> rows(picture.height);
  for (uint32_t y = 0; y < picture.height; ++y) {
    rows[y] = const_cast<png_bytep>(picture.at(0, y));
  }
  std::vector<uint8_t> encoded;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, keepError, ignoreWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  const bool made = info != nullptr && encode(png, info, picture, chunks, rows, encoded);
  png_destroy_write_struct(&png, &info);
  if (!made) {
    if (error.empty()) {
      error = "the PNG library could not start";
    }
    return false;
  }

  int errorNumber = 0;
  std::unique_ptr<WorkFile> file =
      WorkFile::create(folderPartOf(path), fileNamePart(path), errorNumber);
  if (!file) {
    error = errorText(errorNumber);
    return false;
  }
  if (!file->write(encoded.data(), encoded.size()) || !file->sync() || !file->commit(path)) {
    error = errorText(file->error());
    return false;
  }
  return true;
}

}  // namespace ostrel
