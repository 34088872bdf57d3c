// The 24-bit picture with SSSE3, chosen where the processor has it: 16 pixels per step, each
// group of four squeezed from 16 bytes to 12 by one byte shuffle, the four groups joined into
// 48 bytes by shifts. The tail goes to the plain form.
#include <tmmintrin.h>

#include "pipeline/frame_output.h"

namespace ostrel {
namespace {

constexpr size_t kPixelsPerStep = 16;

void packShuffled(const uint8_t* bgrx, uint8_t* bgr, size_t pixels) {
  // Bytes 0-2, 4-6, 8-10 and 12-14 to the first 12 places; the last 4 become 0.
  const __m128i squeeze = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  size_t k = 0;
  for (; k + kPixelsPerStep <= pixels; k += kPixelsPerStep) {
    const auto* in = reinterpret_cast<const __m128i*>(bgrx + 4 * k);
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), squeeze);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), squeeze);
    const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), squeeze);
    const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), squeeze);
    auto* out = reinterpret_cast<__m128i*>(bgr + 3 * k);
    _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
  }
  packPixels24Plain(bgrx + 4 * k, bgr + 3 * k, pixels - k);
}

}  // namespace

void packPixels24(const uint8_t* bgrx, uint8_t* bgr, size_t pixels) {
  static const auto chosen = __builtin_cpu_supports("ssse3") ? &packShuffled : &packPixels24Plain;
  chosen(bgrx, bgr, pixels);
}

}  // namespace ostrel
