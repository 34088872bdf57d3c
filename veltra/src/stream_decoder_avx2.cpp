// UnDoStream's parser for the AVX2 set (x86-64 builds; used only where the processor has
// AVX2, BMI2 and POPCNT). This file is compiled for those extensions; it parses exactly as the
// baseline parser does and gives the same coefficients for every stream.
//
// A group's values are appended in coding order, one 8-byte store per run of codes, and a
// byte shuffle then moves them to their block positions (zeros elsewhere) before they are
// widened to sixteen coefficients: no per-value stores and no list of positions.
#include <immintrin.h>

#include <array>
#include <cstring>

#include "stream_parser.h"
#include "veltra_kernels.h"

namespace veltra {
namespace {

// Shuffle control for one byte of a group mask: for each of the eight block positions of that
// half of the group, the index of its value among the byte's codes, or 0x80 (a zero) where it
// has none.
constexpr uint64_t kNoValue = 0x80;

constexpr uint64_t shuffleList(const CodedPositions& coded, unsigned firstCoefficient) {
  std::array<uint64_t, 8> index{kNoValue, kNoValue, kNoValue, kNoValue,
                                kNoValue, kNoValue, kNoValue, kNoValue};
  for (unsigned rank = 0; rank < coded.count; ++rank) {
    index[coded.at[rank] - firstCoefficient] = rank;
  }
  uint64_t list = 0;
  for (unsigned k = 0; k < 8; ++k) {
    list |= index[k] << (8 * k);
  }
  return list;
}

constexpr MaskByteTables kLowShuffles = maskByteTables(kLowOrder, shuffleList);
constexpr MaskByteTables kDetailShuffles = maskByteTables(kDetailOrder, shuffleList);

class ShuffledPlacement {
 public:
  template <GroupKind Kind>
  [[gnu::always_inline]] ShuffledPlacement(uint32_t mask, GroupTag<Kind>)
      : shuffles_(Kind == GroupKind::Low ? kLowShuffles : kDetailShuffles),
        mask_(mask),
        codes_(static_cast<unsigned>(__builtin_popcount(mask))) {}

  [[gnu::always_inline]] unsigned left() const { return codes_ - count_; }

  // All eight bytes of the entry: the five value bytes, then length bits that the next run
  // overwrites or that lie past the group's last code, where no shuffle index points.
  [[gnu::always_inline]] void putRun(uint64_t run, unsigned taken) {
    std::memcpy(values_.data() + count_, &run, sizeof run);
    count_ += taken;
  }

  [[gnu::always_inline]] void putOne(int8_t value) { values_[count_++] = value; }

  [[gnu::always_inline]] void finish(int16_t* out) const {
    const unsigned high = mask_ >> 8;
    const unsigned low = mask_ & 0xFF;
    // The low byte's indices count on from the high byte's codes; 0x80 plus at most 8 keeps
    // its top bit, so a zero stays a zero.
    const uint64_t lowIndices =
        shuffles_.low[low] + 0x0101010101010101u * static_cast<unsigned>(__builtin_popcount(high));
    const __m128i indices = _mm_set_epi64x(static_cast<long long>(lowIndices),
                                           static_cast<long long>(shuffles_.high[high]));
    const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values_.data()));
    const __m128i placed = _mm_shuffle_epi8(values, indices);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepi8_epi16(placed));
  }

 private:
  const MaskByteTables& shuffles_;
  uint32_t mask_;
  unsigned codes_;      // in the group
  unsigned count_ = 0;  // decoded so far
  // Values in coding order; room for a run's eight bytes stored at the group's last code.
  // Only the first count_ bytes are ever selected by the shuffle.
  std::array<int8_t, kGroupSize + 8> values_;
};

}  // namespace

void decodeFrameShuffled(const FrameArguments& frame) {
  decodeFrame<ShuffledPlacement>(frame);
}

}  // namespace veltra
