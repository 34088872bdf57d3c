// Picture storage on Windows: a bottom-up 24-bit DIB section made without a device context.
#include <windows.h>

#include <cstring>
#include <utility>

#include "media/pixel_storage.h"

namespace ostrel {
namespace {

constexpr WORD kBitsPerPixel = 24;

}  // namespace

// Deletes the owned bitmap through release.
DibSectionPixels::~DibSectionPixels() {
  release();
}

// Makes its own section of the source's size and copies the pixel bytes; an empty source, or a
// failed allocation, leaves this object empty.
DibSectionPixels::DibSectionPixels(const DibSectionPixels& other) {
  if (other.bitmap_ != nullptr && fit(other.width_, other.height_)) {
    std::memcpy(bits_, other.bits_, size_);
  }
}

// fit keeps the current section when the sizes already match, so only the bytes are copied; if fit
// fails, it has already released, and this object ends empty.
DibSectionPixels& DibSectionPixels::operator=(const DibSectionPixels& other) {
  if (this != &other) {
    if (other.bitmap_ == nullptr) {
      release();
    } else if (fit(other.width_, other.height_)) {
      std::memcpy(bits_, other.bits_, size_);
    }
  }
  return *this;
}

DibSectionPixels::DibSectionPixels(DibSectionPixels&& other) noexcept {
  takeFrom(other);
}

DibSectionPixels& DibSectionPixels::operator=(DibSectionPixels&& other) noexcept {
  if (this != &other) {
    release();
    takeFrom(other);
  }
  return *this;
}

// The source is left empty, so its destructor deletes nothing the new owner holds.
void DibSectionPixels::takeFrom(DibSectionPixels& other) {
  bitmap_ = std::exchange(other.bitmap_, nullptr);
  bits_ = std::exchange(other.bits_, nullptr);
  size_ = std::exchange(other.size_, 0);
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
}

void DibSectionPixels::release() {
  if (bitmap_ != nullptr) {
    DeleteObject(static_cast<HBITMAP>(bitmap_));
  }
  bitmap_ = nullptr;
  bits_ = nullptr;
  size_ = 0;
  width_ = 0;
  height_ = 0;
}

// Matching sizes keep the section and its pixels. Any other size drops it and makes a new,
// zero-filled one. Zero or negative sizes leave the object empty and return false.
bool DibSectionPixels::fit(std::int32_t width, std::int32_t height) {
  if (bitmap_ != nullptr && width == width_ && height == height_) {
    return true;
  }
  release();
  if (width <= 0 || height <= 0) {
    return false;
  }
  const std::size_t bytes =
      static_cast<std::size_t>(width) * kPictureBytesPerPixel * static_cast<std::size_t>(height);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = kBitsPerPixel;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(bytes);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Both the handle and the bits are needed; a handle without bits is deleted at once.
  if (bitmap == nullptr || bits == nullptr) {
    if (bitmap != nullptr) {
      DeleteObject(bitmap);
    }
    return false;
  }
  bitmap_ = bitmap;
  bits_ = static_cast<std::uint8_t*>(bits);
  std::memset(bits_, 0, bytes);
  size_ = bytes;
  width_ = width;
  height_ = height;
  return true;
}

// The handle is owned even when it is unsuitable, and is deleted on release. Pixel fields are
// filled only for a 24-bit section with bits and a positive width and height, i.e. bottom-up rows.
DibSectionPixels DibSectionPixels::adopt(void* bitmap) {
  DibSectionPixels pixels;
  pixels.bitmap_ = bitmap;
  DIBSECTION section{};
  if (bitmap != nullptr &&
      GetObjectA(static_cast<HBITMAP>(bitmap), sizeof(section), &section) ==
          static_cast<int>(sizeof(section)) &&
      section.dsBm.bmBits != nullptr && section.dsBmih.biBitCount == kBitsPerPixel &&
      section.dsBmih.biWidth > 0 && section.dsBmih.biHeight > 0) {
    pixels.bits_ = static_cast<std::uint8_t*>(section.dsBm.bmBits);
    pixels.width_ = section.dsBmih.biWidth;
    pixels.height_ = section.dsBmih.biHeight;
    pixels.size_ = static_cast<std::size_t>(pixels.width_) * kPictureBytesPerPixel *
                   static_cast<std::size_t>(pixels.height_);
  }
  return pixels;
}

// The result of fit is ignored; on failure the storage is just empty.
void fitPicturePixels(PixelStorage& pixels, std::int32_t width, std::int32_t height) {
  pixels.fit(width, height);
}

}  // namespace ostrel
