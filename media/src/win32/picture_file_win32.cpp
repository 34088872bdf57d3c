// Picture files on Windows: decoded by GDI+ through its flat interface, then described in
// the image layer's memory form (bottom-up rows padded to whole words). The picture library
// is started by the first user and shut down by the last one, under one lock.
#include <windows.h>
// GDI+ needs the min and max of windows.h, which the build may have switched off.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../picture_file_bmp.h"
#include "media/dib_image.h"

namespace ostrel {
namespace {

namespace gp = Gdiplus;
namespace flat = Gdiplus::DllExports;

// One use of the picture library: the first use starts it, the last one shuts it down.
class PictureLibraryUse {
 public:
  PictureLibraryUse() {
    const std::lock_guard lock(mutex());
    if (users() == 0) {
      gp::GdiplusStartupInput input;
      started() = gp::GdiplusStartup(&token(), &input, nullptr) == gp::Ok;
    }
    if (started()) {
      ++users();
      ok_ = true;
    }
  }
  ~PictureLibraryUse() {
    if (!ok_) {
      return;
    }
    const std::lock_guard lock(mutex());
    if (--users() == 0) {
      gp::GdiplusShutdown(token());
      started() = false;
    }
  }
  PictureLibraryUse(const PictureLibraryUse&) = delete;
  PictureLibraryUse& operator=(const PictureLibraryUse&) = delete;

  bool ok() const { return ok_; }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static int& users() {
    static int n = 0;
    return n;
  }
  static bool& started() {
    static bool s = false;
    return s;
  }
  static ULONG_PTR& token() {
    static ULONG_PTR t = 0;
    return t;
  }
  bool ok_ = false;
};

struct BitmapRelease {
  void operator()(gp::GpBitmap* bitmap) const { flat::GdipDisposeImage(bitmap); }
};

std::wstring wideFromAnsi(const std::string& text) {
  const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length - 1));
  return wide;
}

// Formats a bitmap keeps as they are: indexed ones and plain 16 (5-5-5), 24 and 32 bits.
bool keptAsIs(gp::PixelFormat format) {
  return format == PixelFormat1bppIndexed || format == PixelFormat4bppIndexed ||
         format == PixelFormat8bppIndexed || format == PixelFormat16bppRGB555 ||
         format == PixelFormat24bppRGB || format == PixelFormat32bppRGB;
}

bool copyPalette(gp::GpBitmap* bitmap, BmpPicture& out) {
  INT size = 0;
  if (flat::GdipGetImagePaletteSize(bitmap, &size) != gp::Ok || size <= 0) {
    return true;  // no palette to copy
  }
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
  auto* palette = reinterpret_cast<gp::ColorPalette*>(buffer.data());
  if (flat::GdipGetImagePalette(bitmap, palette, size) != gp::Ok) {
    return true;
  }
  out.palette.resize(palette->Count);
  for (UINT i = 0; i < palette->Count; ++i) {
    const gp::ARGB c = palette->Entries[i];
    out.palette[i] = PaletteEntry{static_cast<std::uint8_t>(c & 0xFF),
                                  static_cast<std::uint8_t>((c >> 8) & 0xFF),
                                  static_cast<std::uint8_t>((c >> 16) & 0xFF), 0};
  }
  return true;
}

}  // namespace

ImageStatus loadPictureFile(const std::string& path, BmpPicture& out) {
  PictureLibraryUse library;
  if (!library.ok()) {
    return kImageFailed;
  }
  const std::wstring widePath = wideFromAnsi(path);
  gp::GpBitmap* raw = nullptr;
  if (widePath.empty() || flat::GdipCreateBitmapFromFile(widePath.c_str(), &raw) != gp::Ok ||
      raw == nullptr) {
    return kImageFailed;
  }
  std::unique_ptr<gp::GpBitmap, BitmapRelease> bitmap(raw);

  UINT width = 0;
  UINT height = 0;
  gp::PixelFormat format = 0;
  if (flat::GdipGetImageWidth(bitmap.get(), &width) != gp::Ok ||
      flat::GdipGetImageHeight(bitmap.get(), &height) != gp::Ok ||
      flat::GdipGetImagePixelFormat(bitmap.get(), &format) != gp::Ok || width == 0 || height == 0 ||
      width > static_cast<UINT>(kBmpMaxDimension) || height > static_cast<UINT>(kBmpMaxDimension)) {
    return kImageFailed;
  }

  BmpPicture picture;
  picture.width = static_cast<std::int32_t>(width);
  picture.height = static_cast<std::int32_t>(height);
  gp::PixelFormat lockFormat = format;
  if (keptAsIs(format)) {
    picture.bitsPerPixel = static_cast<std::int32_t>(gp::GetPixelFormatSize(format));
    if (gp::IsIndexedPixelFormat(format) && !copyPalette(bitmap.get(), picture)) {
      return kImageOutOfMemory;
    }
  } else if (gp::IsAlphaPixelFormat(format)) {
    picture.bitsPerPixel = 32;
    picture.hasAlpha = true;
    lockFormat = PixelFormat32bppARGB;
  } else {
    picture.bitsPerPixel = 32;
    lockFormat = PixelFormat32bppRGB;  // converted by the picture library
  }
  picture.rowSize = static_cast<std::uint32_t>(dibRowSize(width, picture.bitsPerPixel));
  picture.pixels.assign(static_cast<std::size_t>(picture.rowSize) * height, 0);

  gp::Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  gp::BitmapData data{};
  if (flat::GdipBitmapLockBits(bitmap.get(), &whole, gp::ImageLockModeRead, lockFormat, &data) !=
      gp::Ok) {
    return kImageFailed;
  }
  // From the decoded picture's top row down into the rows from the top of the image, which
  // is the last row in memory.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * picture.bitsPerPixel + 7) / 8;
  for (UINT y = 0; y < height; ++y) {
    const auto* source =
        static_cast<const std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride;
    std::uint8_t* target =
        picture.pixels.data() + static_cast<std::size_t>(height - 1 - y) * picture.rowSize;
    std::memcpy(target, source, rowBytes);
  }
  flat::GdipBitmapUnlockBits(bitmap.get(), &data);
  out = std::move(picture);
  return kImageOk;
}

}  // namespace ostrel
