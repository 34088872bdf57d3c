// The image layer: one picture held as a device-independent bitmap whose rows the program
// reads directly (the time-stamp overlay reads the mask glyphs this way).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/bmp_decoder.h"
#include "media/image_status.h"

namespace ostrel {

// Loaded pictures are bottom-up: topRow() is the start of the last row in memory and
// pitch() is minus the row size, so row r from the top starts at topRow() + r * pitch().
class DibImage {
 public:
  DibImage() = default;
  ~DibImage() = default;
  DibImage(const DibImage&) = delete;
  DibImage& operator=(const DibImage&) = delete;

  // Loads a picture file (narrow path in the system's code page). Any picture already held
  // is released first. Returns kImageOk, kImageFailed (missing or undecodable file; the
  // image is then empty) or kImageOutOfMemory.
  ImageStatus load(const std::string& path);
  // Releases the picture; the image is empty afterwards.
  void release();

  bool empty() const { return pixels_.empty(); }
  const uint8_t* topRow() const { return topRow_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t pitch() const { return pitch_; }
  int32_t bitsPerPixel() const { return bitsPerPixel_; }
  bool hasAlpha() const { return hasAlpha_; }
  const std::vector<PaletteEntry>& palette() const { return palette_; }

  // Takes over a decoded picture (what every platform loader ends with).
  void adopt(BmpPicture&& picture);

 private:
  std::vector<uint8_t> pixels_;  // the bitmap's pixel memory, bottom row first
  const uint8_t* topRow_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pitch_ = 0;
  int32_t bitsPerPixel_ = 0;
  bool hasAlpha_ = false;
  std::vector<PaletteEntry> palette_;
};

// Platform seam: decodes the picture file at path into the image layer's memory form.
// POSIX: reads the file and runs decodeBmp; Windows: the system picture decoder.
ImageStatus loadPictureFile(const std::string& path, BmpPicture& out);

}  // namespace ostrel
