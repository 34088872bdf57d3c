/*
 * Reads a whole BMP file into memory and hands its bytes to decodeBmp; the length is checked
 * against kMaxBmpFileSize before anything is allocated.
 */
#include "picture_file_bmp.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "file_offset.h"
#include "media/owned_file.h"

namespace ostrel {
namespace {

// No acceptable BMP is larger than its headers, a full palette and the largest pixel data.
constexpr int64_t kMaxBmpFileSize = static_cast<int64_t>(kBmpMaxPixelBytes) + 64 * 1024;

}  // namespace

ImageStatus loadBmpFile(const std::string& path, BmpPicture& out) {
  // Reset first, so every failure leaves an empty picture.
  out = BmpPicture{};
  OwnedFile file = openFile(path.c_str(), "rb");
  if (!file || !fileoffset::seek(file.get(), 0, SEEK_END)) {
    return kImageFailed;
  }
  const int64_t length = fileoffset::tell(file.get());
  if (length <= 0 || length > kMaxBmpFileSize || !fileoffset::seek(file.get(), 0, SEEK_SET)) {
    return kImageFailed;
  }
  std::vector<uint8_t> bytes;
  try {
    // A failed allocation is reported as kImageOutOfMemory rather than kImageFailed.
    bytes.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return kImageOutOfMemory;
  }
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    return kImageFailed;
  }
  return decodeBmp(bytes, out);
}

}  // namespace ostrel
