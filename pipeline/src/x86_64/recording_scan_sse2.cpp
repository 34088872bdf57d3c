// The recording reader's two scanning kernels with SSE2, the baseline of x86-64: the copy
// that takes the frame's check value on the way, and the end-marker search.
#include <emmintrin.h>

#include <cstdint>

#include "../recording_scan.h"
#include "pipeline/recording_format.h"

namespace ostrel {
namespace {

// Sixteen bytes from kTailMask + k keep the last k lanes of a register.
alignas(16) constexpr uint8_t kTailMask[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

uint8_t copyWithXorCheck(uint8_t* destination, const uint8_t* source, size_t size) {
  // 64 bytes per step in four registers, each loaded before any is stored (safe for a
  // destination before an overlapping source), then 16; the last few bytes go to the scalar
  // form unless source and destination lie apart.
  __m128i wide = _mm_setzero_si128();
  size_t n = 0;
  for (; n + 64 <= size; n += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + n));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + n + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + n + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + n + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + n), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + n + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + n + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + n + 48), d);
    wide = _mm_xor_si128(wide, _mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)));
  }
  // A 510-byte payload leaves 62 bytes: whole registers for those too, bytes only for the
  // last few.
  for (; n + 16 <= size; n += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + n));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + n), a);
    wide = _mm_xor_si128(wide, a);
  }
  const auto start = reinterpret_cast<uintptr_t>(source);
  const auto target = reinterpret_cast<uintptr_t>(destination);
  if (n < size && size >= 16 && (target + size <= start || start + size <= target)) {
    // Apart from each other (a payload out of the read window): the last sixteen bytes in one
    // piece, stored again over the few already copied, counted only once in the check.
    const size_t last = size - 16;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + last));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + last), a);
    const __m128i fresh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailMask + (size - n)));
    wide = _mm_xor_si128(wide, _mm_and_si128(a, fresh));
    n = size;
  }
  alignas(16) uint8_t lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), wide);
  uint8_t value = 0;
  for (const uint8_t lane : lanes) {
    value ^= lane;
  }
  // The scalar form's result for the tail already holds the 0x5A.
  const uint8_t tail = copyWithXorCheckScalar(destination + n, source + n, size - n);
  return static_cast<uint8_t>(value ^ tail);
}

size_t findEndMarker(const uint8_t* buffer, size_t first, size_t end) {
  // A marker starts with 0xFF: sixty-four bytes per look while none is there, then the
  // 0xFF bytes of each sixteen visited in order.
  const __m128i fill = _mm_set1_epi8(static_cast<char>(kEndMarkerFill));
  const auto fillMask = [&fill](const uint8_t* at) {
    const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(piece, fill)));
  };
  size_t i = first;
  while (i < end) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i + 48));
    const __m128i any =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, fill), _mm_cmpeq_epi8(b, fill)),
                     _mm_or_si128(_mm_cmpeq_epi8(c, fill), _mm_cmpeq_epi8(d, fill)));
    if (_mm_movemask_epi8(any) == 0) {
      i += 64;
      continue;
    }
    for (const size_t piece : {i, i + 16, i + 32, i + 48}) {
      for (unsigned mask = fillMask(buffer + piece); mask != 0; mask &= mask - 1) {
        const size_t at = piece + static_cast<size_t>(__builtin_ctz(mask));
        if (at >= end) {
          return end;
        }
        if (isEndMarkerAt(buffer + at)) {
          return at;
        }
      }
    }
    i += 64;
  }
  return end;
}

}  // namespace ostrel
