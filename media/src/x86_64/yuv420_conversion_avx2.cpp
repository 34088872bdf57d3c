// The 4:2:0 conversion compiled for AVX2, chosen where the processor has it. The rows are
// split into blue, green and red with byte shuffles, 16 pixels at a time; the rest is the
// shared arithmetic, which the compiler widens to AVX2.
#include <immintrin.h>

#include "../posix/yuv420_conversion.h"
#include "../posix/yuv420_kernel.h"

namespace ostrel {
namespace {

constexpr int kPixelsPerStep = 16;
constexpr char kNone = -1;  // a shuffle index that yields 0

// Where the blue (colour 0), green (1) and red (2) byte of pixels 0..15 lie in the three
// 16-byte pieces of 48 bytes; pixel p's colour c is byte 3p + c.
__m128i pick(int piece, int colour) {
  alignas(16) char index[16];
  for (int p = 0; p < 16; ++p) {
    const int at = 3 * p + colour - 16 * piece;
    index[p] = at >= 0 && at < 16 ? static_cast<char>(at) : kNone;
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(index));
}

struct SplitMasks {
  __m128i m[3][3];  // [colour][piece]
  SplitMasks() {
    for (int c = 0; c < 3; ++c) {
      for (int piece = 0; piece < 3; ++piece) {
        m[c][piece] = pick(piece, c);
      }
    }
  }
};

void splitRowShuffled(const std::uint8_t* bgr, std::uint8_t* b, std::uint8_t* g, std::uint8_t* r,
                      int width) {
  static const SplitMasks masks;
  std::uint8_t* const planes[3] = {b, g, r};
  int x = 0;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    const auto* in = reinterpret_cast<const __m128i*>(bgr + 3 * x);
    const __m128i v0 = _mm_loadu_si128(in);
    const __m128i v1 = _mm_loadu_si128(in + 1);
    const __m128i v2 = _mm_loadu_si128(in + 2);
    for (int c = 0; c < 3; ++c) {
      const __m128i plane = _mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(v0, masks.m[c][0]), _mm_shuffle_epi8(v1, masks.m[c][1])),
          _mm_shuffle_epi8(v2, masks.m[c][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[c] + x), plane);
    }
  }
  yuv420::splitRow(bgr + 3 * x, b + x, g + x, r + x, width - x);
}

void convertAvx2(const Bgr24Rows& in, const Yuv420Planes& out, std::uint8_t* scratch) {
  yuv420::convertPicture<splitRowShuffled>(in, out, scratch);
}

}  // namespace

Yuv420Converter fasterYuv420Converter() {
  return __builtin_cpu_supports("avx2") ? &convertAvx2 : nullptr;
}

}  // namespace ostrel
