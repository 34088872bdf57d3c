// Small services: error texts, the version string and the thumbnail.
#include "veltra.h"
#include "veltra_format.h"

namespace {

constexpr const char* kOkText = "WX operation Ok";
constexpr const char* kBadSizeText = "Wx Error: Picture size values are not correct";
constexpr const char* kNoMemoryText = "Wx Error: Not enough memory for operation";
constexpr const char* kBadIconKindText = "Wx Error: Unknown thumbnail kind";
constexpr const char* kUnknownText = "Wx Error: Unknown error code";
constexpr const char* kVersion = "1.0.2.1";

enum IconKind { kOneBytePerBlock = 1, kFourBytesPerBlock = 2 };

// Keeps only the low eight bits of the value's two's-complement pattern, so out-of-range values
// wrap: -1 gives 255 and 300 gives 44.
uint8_t lowByte(int16_t value) {
  return static_cast<uint8_t>(static_cast<uint16_t>(value) & 0xFF);
}

}  // namespace

// Every code not listed here falls to the unknown-error text; the returned pointers refer to
// string literals and stay valid for the program's life.
extern "C" VELTRA_API const char* VELTRA_CALL GetErrorMessage(int code) {
  switch (code) {
    case VELTRA_OK:
      return kOkText;
    case VELTRA_BAD_SIZE:
      return kBadSizeText;
    case VELTRA_NO_MEMORY:
      return kNoMemoryText;
    case VELTRA_BAD_ICON_KIND:
      return kBadIconKindText;
    default:
      return kUnknownText;
  }
}

extern "C" VELTRA_API const char* VELTRA_CALL GetLibraryVersion(void) {
  return kVersion;
}

extern "C" VELTRA_API int VELTRA_CALL GetIcon(const int16_t* blocks, uint8_t* output,
                                              unsigned width, unsigned height, int kind) {
  using namespace veltra;
  // The size is checked before the kind, so a call with both wrong reports the size error.
  if (!validPictureSize(width, height)) {
    return VELTRA_BAD_SIZE;
  }
  if (kind != kOneBytePerBlock && kind != kFourBytesPerBlock) {
    return VELTRA_BAD_ICON_KIND;
  }
  const std::size_t columns = width / kMacroblockSide;
  const std::size_t rows = height / kMacroblockSide;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const int16_t* block = blocks + (r * columns + c) * kBlockCoefficients;
      // Kind 1 writes one byte per block, its first coefficient, in row-major order: columns *
      // rows bytes.
      if (kind == kOneBytePerBlock) {
        output[r * columns + c] = lowByte(block[0]);
      } else {
        // Kind 2 writes a 2 x 2 tile per block into a picture twice as wide; with 4 columns the
        // stride is 8, so block r=1, c=2 starts at byte 20.
        const std::size_t stride = 2 * columns;
        uint8_t* tile = output + 2 * r * stride + 2 * c;
        tile[0] = lowByte(block[0]);
        tile[1] = lowByte(block[1]);
        tile[stride] = lowByte(block[2]);
        tile[stride + 1] = lowByte(block[3]);
      }
    }
  }
  return VELTRA_OK;
}
