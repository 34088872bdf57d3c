// UnDoStream's parser for the AVX2 set (x86-64 builds; used only where the processor has
// AVX2, BMI2 and POPCNT). This file is compiled for those extensions; it parses exactly as the
// baseline parser does and gives the same coefficients for every stream.
//
// A group's values are appended in coding order in a vector register, a run of codes at a
// time, and a byte shuffle then moves them to their block positions (zeros elsewhere) before they
// are widened to sixteen coefficients: no per-value stores and no list of positions.
#include <immintrin.h>

#include <array>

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

// Byte shuffles that move eight bytes up by 0 to 15 places (bytes moved past the sixteenth are
// dropped, the places below filled with zeros).
constexpr std::array<std::array<int8_t, 16>, 16> kMoveUp = [] {
  std::array<std::array<int8_t, 16>, 16> table{};
  for (int by = 0; by < 16; ++by) {
    for (int i = 0; i < 16; ++i) {
      table[by][i] = static_cast<int8_t>(i >= by && i - by < 8 ? i - by : kNoValue);
    }
  }
  return table;
}();

class ShuffledPlacement {
 public:
  template <GroupKind Kind>
  [[gnu::always_inline]] ShuffledPlacement(uint32_t mask, unsigned codes, GroupTag<Kind>)
      : shuffles_(Kind == GroupKind::Low ? kLowShuffles : kDetailShuffles),
        mask_(mask),
        codes_(codes) {}

  [[gnu::always_inline]] unsigned left() const { return codes_ - count_; }

  // The run's first `taken` value bytes; the bytes past them are cleared so that they cannot
  // mix with the next codes' values.
  [[gnu::always_inline]] void putRun(uint64_t run, unsigned taken) {
    append(_bzhi_u64(run, 8 * taken), taken);
  }

  [[gnu::always_inline]] void putOne(int8_t value) { append(static_cast<uint8_t>(value), 1); }

  [[gnu::always_inline]] void finish(int16_t* out) const {
    const unsigned high = mask_ >> 8;
    const unsigned low = mask_ & 0xFF;
    // The low byte's indices count on from the high byte's codes; 0x80 plus at most 8 keeps
    // its top bit, so a zero stays a zero.
    const uint64_t lowIndices =
        shuffles_.low[low] + 0x0101010101010101u * static_cast<unsigned>(__builtin_popcount(high));
    const __m128i indices = _mm_set_epi64x(static_cast<long long>(lowIndices),
                                           static_cast<long long>(shuffles_.high[high]));
    const __m128i placed = _mm_shuffle_epi8(values_, indices);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepi8_epi16(placed));
  }

 private:
  const MaskByteTables& shuffles_;
  uint32_t mask_;
  unsigned codes_;      // in the group
  unsigned count_ = 0;  // decoded so far
  // Values in coding order, one byte each from the lowest, 0 past the last decoded one. Kept in
  // a register: collecting them in memory made the group's final load wait for the small stores
  // of its runs, which cannot be forwarded to one wide load.
  __m128i values_ = _mm_setzero_si128();

  [[gnu::always_inline]] void append(uint64_t bytes, unsigned n) {
    const __m128i move = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMoveUp[count_].data()));
    values_ = _mm_or_si128(
        values_, _mm_shuffle_epi8(_mm_cvtsi64_si128(static_cast<long long>(bytes)), move));
    count_ += n;
  }
};

}  // namespace

void decodeFrameShuffled(const FrameArguments& frame) {
  decodeFrame<ShuffledPlacement>(frame);
}

}  // namespace veltra
