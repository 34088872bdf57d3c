// UnDoStream: entropy decoding of one frame into coefficient blocks. The export checks its
// arguments and hands the frame to the parser of the selected kernel set; this file holds the
// parser of the scalar and SSE2 sets (the AVX2 set's is in stream_decoder_avx2.cpp).
#include <array>
#include <cstring>

#include "stream_parser.h"
#include "veltra.h"
#include "veltra_kernels.h"

namespace veltra {
namespace {

// Where decoded values are staged: the sixteen positions of the group and one slot for the
// values of a run that lie past the group's last code.
constexpr uint8_t kPastGroup = kGroupSize;
using Staged = std::array<int16_t, kGroupSize + 1>;

// For one byte of a group mask, the block positions of its set bits in coding order, one per
// byte from the lowest, followed by kPastGroup.
constexpr uint64_t positionList(const CodedPositions& coded, unsigned) {
  uint64_t list = 0;
  for (unsigned k = 0; k < 8; ++k) {
    const unsigned position = k < coded.count ? coded.at[k] : kPastGroup;
    list |= static_cast<uint64_t>(position) << (8 * k);
  }
  return list;
}

constexpr MaskByteTables kLowPositions = maskByteTables(kLowOrder, positionList);
constexpr MaskByteTables kDetailPositions = maskByteTables(kDetailOrder, positionList);

// Places a group's values through the list of its coded positions: a run's values are
// written to their positions one by one, and those past the group's last code land in a spare
// slot.
class StagedPlacement {
  // Room for the positions of a run that starts at the last code of a group.
  static constexpr std::size_t kWhereSize = kGroupSize + 8;
  static constexpr uint64_t kPastEight = 0x0101010101010101u * kPastGroup;

 public:
  template <GroupKind Kind>
  [[gnu::always_inline]] StagedPlacement(uint32_t mask, unsigned codes, GroupTag<Kind>) {
    const MaskByteTables& positions = Kind == GroupKind::Low ? kLowPositions : kDetailPositions;
    const unsigned high = mask >> 8;
    const unsigned low = mask & 0xFF;
    // The positions of codes 0 .. count - 1, then kPastGroup up to the end of `where_`.
    std::memcpy(where_.data() + 8, &kPastEight, 8);
    std::memcpy(where_.data() + kGroupSize, &kPastEight, 8);
    std::memcpy(where_.data(), &positions.high[high], 8);
    std::memcpy(where_.data() + kBitsSet[high], &positions.low[low], 8);
    next_ = where_.data();
    end_ = next_ + codes;
  }

  [[gnu::always_inline]] unsigned left() const { return static_cast<unsigned>(end_ - next_); }

  // The zero values the run table gives past its last code land on positions of later codes,
  // which their own run writes afterwards.
  [[gnu::always_inline]] void putRun(uint64_t run, unsigned taken) {
    for (unsigned k = 0; k < CodeRunTable::kMaxCodes; ++k) {
      staged_[next_[k]] = CodeRunTable::value(run, k);
    }
    next_ += taken;
  }

  [[gnu::always_inline]] void putOne(int8_t value) { staged_[*next_++] = value; }

  [[gnu::always_inline]] void finish(int16_t* out) const {
    std::memcpy(out, staged_.data(), kGroupSize * sizeof(int16_t));
  }

 private:
  std::array<uint8_t, kWhereSize> where_;
  Staged staged_{};
  const uint8_t* next_;
  const uint8_t* end_;
};

}  // namespace

void decodeFrameStaged(const FrameArguments& frame) {
  decodeFrame<StagedPlacement>(frame);
}

}  // namespace veltra

extern "C" VELTRA_API int VELTRA_CALL UnDoStream(const uint8_t* stream, int16_t* yBlocks,
                                                 int16_t* uBlocks, int16_t* vBlocks, int colour,
                                                 int storeChroma, unsigned width, unsigned height,
                                                 int mode) {
  using namespace veltra;
  enum class Mode { EveryMacroblock = 0, CodedFlags = 1 };
  if (!validPictureSize(width, height)) {
    return VELTRA_BAD_SIZE;
  }
  if (mode != static_cast<int>(Mode::EveryMacroblock) &&
      mode != static_cast<int>(Mode::CodedFlags)) {
    BitReader start(stream);  // the reader takes the first word whatever follows
    return VELTRA_OK;
  }
  FrameArguments frame;
  frame.stream = stream;
  frame.y = yBlocks;
  frame.u = uBlocks;
  frame.v = vBlocks;
  frame.macroblocks =
      static_cast<std::size_t>(width / kMacroblockSide) * (height / kMacroblockSide);
  frame.colour = colour != 0;
  frame.keepChroma = storeChroma == 1;
  frame.flags = mode == static_cast<int>(Mode::CodedFlags);
  kernels().decodeFrame(frame);
  return VELTRA_OK;
}
