// SSE2 kernels (x86-64 builds, where SSE2 is always present). Each has its scalar twin in
// kernels_scalar.cpp and gives the same bytes for every input; ends of rows that do not fill a
// vector go to the scalar twin.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "veltra_format.h"
#include "veltra_kernels.h"

namespace veltra {
namespace {

__m128i load(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
__m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
__m128i load8(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
__m128i load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return _mm_cvtsi32_si128(v);
}
void store(int16_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
void store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
void store8(uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}
void store4(uint8_t* p, __m128i v) {
  const int32_t x = _mm_cvtsi128_si32(v);
  std::memcpy(p, &x, sizeof x);
}

// Detail scaling: a logical left shift by a count in a register is 0 for counts above 15,
// which is exactly the vanishing band of shifts of 16 or more.
__m128i shiftCount(unsigned shift) {
  return _mm_cvtsi32_si128(static_cast<int>(shift));  // upper bits 0: count = shift
}
__m128i scaled(__m128i v, __m128i count) {
  return _mm_sll_epi16(v, count);
}

struct Squares {
  __m128i topLeft, topRight, bottomLeft, bottomRight;
};

// Haar merge on eight 16-bit lanes with wrap-around.
Squares haarMerge(__m128i low, __m128i h, __m128i v, __m128i d) {
  const __m128i a = _mm_add_epi16(low, h);
  const __m128i b = _mm_add_epi16(v, d);
  const __m128i c = _mm_sub_epi16(low, h);
  const __m128i e = _mm_sub_epi16(v, d);
  return {_mm_add_epi16(a, b), _mm_add_epi16(c, e), _mm_sub_epi16(a, b), _mm_sub_epi16(c, e)};
}

// The first two stages touch only the first 8 or 32 bytes of each 128-byte block, so on a
// whole picture they wait on memory; asking for the block this far ahead hides part of that.
// A prefetch never faults, so the address may lie past the array (it is formed as an integer).
constexpr std::size_t kPrefetchBlocks = 32;

void prefetchBlock(const int16_t* block) {
  const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(block) +
                               kPrefetchBlocks * kBlockCoefficients * sizeof(int16_t);
  _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
}

// Four blocks per step: their first four coefficients are transposed into L, h, v and d
// vectors (one lane per block), merged, and transposed back.
void firstStage(int16_t* blocks, std::size_t count) {
  constexpr std::size_t kStep = 4;
  std::size_t n = 0;
  for (; n + kStep <= count; n += kStep) {
    int16_t* block[kStep];
    __m128i head[kStep];
    for (std::size_t i = 0; i < kStep; ++i) {
      block[i] = blocks + (n + i) * kBlockCoefficients;
      prefetchBlock(block[i]);
      head[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block[i]));
    }
    const __m128i t0 = _mm_unpacklo_epi16(head[0], head[1]);
    const __m128i t1 = _mm_unpacklo_epi16(head[2], head[3]);
    const __m128i lowAndH = _mm_unpacklo_epi32(t0, t1);  // L0..L3 | h0..h3
    const __m128i vAndD = _mm_unpackhi_epi32(t0, t1);    // v0..v3 | d0..d3
    const Squares s = haarMerge(lowAndH, _mm_unpackhi_epi64(lowAndH, lowAndH), vAndD,
                                _mm_unpackhi_epi64(vAndD, vAndD));
    const __m128i top = _mm_unpacklo_epi16(s.topLeft, s.topRight);
    const __m128i bottom = _mm_unpacklo_epi16(s.bottomLeft, s.bottomRight);
    const __m128i first = _mm_unpacklo_epi32(top, bottom);   // blocks 0 | 1
    const __m128i second = _mm_unpackhi_epi32(top, bottom);  // blocks 2 | 3
    _mm_storel_epi64(reinterpret_cast<__m128i*>(block[0]), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(block[1]), _mm_srli_si128(first, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(block[2]), second);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(block[3]), _mm_srli_si128(second, 8));
  }
  if (n < count) {
    scalarKernels().firstStage(blocks + n * kBlockCoefficients, count - n);
  }
}

// Two blocks per step: block A in lanes 0..3, block B in lanes 4..7, one lane per 2 x 2
// position.
void secondStage(int16_t* blocks, std::size_t count, unsigned shift) {
  const __m128i sc = shiftCount(shift);
  std::size_t n = 0;
  for (; n + 2 <= count; n += 2) {
    int16_t* a = blocks + n * kBlockCoefficients;
    int16_t* b = a + kBlockCoefficients;
    prefetchBlock(a);
    prefetchBlock(b);
    const __m128i a0 = load(a), a1 = load(a + 8), b0 = load(b), b1 = load(b + 8);
    const Squares s =
        haarMerge(_mm_unpacklo_epi64(a0, b0), scaled(_mm_unpackhi_epi64(a0, b0), sc),
                  scaled(_mm_unpacklo_epi64(a1, b1), sc), scaled(_mm_unpackhi_epi64(a1, b1), sc));
    // Interleaving left and right samples gives output rows 0 | 2 (top) and 1 | 3 (bottom).
    const __m128i topA = _mm_unpacklo_epi16(s.topLeft, s.topRight);
    const __m128i topB = _mm_unpackhi_epi16(s.topLeft, s.topRight);
    const __m128i bottomA = _mm_unpacklo_epi16(s.bottomLeft, s.bottomRight);
    const __m128i bottomB = _mm_unpackhi_epi16(s.bottomLeft, s.bottomRight);
    store(a, _mm_unpacklo_epi64(topA, bottomA));
    store(a + 8, _mm_unpackhi_epi64(topA, bottomA));
    store(b, _mm_unpacklo_epi64(topB, bottomB));
    store(b + 8, _mm_unpackhi_epi64(topB, bottomB));
  }
  if (n < count) {
    scalarKernels().secondStage(blocks + n * kBlockCoefficients, count - n, shift);
  }
}

// Samples to bytes: intra saturates them; inter adds (old byte - 128) in 16 bits first.
template <bool Inter>
__m128i toBytes(__m128i first, __m128i second, __m128i oldBytes) {
  if constexpr (Inter) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(kByteCentre);
    first = _mm_add_epi16(first, _mm_sub_epi16(_mm_unpacklo_epi8(oldBytes, zero), centre));
    second = _mm_add_epi16(second, _mm_sub_epi16(_mm_unpackhi_epi8(oldBytes, zero), centre));
  }
  return _mm_packus_epi16(first, second);
}

// Per block, two band rows per step (eight lanes): four output rows of eight bytes.
template <bool Inter>
void lumaRow(const int16_t* blocks, std::size_t count, uint8_t* plane, std::size_t stride,
             unsigned shift) {
  const __m128i sc = shiftCount(shift);
  for (std::size_t n = 0; n < count; ++n) {
    const int16_t* block = blocks + n * kBlockCoefficients;
    uint8_t* origin = plane + n * kMacroblockSide;
    for (unsigned bandRow = 0; bandRow < 4; bandRow += 2) {
      const std::size_t p = bandRow * 4;
      const Squares s = haarMerge(load(block + p), scaled(load(block + kLevel1Horizontal + p), sc),
                                  scaled(load(block + kLevel1Vertical + p), sc),
                                  scaled(load(block + kLevel1Diagonal + p), sc));
      uint8_t* row0 = origin + 2 * bandRow * stride;
      uint8_t* row1 = row0 + stride;
      uint8_t* row2 = row1 + stride;
      uint8_t* row3 = row2 + stride;
      const __m128i upper = toBytes<Inter>(
          _mm_unpacklo_epi16(s.topLeft, s.topRight),
          _mm_unpacklo_epi16(s.bottomLeft, s.bottomRight),
          Inter ? _mm_unpacklo_epi64(load8(row0), load8(row1)) : _mm_setzero_si128());
      const __m128i lower = toBytes<Inter>(
          _mm_unpackhi_epi16(s.topLeft, s.topRight),
          _mm_unpackhi_epi16(s.bottomLeft, s.bottomRight),
          Inter ? _mm_unpacklo_epi64(load8(row2), load8(row3)) : _mm_setzero_si128());
      store8(row0, upper);
      store8(row1, _mm_srli_si128(upper, 8));
      store8(row2, lower);
      store8(row3, _mm_srli_si128(lower, 8));
    }
  }
}

// Per block, two band rows per step: L + v gives chroma rows 0 and 2 of the step, L - v
// rows 1 and 3; each row is four bytes.
template <bool Inter>
void chromaRow(const int16_t* blocks, std::size_t count, uint8_t* plane, std::size_t stride,
               unsigned shift) {
  const __m128i sc = shiftCount(shift);
  for (std::size_t n = 0; n < count; ++n) {
    const int16_t* block = blocks + n * kBlockCoefficients;
    uint8_t* origin = plane + n * kChromaBlockWidth;
    for (unsigned bandRow = 0; bandRow < 4; bandRow += 2) {
      const std::size_t p = bandRow * 4;
      const __m128i low = load(block + p);
      const __m128i v = scaled(load(block + kLevel1Vertical + p), sc);
      uint8_t* row0 = origin + 2 * bandRow * stride;
      uint8_t* row1 = row0 + stride;
      uint8_t* row2 = row1 + stride;
      uint8_t* row3 = row2 + stride;
      __m128i old = _mm_setzero_si128();
      if constexpr (Inter) {
        old = _mm_unpacklo_epi64(_mm_unpacklo_epi32(load4(row0), load4(row2)),
                                 _mm_unpacklo_epi32(load4(row1), load4(row3)));
      }
      const __m128i bytes = toBytes<Inter>(_mm_add_epi16(low, v), _mm_sub_epi16(low, v), old);
      store4(row0, bytes);
      store4(row2, _mm_srli_si128(bytes, 4));
      store4(row1, _mm_srli_si128(bytes, 8));
      store4(row3, _mm_srli_si128(bytes, 12));
    }
  }
}

constexpr std::size_t kPixelsPerStep = 16;

// Sixteen grey bytes to sixteen pixels g, g, g, 0.
void storeGreyPixels(__m128i grey, uint8_t* pixels) {
  const __m128i noFourthByte = _mm_set1_epi32(0x00FFFFFF);
  const __m128i lo = _mm_unpacklo_epi8(grey, grey);
  const __m128i hi = _mm_unpackhi_epi8(grey, grey);
  store(pixels, _mm_and_si128(_mm_unpacklo_epi16(lo, lo), noFourthByte));
  store(pixels + 16, _mm_and_si128(_mm_unpackhi_epi16(lo, lo), noFourthByte));
  store(pixels + 32, _mm_and_si128(_mm_unpacklo_epi16(hi, hi), noFourthByte));
  store(pixels + 48, _mm_and_si128(_mm_unpackhi_epi16(hi, hi), noFourthByte));
}

// Sixteen pixels per step: eight chroma pairs, each difference duplicated for its two pixels.
void colourRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* bgra,
               std::size_t width) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i centre = _mm_set1_epi16(kByteCentre);
  std::size_t x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    const __m128i luma = load(y + x);
    const __m128i ud = _mm_sub_epi16(_mm_unpacklo_epi8(load8(u + x / 2), zero), centre);
    const __m128i vd = _mm_sub_epi16(_mm_unpacklo_epi8(load8(v + x / 2), zero), centre);
    __m128i channel[3][2];  // blue, green, red; pixels 0..7 and 8..15
    for (int half = 0; half < 2; ++half) {
      const __m128i yy = half == 0 ? _mm_unpacklo_epi8(luma, zero) : _mm_unpackhi_epi8(luma, zero);
      const __m128i uu = half == 0 ? _mm_unpacklo_epi16(ud, ud) : _mm_unpackhi_epi16(ud, ud);
      const __m128i vv = half == 0 ? _mm_unpacklo_epi16(vd, vd) : _mm_unpackhi_epi16(vd, vd);
      channel[0][half] = _mm_add_epi16(yy, _mm_add_epi16(uu, uu));
      channel[1][half] = _mm_sub_epi16(_mm_sub_epi16(yy, vv), _mm_srai_epi16(uu, 1));
      channel[2][half] = _mm_add_epi16(yy, vv);
    }
    const __m128i blue = _mm_packus_epi16(channel[0][0], channel[0][1]);
    const __m128i green = _mm_packus_epi16(channel[1][0], channel[1][1]);
    const __m128i red = _mm_packus_epi16(channel[2][0], channel[2][1]);
    const __m128i bgLo = _mm_unpacklo_epi8(blue, green);
    const __m128i bgHi = _mm_unpackhi_epi8(blue, green);
    const __m128i r0Lo = _mm_unpacklo_epi8(red, zero);
    const __m128i r0Hi = _mm_unpackhi_epi8(red, zero);
    uint8_t* out = bgra + 4 * x;
    store(out, _mm_unpacklo_epi16(bgLo, r0Lo));
    store(out + 16, _mm_unpackhi_epi16(bgLo, r0Lo));
    store(out + 32, _mm_unpacklo_epi16(bgHi, r0Hi));
    store(out + 48, _mm_unpackhi_epi16(bgHi, r0Hi));
  }
  if (x < width) {
    scalarKernels().colourRow(y + x, u + x / 2, v + x / 2, bgra + 4 * x, width - x);
  }
}

void greyRow(const uint8_t* grey, uint8_t* pixels, std::size_t width) {
  std::size_t x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    storeGreyPixels(load(grey + x), pixels + 4 * x);
  }
  if (x < width) {
    scalarKernels().greyRow(grey + x, pixels + 4 * x, width - x);
  }
}

// (a >> 1) + (b >> 1) on bytes: a 16-bit shift and a mask of 127 per byte, then a byte add.
void averageRow(const uint8_t* above, const uint8_t* below, uint8_t* pixels, std::size_t width) {
  const __m128i sevenBits = _mm_set1_epi8(0x7F);
  std::size_t x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    const __m128i a = _mm_and_si128(_mm_srli_epi16(load(above + x), 1), sevenBits);
    const __m128i b = _mm_and_si128(_mm_srli_epi16(load(below + x), 1), sevenBits);
    storeGreyPixels(_mm_add_epi8(a, b), pixels + 4 * x);
  }
  if (x < width) {
    scalarKernels().averageRow(above + x, below + x, pixels + 4 * x, width - x);
  }
}

constexpr WaveletKernels kSse2 = {
    firstStage,      secondStage, lumaRow<false>, lumaRow<true>, chromaRow<false>,
    chromaRow<true>, colourRow,   greyRow,        averageRow,    decodeFrameStaged,
};

}  // namespace

const WaveletKernels* sse2Kernels() {
  return &kSse2;
}

}  // namespace veltra
