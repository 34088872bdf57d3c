// The wavelet encoder: the exact inverse of the veltra decoder.
//
// An Encoder turns pictures (Y, U, V planes as the decoder writes them) into the
// compressed frame bit stream that UnDoStream reads, either as a picture of its own
// (FrameType::Intra, decoder mode 0) or as a difference to the previous DECODED picture
// (FrameType::Difference, decoder mode 1). After every frame the encoder runs the real
// decoder (veltra_core) on the bytes it made, so reconstruction() is byte for byte what
// a decoder that received every frame holds in its planes: difference frames never drift.
//
// Geometry: W x H luma pixels (non-zero multiples of 8, at most kMaxDimension), 8 x 8
// macroblocks in raster order; colour pictures carry 4:2:2 chroma planes of W/2 x H.
// All planes are top-down with stride = plane width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "veltra_shift_code.h"

namespace ostrel::codec {

// Largest picture side the encoder accepts (the decoding program's buffer limit).
inline constexpr unsigned kMaxDimension = 2048;

// How a frame is coded; the values are the decoder's mode / inter arguments and the
// frame type of the end marker (0 intra, 1 inter).
enum class FrameType : uint8_t { Intra = 0, Difference = 1 };

// One picture as three planes: y has W*H bytes; u and v have W/2*H bytes each for a
// colour picture and are empty for a black-and-white one.
struct Planes {
  std::vector<uint8_t> y, u, v;
};

// Planes of the right sizes for a W x H picture, filled with `fill`.
Planes makePlanes(unsigned width, unsigned height, bool colour, uint8_t fill = 0);

struct EncoderSettings {
  unsigned width = 0;   // luma width, non-zero multiple of 8, at most kMaxDimension
  unsigned height = 0;  // luma height, the same rules
  bool colour = true;   // each macroblock also carries a U and a V record
  // Scale of the middle (level-2) detail bands: the decoder multiplies them by
  // 2^secondStageShift. This byte goes unchanged into the intra trailer.
  uint8_t secondStageShift = 1;
  // The trailer's last-stage shift code: the decoder multiplies the finest (level-1)
  // detail bands by 2^((code + 2) mod 256). See lastStageShift().
  uint8_t lastStageShiftCode = 0;
  // Detail coefficients whose magnitude, in coded steps (after the division by the
  // band's 2^shift), is at most deadZone are coded as zero. 0 = plain rounding to the
  // nearest representable value. Larger values trade detail for bits.
  int deadZone = 0;
  // Upper bound for the coded bits of one frame; 0 = no bound. A frame over budget is
  // coded with the smallest larger dead zone that fits, and the bits left over are spent
  // on coding macroblocks (in raster order) with the next smaller dead zone. If even
  // means only (intra) do not fit, a difference frame leaves every macroblock unchanged
  // and an intra frame keeps its means only and reports that it is over budget.
  std::size_t bitBudget = 0;
};

// The decoder's last-stage shift for a trailer code.
using veltra::lastStageShift;

struct EncodedFrame {
  FrameType type = FrameType::Intra;
  // The bit stream, most significant bit first, zero bits up to a whole byte. The
  // decoder reads whole 32-bit words: the buffer handed to it must stay readable (zero
  // filled) for at least 8 bytes beyond these bytes.
  std::vector<uint8_t> bytes;
  std::size_t bitCount = 0;  // bits actually used (bytes.size() == ceil(bitCount / 8))
  // The shifts the frame was coded with: write them into the latest intra trailer
  // (second-stage shift at m-18, last-stage shift code at m-19).
  uint8_t secondStageShift = 0;
  uint8_t lastStageShiftCode = 0;
  // Largest dead zone applied (above the setting under a bit budget; some macroblocks
  // may then have been coded with one less).
  int deadZoneUsed = 0;
  bool withinBudget = true;          // false only if even the smallest coding exceeds the budget
  std::size_t macroblocksCoded = 0;  // macroblocks carrying records (all of them when intra)
};

// One coded sequence. It drives the decoder library for its closed loop, so it shares
// that library's rule of one caller at a time.
class Encoder {
 public:
  // An encoder for pictures of the given size, or nothing when the settings are not
  // valid (size zero, not a multiple of 8 or above kMaxDimension; negative dead zone).
  static std::optional<Encoder> create(const EncoderSettings& settings);

  Encoder(Encoder&&) noexcept;
  Encoder& operator=(Encoder&&) noexcept;
  ~Encoder();

  // Codes one picture. Nothing when the planes do not have the sizes of the settings.
  // A Difference frame is coded against reconstruction(); before the first frame that
  // is all zero bytes (start a stream with an Intra frame).
  std::optional<EncodedFrame> encode(const Planes& picture, FrameType type);

  // What the decoder holds in its planes after the last encoded frame.
  const Planes& reconstruction() const;

  // The settings as last set; shifts set by setShifts may still be waiting for the next
  // Intra frame (EncodedFrame says which shifts a frame was coded with).
  const EncoderSettings& settings() const;

  // Quality knobs. Dead zone and budget apply from the next frame. The decoder takes the
  // shifts from the latest intra trailer, so new shifts apply from the next Intra frame;
  // difference frames keep the shifts of the intra frame before them.
  void setDeadZone(int deadZone);  // negative values count as 0
  void setBitBudget(std::size_t bits);
  void setShifts(uint8_t secondStageShift, uint8_t lastStageShiftCode);

 private:
  struct State;
  explicit Encoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ostrel::codec
