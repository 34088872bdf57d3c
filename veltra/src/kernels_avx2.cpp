// AVX2 kernels (x86-64 builds; used only where the processor has AVX2). This file alone is
// compiled with AVX2 enabled. Each kernel gives the same bytes as its scalar twin in
// kernels_scalar.cpp for every input; ends of rows that do not fill a 256-bit vector go to the
// SSE2 kernel, which hands its own ends to the scalar one.
//
// AVX2 works on two 128-bit halves that mostly do not mix, so each kernel runs the SSE2
// kernel's steps on two pieces of work side by side: two groups of blocks, two halves of a
// block, or two runs of sixteen pixels.
#include <immintrin.h>

#include <cstdint>

#include "veltra_format.h"
#include "veltra_kernels.h"

namespace veltra {
namespace {

using V = __m256i;

__m128i load16(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
__m128i load8(const void* p) {
  return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}
V load32(const void* p) {
  return _mm256_loadu_si256(static_cast<const V*>(p));
}
void store32(void* p, V v) {
  _mm256_storeu_si256(static_cast<V*>(p), v);
}
void store8(void* p, __m128i v) {
  _mm_storel_epi64(static_cast<__m128i*>(p), v);
}
// Two 128-bit values as the low and high half of one vector.
V pair(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}
__m128i lowHalf(V v) {
  return _mm256_castsi256_si128(v);
}
__m128i highHalf(V v) {
  return _mm256_extracti128_si256(v, 1);
}

// Detail scaling: a logical left shift by a count in a register is 0 for counts above 15,
// which is exactly the vanishing band of shifts of 16 or more.
__m128i shiftCount(unsigned shift) {
  return _mm_cvtsi32_si128(static_cast<int>(shift));
}
V scaled(V v, __m128i count) {
  return _mm256_sll_epi16(v, count);
}

struct Squares {
  V topLeft, topRight, bottomLeft, bottomRight;
};

// Haar merge on sixteen 16-bit lanes with wrap-around.
Squares haarMerge(V low, V h, V v, V d) {
  const V a = _mm256_add_epi16(low, h);
  const V b = _mm256_add_epi16(v, d);
  const V c = _mm256_sub_epi16(low, h);
  const V e = _mm256_sub_epi16(v, d);
  return {_mm256_add_epi16(a, b), _mm256_add_epi16(c, e), _mm256_sub_epi16(a, b),
          _mm256_sub_epi16(c, e)};
}

// The output of the last stages and the colour conversion is written front to back into planes
// and pixel rows that are rarely in cache when the call begins. Asking for their lines some way
// ahead, with the intent to write, lets the stores find them ready instead of each line being
// fetched when the first store reaches it. A prefetch never faults, so one that reaches past
// the end of the caller's buffer is harmless. (Processors without the instruction execute it as a
// no-op.) The address is formed as an integer, since a pointer past the buffer's end may not
// be formed at all.
void prefetchForWriting(const uint8_t* p, std::size_t ahead) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + ahead),
               _MM_HINT_ET0);
}
constexpr std::size_t kCacheLine = 64;
// How far ahead along each of the eight plane rows of a macroblock row the last stages ask.
constexpr std::size_t kPlanePrefetchBytes = 4 * kCacheLine;

// Asks for the lines kPlanePrefetchBytes ahead of `origin` in the eight plane rows from it on,
// once per cache line of a row: when `column` (bytes from the row's start) begins a line.
void prefetchPlaneRows(uint8_t* origin, std::size_t column, std::size_t stride) {
  if (column % kCacheLine == 0) {
    for (unsigned r = 0; r < kMacroblockSide; ++r) {
      prefetchForWriting(origin + r * stride, kPlanePrefetchBytes);
    }
  }
}

// As in the SSE2 kernels: the first two stages wait on memory, so ask for blocks ahead.
constexpr std::size_t kPrefetchBlocks = 32;

void prefetchBlock(const int16_t* block) {
  const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(block) +
                               kPrefetchBlocks * kBlockCoefficients * sizeof(int16_t);
  _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
}

// Eight blocks per step, four in each half: their first four coefficients are transposed
// into L, h, v and d (one lane per block), merged, and transposed back.
void firstStage(int16_t* blocks, std::size_t count) {
  constexpr std::size_t kStep = 8;
  constexpr std::size_t kHalf = kStep / 2;
  std::size_t n = 0;
  for (; n + kStep <= count; n += kStep) {
    int16_t* block[kStep];
    for (std::size_t i = 0; i < kStep; ++i) {
      block[i] = blocks + (n + i) * kBlockCoefficients;
      prefetchBlock(block[i]);
    }
    V head[kHalf];
    for (std::size_t i = 0; i < kHalf; ++i) {
      head[i] = pair(load8(block[i]), load8(block[i + kHalf]));
    }
    const V t0 = _mm256_unpacklo_epi16(head[0], head[1]);
    const V t1 = _mm256_unpacklo_epi16(head[2], head[3]);
    const V lowAndH = _mm256_unpacklo_epi32(t0, t1);  // per half: L0..L3 | h0..h3
    const V vAndD = _mm256_unpackhi_epi32(t0, t1);    // per half: v0..v3 | d0..d3
    const Squares s = haarMerge(lowAndH, _mm256_unpackhi_epi64(lowAndH, lowAndH), vAndD,
                                _mm256_unpackhi_epi64(vAndD, vAndD));
    const V top = _mm256_unpacklo_epi16(s.topLeft, s.topRight);
    const V bottom = _mm256_unpacklo_epi16(s.bottomLeft, s.bottomRight);
    const V first = _mm256_unpacklo_epi32(top, bottom);   // blocks 0 | 1 (and 4 | 5)
    const V second = _mm256_unpackhi_epi32(top, bottom);  // blocks 2 | 3 (and 6 | 7)
    for (std::size_t half = 0; half < 2; ++half) {
      const __m128i f = half == 0 ? lowHalf(first) : highHalf(first);
      const __m128i g = half == 0 ? lowHalf(second) : highHalf(second);
      int16_t* const* b = block + half * kHalf;
      store8(b[0], f);
      store8(b[1], _mm_srli_si128(f, 8));
      store8(b[2], g);
      store8(b[3], _mm_srli_si128(g, 8));
    }
  }
  if (n < count) {
    sse2Kernels()->firstStage(blocks + n * kBlockCoefficients, count - n);
  }
}

// Four blocks per step: blocks A and B in the low half, C and D in the high half; in each
// half one block per four lanes, one lane per 2 x 2 position.
void secondStage(int16_t* blocks, std::size_t count, unsigned shift) {
  constexpr std::size_t kStep = 4;
  const __m128i sc = shiftCount(shift);
  std::size_t n = 0;
  for (; n + kStep <= count; n += kStep) {
    int16_t* a = blocks + n * kBlockCoefficients;
    int16_t* b = a + kBlockCoefficients;
    int16_t* c = b + kBlockCoefficients;
    int16_t* d = c + kBlockCoefficients;
    prefetchBlock(a);
    prefetchBlock(b);
    prefetchBlock(c);
    prefetchBlock(d);
    const V ac0 = pair(load16(a), load16(c)), ac1 = pair(load16(a + 8), load16(c + 8));
    const V bd0 = pair(load16(b), load16(d)), bd1 = pair(load16(b + 8), load16(d + 8));
    const Squares s = haarMerge(
        _mm256_unpacklo_epi64(ac0, bd0), scaled(_mm256_unpackhi_epi64(ac0, bd0), sc),
        scaled(_mm256_unpacklo_epi64(ac1, bd1), sc), scaled(_mm256_unpackhi_epi64(ac1, bd1), sc));
    // Interleaving left and right samples gives output rows 0 | 2 (top) and 1 | 3 (bottom).
    const V topAC = _mm256_unpacklo_epi16(s.topLeft, s.topRight);
    const V topBD = _mm256_unpackhi_epi16(s.topLeft, s.topRight);
    const V bottomAC = _mm256_unpacklo_epi16(s.bottomLeft, s.bottomRight);
    const V bottomBD = _mm256_unpackhi_epi16(s.bottomLeft, s.bottomRight);
    const V rows01AC = _mm256_unpacklo_epi64(topAC, bottomAC);
    const V rows23AC = _mm256_unpackhi_epi64(topAC, bottomAC);
    const V rows01BD = _mm256_unpacklo_epi64(topBD, bottomBD);
    const V rows23BD = _mm256_unpackhi_epi64(topBD, bottomBD);
    store32(a, _mm256_permute2x128_si256(rows01AC, rows23AC, 0x20));
    store32(c, _mm256_permute2x128_si256(rows01AC, rows23AC, 0x31));
    store32(b, _mm256_permute2x128_si256(rows01BD, rows23BD, 0x20));
    store32(d, _mm256_permute2x128_si256(rows01BD, rows23BD, 0x31));
  }
  if (n < count) {
    sse2Kernels()->secondStage(blocks + n * kBlockCoefficients, count - n, shift);
  }
}

// Samples to bytes: intra saturates them; inter adds (old byte - 128) in 16 bits first.
template <bool Inter>
V toBytes(V first, V second, V oldBytes) {
  if constexpr (Inter) {
    const V zero = _mm256_setzero_si256();
    const V centre = _mm256_set1_epi16(kByteCentre);
    first = _mm256_add_epi16(first, _mm256_sub_epi16(_mm256_unpacklo_epi8(oldBytes, zero), centre));
    second =
        _mm256_add_epi16(second, _mm256_sub_epi16(_mm256_unpackhi_epi8(oldBytes, zero), centre));
  }
  return _mm256_packus_epi16(first, second);
}

// Loads 16 bytes of plane row `r` and of row `r + 4` from `origin` on, as one vector.
V rowPair(const uint8_t* origin, std::size_t stride, unsigned r) {
  return pair(load16(origin + r * stride), load16(origin + (r + 4) * stride));
}

// Stores the halves of `rows` to plane row `r` and row `r + 4` from `origin` on.
void storeRowPair(uint8_t* origin, std::size_t stride, unsigned r, V rows) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(origin + r * stride), lowHalf(rows));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(origin + (r + 4) * stride), highHalf(rows));
}

// The samples of two plane rows (row r in the low half, r + 4 in the high half), sixteen
// columns each, given as the 16-bit samples of columns 0..7 and 8..15, to bytes stored in place.
template <bool Inter>
void putRowPair(uint8_t* origin, std::size_t stride, unsigned r, V left, V right) {
  const V old = Inter ? rowPair(origin, stride, r) : _mm256_setzero_si256();
  storeRowPair(origin, stride, r, toBytes<Inter>(left, right, old));
}

// Two neighbouring blocks per step, so that each plane row gets one 16-byte store. Per block,
// all four band rows at once: band rows 0 and 1 in the low half (output rows 0..3), band rows
// 2 and 3 in the high half (output rows 4..7).
template <bool Inter>
void lumaRow(const int16_t* blocks, std::size_t count, uint8_t* plane, std::size_t stride,
             unsigned shift) {
  constexpr std::size_t kStep = 2;
  const __m128i sc = shiftCount(shift);
  auto merge = [&](const int16_t* block) {
    return haarMerge(load32(block), scaled(load32(block + kLevel1Horizontal), sc),
                     scaled(load32(block + kLevel1Vertical), sc),
                     scaled(load32(block + kLevel1Diagonal), sc));
  };
  std::size_t n = 0;
  for (; n + kStep <= count; n += kStep) {
    const int16_t* block = blocks + n * kBlockCoefficients;
    const Squares a = merge(block);
    const Squares b = merge(block + kBlockCoefficients);
    uint8_t* origin = plane + n * kMacroblockSide;
    prefetchPlaneRows(origin, n * kMacroblockSide, stride);
    // Interleaving left and right samples of band row k gives plane row 2k (top) or 2k + 1.
    putRowPair<Inter>(origin, stride, 0, _mm256_unpacklo_epi16(a.topLeft, a.topRight),
                      _mm256_unpacklo_epi16(b.topLeft, b.topRight));
    putRowPair<Inter>(origin, stride, 1, _mm256_unpacklo_epi16(a.bottomLeft, a.bottomRight),
                      _mm256_unpacklo_epi16(b.bottomLeft, b.bottomRight));
    putRowPair<Inter>(origin, stride, 2, _mm256_unpackhi_epi16(a.topLeft, a.topRight),
                      _mm256_unpackhi_epi16(b.topLeft, b.topRight));
    putRowPair<Inter>(origin, stride, 3, _mm256_unpackhi_epi16(a.bottomLeft, a.bottomRight),
                      _mm256_unpackhi_epi16(b.bottomLeft, b.bottomRight));
  }
  if (n < count) {
    const auto sse2 = Inter ? sse2Kernels()->lumaInter : sse2Kernels()->lumaIntra;
    sse2(blocks + n * kBlockCoefficients, count - n, plane + n * kMacroblockSide, stride, shift);
  }
}

// Four neighbouring blocks per step, so that each plane row gets one 16-byte store. Per block,
// all four band rows at once (band rows 0, 1 in the low half, 2, 3 in the high half): L + v
// gives the even plane rows, L - v the odd ones, four samples each.
template <bool Inter>
void chromaRow(const int16_t* blocks, std::size_t count, uint8_t* plane, std::size_t stride,
               unsigned shift) {
  constexpr std::size_t kStep = 4;
  const __m128i sc = shiftCount(shift);
  std::size_t n = 0;
  for (; n + kStep <= count; n += kStep) {
    V sum[kStep], difference[kStep];
    for (std::size_t i = 0; i < kStep; ++i) {
      const int16_t* block = blocks + (n + i) * kBlockCoefficients;
      const V low = load32(block);
      const V v = scaled(load32(block + kLevel1Vertical), sc);
      sum[i] = _mm256_add_epi16(low, v);
      difference[i] = _mm256_sub_epi16(low, v);
    }
    uint8_t* origin = plane + n * kChromaBlockWidth;
    prefetchPlaneRows(origin, n * kChromaBlockWidth, stride);
    // Band row k of blocks 0 and 1 side by side: columns 0..7 of plane row 2k (or 2k + 1);
    // blocks 2 and 3 give columns 8..15.
    putRowPair<Inter>(origin, stride, 0, _mm256_unpacklo_epi64(sum[0], sum[1]),
                      _mm256_unpacklo_epi64(sum[2], sum[3]));
    putRowPair<Inter>(origin, stride, 1, _mm256_unpacklo_epi64(difference[0], difference[1]),
                      _mm256_unpacklo_epi64(difference[2], difference[3]));
    putRowPair<Inter>(origin, stride, 2, _mm256_unpackhi_epi64(sum[0], sum[1]),
                      _mm256_unpackhi_epi64(sum[2], sum[3]));
    putRowPair<Inter>(origin, stride, 3, _mm256_unpackhi_epi64(difference[0], difference[1]),
                      _mm256_unpackhi_epi64(difference[2], difference[3]));
  }
  if (n < count) {
    const auto sse2 = Inter ? sse2Kernels()->chromaInter : sse2Kernels()->chromaIntra;
    sse2(blocks + n * kBlockCoefficients, count - n, plane + n * kChromaBlockWidth, stride, shift);
  }
}

constexpr std::size_t kPixelsPerStep = 32;
// How far ahead of the step the colour conversion asks for its pixel lines. The caller's rows
// follow each other in memory, so near a row's end this reaches into the next row.
constexpr std::size_t kPixelPrefetchBytes = 2048;

// Four vectors of pixels whose halves hold pixels 0..3 | 16..19, 4..7 | 20..23, 8..11 | 24..27
// and 12..15 | 28..31 of a step, stored in pixel order.
void storePixels(uint8_t* out, V a, V b, V c, V d) {
  store32(out, _mm256_permute2x128_si256(a, b, 0x20));
  store32(out + 32, _mm256_permute2x128_si256(c, d, 0x20));
  store32(out + 64, _mm256_permute2x128_si256(a, b, 0x31));
  store32(out + 96, _mm256_permute2x128_si256(c, d, 0x31));
}

// Thirty-two grey bytes (0..15 in the low half, 16..31 in the high) to pixels g, g, g, 0.
void storeGreyPixels(V grey, uint8_t* pixels) {
  const V noFourthByte = _mm256_set1_epi32(0x00FFFFFF);
  const V lo = _mm256_unpacklo_epi8(grey, grey);
  const V hi = _mm256_unpackhi_epi8(grey, grey);
  storePixels(pixels, _mm256_and_si256(_mm256_unpacklo_epi16(lo, lo), noFourthByte),
              _mm256_and_si256(_mm256_unpackhi_epi16(lo, lo), noFourthByte),
              _mm256_and_si256(_mm256_unpacklo_epi16(hi, hi), noFourthByte),
              _mm256_and_si256(_mm256_unpackhi_epi16(hi, hi), noFourthByte));
}

// Thirty-two pixels per step, sixteen in each half: eight chroma pairs per half, each
// difference duplicated for its two pixels.
void colourRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* bgra,
               std::size_t width) {
  const V zero = _mm256_setzero_si256();
  const V centre = _mm256_set1_epi16(kByteCentre);
  std::size_t x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    prefetchForWriting(bgra + 4 * x, kPixelPrefetchBytes);
    prefetchForWriting(bgra + 4 * x, kPixelPrefetchBytes + kCacheLine);
    const V luma = load32(y + x);
    const V ud = _mm256_sub_epi16(_mm256_cvtepu8_epi16(load16(u + x / 2)), centre);
    const V vd = _mm256_sub_epi16(_mm256_cvtepu8_epi16(load16(v + x / 2)), centre);
    V channel[3][2];  // blue, green, red; pixels 0..7 | 16..23 and 8..15 | 24..31
    for (int part = 0; part < 2; ++part) {
      const V yy = part == 0 ? _mm256_unpacklo_epi8(luma, zero) : _mm256_unpackhi_epi8(luma, zero);
      const V uu = part == 0 ? _mm256_unpacklo_epi16(ud, ud) : _mm256_unpackhi_epi16(ud, ud);
      const V vv = part == 0 ? _mm256_unpacklo_epi16(vd, vd) : _mm256_unpackhi_epi16(vd, vd);
      channel[0][part] = _mm256_add_epi16(yy, _mm256_add_epi16(uu, uu));
      channel[1][part] = _mm256_sub_epi16(_mm256_sub_epi16(yy, vv), _mm256_srai_epi16(uu, 1));
      channel[2][part] = _mm256_add_epi16(yy, vv);
    }
    const V blue = _mm256_packus_epi16(channel[0][0], channel[0][1]);
    const V green = _mm256_packus_epi16(channel[1][0], channel[1][1]);
    const V red = _mm256_packus_epi16(channel[2][0], channel[2][1]);
    const V bgLo = _mm256_unpacklo_epi8(blue, green);
    const V bgHi = _mm256_unpackhi_epi8(blue, green);
    const V r0Lo = _mm256_unpacklo_epi8(red, zero);
    const V r0Hi = _mm256_unpackhi_epi8(red, zero);
    storePixels(bgra + 4 * x, _mm256_unpacklo_epi16(bgLo, r0Lo), _mm256_unpackhi_epi16(bgLo, r0Lo),
                _mm256_unpacklo_epi16(bgHi, r0Hi), _mm256_unpackhi_epi16(bgHi, r0Hi));
  }
  if (x < width) {
    sse2Kernels()->colourRow(y + x, u + x / 2, v + x / 2, bgra + 4 * x, width - x);
  }
}

void greyRow(const uint8_t* grey, uint8_t* pixels, std::size_t width) {
  std::size_t x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    storeGreyPixels(load32(grey + x), pixels + 4 * x);
  }
  if (x < width) {
    sse2Kernels()->greyRow(grey + x, pixels + 4 * x, width - x);
  }
}

// (a >> 1) + (b >> 1) on bytes: a 16-bit shift and a mask of 127 per byte, then a byte add.
void averageRow(const uint8_t* above, const uint8_t* below, uint8_t* pixels, std::size_t width) {
  const V sevenBits = _mm256_set1_epi8(0x7F);
  std::size_t x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    const V a = _mm256_and_si256(_mm256_srli_epi16(load32(above + x), 1), sevenBits);
    const V b = _mm256_and_si256(_mm256_srli_epi16(load32(below + x), 1), sevenBits);
    storeGreyPixels(_mm256_add_epi8(a, b), pixels + 4 * x);
  }
  if (x < width) {
    sse2Kernels()->averageRow(above + x, below + x, pixels + 4 * x, width - x);
  }
}

constexpr WaveletKernels kAvx2 = {
    firstStage,      secondStage, lumaRow<false>, lumaRow<true>, chromaRow<false>,
    chromaRow<true>, colourRow,   greyRow,        averageRow,    decodeFrameShuffled,
};

}  // namespace

const WaveletKernels& avx2KernelTable() {
  return kAvx2;
}

}  // namespace veltra
