// The memory behind a picture's pixels on Windows: a DIB section, so the picture is a GDI
// bitmap that the AVIFile writer takes by its handle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

// A bottom-up 24-bit DIB section of width x height pixels, deleted with its owner. Its
// bytes are the picture's rows, width * 3 bytes apart; `size()` counts those bytes.
class DibSectionPixels {
 public:
  DibSectionPixels() = default;
  ~DibSectionPixels();
  // A copy is a new section with the same pixels.
  DibSectionPixels(const DibSectionPixels& other);
  DibSectionPixels& operator=(const DibSectionPixels& other);
  DibSectionPixels(DibSectionPixels&& other) noexcept;
  DibSectionPixels& operator=(DibSectionPixels&& other) noexcept;

  // Makes the section for a width x height picture (zero-filled when new); the section is
  // kept as it is when it already has that size. False, and no section, when GDI cannot
  // make it or the size is not positive.
  bool fit(std::int32_t width, std::int32_t height);

  // Takes ownership of a GDI bitmap made elsewhere (an HBITMAP). Its pixels are reachable
  // only when it is a bottom-up 24-bit DIB section; any other bitmap is held (and deleted)
  // with no pixels, and the AVI writer refuses it.
  static DibSectionPixels adopt(void* bitmap);

  // The HBITMAP of the section; null when there is none.
  void* handle() const { return bitmap_; }

  std::uint8_t* data() { return bits_; }
  const std::uint8_t* data() const { return bits_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t* begin() { return bits_; }
  std::uint8_t* end() { return bits_ + size_; }
  const std::uint8_t* begin() const { return bits_; }
  const std::uint8_t* end() const { return bits_ + size_; }
  std::uint8_t& operator[](std::size_t i) { return bits_[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return bits_[i]; }

 private:
  void release();
  void takeFrom(DibSectionPixels& other);

  void* bitmap_ = nullptr;  // HBITMAP
  std::uint8_t* bits_ = nullptr;
  std::size_t size_ = 0;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
};

using PixelStorage = DibSectionPixels;

}  // namespace ostrel
