/*
 * Decodes a BMP file held in memory into a BmpPicture. parseLayout checks the file header and the
 * info header, reads the size, the bit depth, the channel masks and where the palette and pixels
 * lie, and decodeBmp then checks that the pixel data fits. 1-, 4-, 8- and 24-bit pictures and the
 * standard 16- and 32-bit mask layouts are copied row by row unchanged; every other layout is
 * converted to 32-bit BGRA through its masks. Output rows run bottom line first, padded to 4
 * bytes, and every field read goes through Bytes, which checks the bounds.
 */
#include "media/bmp_decoder.h"

#include <bit>
#include <cstring>
#include <new>

namespace ostrel {
namespace {

// BITMAPFILEHEADER: "BM", file size, two reserved words, offset of the pixel data.
constexpr uint64_t kFileHeaderSize = 14;
constexpr uint8_t kSignature0 = 'B';
constexpr uint8_t kSignature1 = 'M';
// The file offset of the 32-bit field giving where the pixel data starts.
constexpr uint64_t kPixelOffsetField = 10;

// Info header field offsets, counted from the start of the info header.
constexpr uint64_t kWidthField = 4;
constexpr uint64_t kHeightField = 8;
constexpr uint64_t kPlanesField = 12;
constexpr uint64_t kBitCountField = 14;
constexpr uint64_t kCompressionField = 16;
constexpr uint64_t kColoursUsedField = 32;
constexpr uint64_t kRedMaskField = 40;    // bit-field masks: in the longer headers, or right
constexpr uint64_t kAlphaMaskField = 52;  // after a 40-byte header
constexpr uint64_t kMaskSize = 4;

// Accepted info header sizes: BITMAPINFOHEADER, its two extensions with masks, V4, V5.
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kInfoHeaderRgbMasks = 52;
constexpr uint32_t kInfoHeaderAlphaMask = 56;
constexpr uint32_t kV4Header = 108;
constexpr uint32_t kV5Header = 124;

// Compression codes.
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

constexpr uint64_t kPaletteEntrySize = 4;

// Channel masks of the layouts kept as they are.
constexpr uint32_t kRed555 = 0x7C00, kGreen555 = 0x03E0, kBlue555 = 0x001F;
constexpr uint32_t kRed888 = 0x00FF0000, kGreen888 = 0x0000FF00, kBlue888 = 0x000000FF;
constexpr uint32_t kAlpha8888 = 0xFF000000;

// Reads little-endian fields strictly inside the buffer.
class Bytes {
 public:
  explicit Bytes(std::span<const uint8_t> data) : data_(data) {}
  // Written as size <= length - offset, after offset is checked, so that a huge offset or size
  // cannot wrap the sum and pass.
  bool has(uint64_t offset, uint64_t size) const {
    return offset <= data_.size() && size <= data_.size() - offset;
  }
  bool u16(uint64_t offset, uint16_t& out) const {
    if (!has(offset, 2)) {
      return false;
    }
    out = static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
    return true;
  }
  bool u32(uint64_t offset, uint32_t& out) const {
    if (!has(offset, 4)) {
      return false;
    }
    out = 0;
    for (uint64_t i = 0; i < 4; ++i) {
      out |= static_cast<uint32_t>(data_[offset + i]) << (8 * i);
    }
    return true;
  }
  bool i32(uint64_t offset, int32_t& out) const {
    uint32_t raw = 0;
    if (!u32(offset, raw)) {
      return false;
    }
    out = static_cast<int32_t>(raw);
    return true;
  }
  // Unchecked; each caller has called has() for the range first.
  const uint8_t* at(uint64_t offset) const { return data_.data() + offset; }

 private:
  std::span<const uint8_t> data_;
};

struct Masks {
  uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// Scales the channel selected by mask to 0..255.
uint8_t channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) {
    return 0;
  }
  // Shifts the field down and rescales it with rounding: mask 0x7C00 gives shift 10 and maximum
  // 31, so a value of 16 becomes (4080 + 15) / 31 = 132, and 31 becomes 255.
  const int shift = std::countr_zero(mask);
  const uint64_t maximum = mask >> shift;
  const uint64_t value = (pixel & mask) >> shift;
  return static_cast<uint8_t>((value * 255 + maximum / 2) / maximum);
}

// Only 5-5-5 without alpha at 16 bits, and 8-8-8 with no alpha or a top-byte alpha at 32 bits, are
// kept as stored; other masks force conversion.
bool isKeptLayout(int32_t bits, const Masks& m) {
  if (bits == 16) {
    return m.red == kRed555 && m.green == kGreen555 && m.blue == kBlue555 && m.alpha == 0;
  }
  return m.red == kRed888 && m.green == kGreen888 && m.blue == kBlue888 &&
         (m.alpha == 0 || m.alpha == kAlpha8888);
}

struct Layout {
  uint64_t infoSize = 0;
  int32_t width = 0;
  int64_t height = 0;  // magnitude
  bool topDown = false;
  int32_t bits = 0;
  uint32_t compression = 0;
  Masks masks;
  uint64_t paletteOffset = 0;
  uint64_t paletteEntries = 0;
  uint64_t pixelOffset = 0;
};

bool readMasks(const Bytes& b, Layout& l) {
  const bool bitFields = l.compression == kBitFields || l.compression == kAlphaBitFields;
  // Defaults for plain RGB compression, which carries no masks.
  if (l.bits == 16) {
    l.masks = {kRed555, kGreen555, kBlue555, 0};
  } else if (l.bits == 32) {
    l.masks = {kRed888, kGreen888, kBlue888, 0};
  }
  const uint64_t info = kFileHeaderSize;
  uint64_t afterHeader = info + l.infoSize;
  if (bitFields) {
    // The masks sit in the longer headers, or follow a 40-byte header.
    const uint64_t maskBase = info + kRedMaskField;
    // After a 40-byte header the three or four masks follow it, so the palette starts after them;
    // in the longer headers they lie at the same offsets inside the header.
    if (l.infoSize == kInfoHeader) {
      afterHeader += (l.compression == kAlphaBitFields ? 4 : 3) * kMaskSize;
    }
    if (!b.u32(maskBase, l.masks.red) || !b.u32(maskBase + kMaskSize, l.masks.green) ||
        !b.u32(maskBase + 2 * kMaskSize, l.masks.blue)) {
      return false;
    }
    // An alpha mask is read only when the compression names one or the header is long enough to
    // hold it.
    if (l.compression == kAlphaBitFields || l.infoSize >= kInfoHeaderAlphaMask) {
      if (!b.u32(info + kAlphaMaskField, l.masks.alpha)) {
        return false;
      }
    }
  } else if (l.bits == 32 && l.infoSize >= kInfoHeaderAlphaMask) {
    // A 32-bit picture with a longer header says in its alpha mask whether it has alpha.
    if (!b.u32(info + kAlphaMaskField, l.masks.alpha)) {
      return false;
    }
    if (l.masks.alpha != 0 && l.masks.alpha != kAlpha8888) {
      l.masks.alpha = 0;  // plain BGRX: only the standard alpha byte is meaningful here
    }
  }
  // The palette comes straight after the header and any trailing masks.
  l.paletteOffset = afterHeader;
  return true;
}

ImageStatus parseLayout(const Bytes& b, Layout& l) {
  uint32_t pixelOffset = 0;
  uint32_t infoSize = 0;
  if (!b.has(0, kFileHeaderSize) || *b.at(0) != kSignature0 || *b.at(1) != kSignature1 ||
      !b.u32(kPixelOffsetField, pixelOffset) || !b.u32(kFileHeaderSize, infoSize)) {
    return kImageFailed;
  }
  if (infoSize != kInfoHeader && infoSize != kInfoHeaderRgbMasks &&
      infoSize != kInfoHeaderAlphaMask && infoSize != kV4Header && infoSize != kV5Header) {
    return kImageFailed;
  }
  l.infoSize = infoSize;
  l.pixelOffset = pixelOffset;
  // The pixel data may not start inside the headers.
  if (!b.has(kFileHeaderSize, l.infoSize) || l.pixelOffset < kFileHeaderSize + l.infoSize) {
    return kImageFailed;
  }
  const uint64_t info = kFileHeaderSize;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bits = 0;
  uint32_t coloursUsed = 0;
  if (!b.i32(info + kWidthField, l.width) || !b.i32(info + kHeightField, height) ||
      !b.u16(info + kPlanesField, planes) || !b.u16(info + kBitCountField, bits) ||
      !b.u32(info + kCompressionField, l.compression) ||
      !b.u32(info + kColoursUsedField, coloursUsed)) {
    return kImageFailed;
  }
  l.topDown = height < 0;
  // A negative height means top-down; widening to 64 bits lets the negation of the most negative
  // int32 fit, and that magnitude then fails the dimension check.
  l.height = l.topDown ? -static_cast<int64_t>(height) : height;
  l.bits = bits;
  if (l.width < 1 || l.width > kBmpMaxDimension || l.height < 1 || l.height > kBmpMaxDimension ||
      planes != 1) {
    return kImageFailed;
  }
  switch (l.bits) {
    case 1:
    case 4:
    case 8:
    case 24:
      if (l.compression != kRgb) {
        return kImageFailed;  // run-length and embedded JPEG/PNG pictures are not decoded
      }
      break;
    case 16:
    case 32:
      if (l.compression != kRgb && l.compression != kBitFields &&
          l.compression != kAlphaBitFields) {
        return kImageFailed;
      }
      break;
    default:
      return kImageFailed;
  }
  if (!readMasks(b, l)) {
    return kImageFailed;
  }
  if (l.bits <= 8) {
    const uint64_t maxEntries = uint64_t{1} << l.bits;
    // Zero colours used means a full palette: 4 bits gives 16 entries, and a larger stated count
    // is refused.
    l.paletteEntries = coloursUsed == 0 ? maxEntries : coloursUsed;
    if (l.paletteEntries > maxEntries ||
        !b.has(l.paletteOffset, l.paletteEntries * kPaletteEntrySize)) {
      return kImageFailed;
    }
  }
  return kImageOk;
}

void copyKeptRows(const Bytes& b, const Layout& l, uint64_t fileRowSize, BmpPicture& out) {
  // Copies only the pixel bytes, not the padding: width 3 at 4 bits is 12 bits, rounded up to 2
  // bytes.
  const uint64_t rowBytes = (static_cast<uint64_t>(l.width) * l.bits + 7) / 8;
  for (int64_t row = 0; row < l.height; ++row) {
    // Memory row 0 is the bottom line; a bottom-up file stores the bottom line first.
    const int64_t fileRow = l.topDown ? l.height - 1 - row : row;
    const uint8_t* src = b.at(l.pixelOffset + static_cast<uint64_t>(fileRow) * fileRowSize);
    std::memcpy(out.pixels.data() + static_cast<uint64_t>(row) * out.rowSize, src, rowBytes);
  }
}

void convertRows(const Bytes& b, const Layout& l, uint64_t fileRowSize, BmpPicture& out) {
  // Only 16- and 32-bit pictures reach here, so each pixel is 2 or 4 bytes, assembled
  // little-endian.
  const uint64_t sourceBytes = static_cast<uint64_t>(l.bits) / 8;
  for (int64_t row = 0; row < l.height; ++row) {
    const int64_t fileRow = l.topDown ? l.height - 1 - row : row;
    const uint8_t* src = b.at(l.pixelOffset + static_cast<uint64_t>(fileRow) * fileRowSize);
    uint8_t* dst = out.pixels.data() + static_cast<uint64_t>(row) * out.rowSize;
    for (int32_t x = 0; x < l.width; ++x) {
      uint32_t pixel = 0;
      for (uint64_t i = 0; i < sourceBytes; ++i) {
        pixel |= static_cast<uint32_t>(src[x * sourceBytes + i]) << (8 * i);
      }
      dst[4 * x + 0] = channel(pixel, l.masks.blue);
      dst[4 * x + 1] = channel(pixel, l.masks.green);
      dst[4 * x + 2] = channel(pixel, l.masks.red);
      // Without an alpha mask the fourth byte is 0.
      dst[4 * x + 3] = out.hasAlpha ? channel(pixel, l.masks.alpha) : 0;
    }
  }
}

}  // namespace

uint64_t dibRowSize(uint64_t width, uint64_t bitsPerPixel) {
  // Rows are padded to whole 32-bit words: width 3 at 24 bits is 72 bits, which makes 3 words, or
  // 12 bytes.
  return ((bitsPerPixel * width + 31) / 32) * 4;
}

ImageStatus decodeBmp(std::span<const uint8_t> file, BmpPicture& out) {
  out = BmpPicture{};
  const Bytes b(file);
  Layout l;
  if (const ImageStatus status = parseLayout(b, l); status != kImageOk) {
    return status;
  }
  const uint64_t fileRowSize = dibRowSize(static_cast<uint64_t>(l.width), l.bits);
  const uint64_t height = static_cast<uint64_t>(l.height);
  // Both the size cap and the file length must allow rows times the padded row size.
  if (fileRowSize * height > kBmpMaxPixelBytes || !b.has(l.pixelOffset, fileRowSize * height)) {
    return kImageFailed;  // pixel data beyond the end of the file
  }

  // Kept pictures keep their depth; all others become 32-bit.
  const bool keep = l.bits <= 8 || l.bits == 24 || isKeptLayout(l.bits, l.masks);
  const int32_t outBits = keep ? l.bits : 32;
  const uint64_t outRowSize = dibRowSize(static_cast<uint64_t>(l.width), outBits);
  if (outRowSize * height > kBmpMaxPixelBytes) {
    return kImageFailed;
  }
  try {
    // Any allocation failure resets out and reports kImageOutOfMemory instead of throwing.
    out.palette.resize(l.paletteEntries);
  } catch (const std::bad_alloc&) {
    out = BmpPicture{};
    return kImageOutOfMemory;
  }
  for (uint64_t i = 0; i < l.paletteEntries; ++i) {
    const uint8_t* entry = b.at(l.paletteOffset + i * kPaletteEntrySize);
    // File entries are blue, green, red and a reserved byte; the reserved byte is stored as 0.
    out.palette[i] = PaletteEntry{entry[0], entry[1], entry[2], 0};
  }
  try {
    out.pixels.assign(outRowSize * height, 0);
  } catch (const std::bad_alloc&) {
    out = BmpPicture{};
    return kImageOutOfMemory;
  }
  out.width = l.width;
  out.height = static_cast<int32_t>(l.height);
  out.bitsPerPixel = outBits;
  out.rowSize = static_cast<uint32_t>(outRowSize);
  // Set before the rows are filled, because convertRows reads it to decide the fourth byte.
  out.hasAlpha = (l.bits == 16 || l.bits == 32) && l.masks.alpha != 0;
  if (keep) {
    copyKeptRows(b, l, fileRowSize, out);
  } else {
    convertRows(b, l, fileRowSize, out);
  }
  return kImageOk;
}

}  // namespace ostrel
