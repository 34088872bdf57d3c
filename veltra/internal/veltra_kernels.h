// The hot loops of the decoder, as one table of function pointers.
//
// scalarKernels() is the plain statement of each rule and the reference; sse2Kernels() holds
// the SSE2 versions and avx2Kernels() the AVX2 ones (x86-64 builds only, null elsewhere; AVX2
// also only where the processor has it). The library selects the widest set the build and
// the processor offer; every result is byte-for-byte the same on any of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veltra {

// One frame for UnDoStream's parser: the stream, the three block arrays and the call's choices.
struct FrameArguments {
  const uint8_t* stream;
  int16_t* y;
  int16_t* u;
  int16_t* v;
  std::size_t macroblocks;
  bool colour;      // chroma records follow each luma record
  bool keepChroma;  // chroma records are written to u and v (else parsed and dropped)
  bool flags;       // each macroblock starts with its coded flag
};

struct WaveletKernels {
  // First stage on `count` consecutive blocks: L, h, v, d at indices 0..3 become the 2 x 2
  // low band, row by row.
  void (*firstStage)(int16_t* blocks, std::size_t count);
  // Second stage on `count` consecutive blocks: the 2 x 2 low band at indices 0..3 and the
  // level-2 details (scaled by `shift`) become the 4 x 4 low band at indices 0..15.
  void (*secondStage)(int16_t* blocks, std::size_t count, unsigned shift);
  // Last luma stage for one macroblock row: `count` blocks into the 8 plane rows starting at
  // `plane` (row stride `stride`). Intra writes the saturated samples; inter adds the
  // samples minus 128 to the bytes already there.
  void (*lumaIntra)(const int16_t* blocks, std::size_t count, uint8_t* plane, std::size_t stride,
                    unsigned shift);
  void (*lumaInter)(const int16_t* blocks, std::size_t count, uint8_t* plane, std::size_t stride,
                    unsigned shift);
  // Last chroma stage for one macroblock row of one chroma plane (4 x 8 samples per block).
  void (*chromaIntra)(const int16_t* blocks, std::size_t count, uint8_t* plane, std::size_t stride,
                      unsigned shift);
  void (*chromaInter)(const int16_t* blocks, std::size_t count, uint8_t* plane, std::size_t stride,
                      unsigned shift);
  // One picture row of `width` pixels (even) to blue, green, red, 0 pixels.
  void (*colourRow)(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* bgra,
                    std::size_t width);
  // Resampling: one grey row to `width` pixels g, g, g, 0; and the row of averages
  // (a >> 1) + (b >> 1) of two grey rows, as pixels.
  void (*greyRow)(const uint8_t* grey, uint8_t* pixels, std::size_t width);
  void (*averageRow)(const uint8_t* above, const uint8_t* below, uint8_t* pixels,
                     std::size_t width);
  // UnDoStream's parser: decodes the frame's macroblock records into the block arrays.
  void (*decodeFrame)(const FrameArguments& frame);
};

// The parsers: values placed one by one (any processor), or by a byte shuffle (AVX2 builds).
void decodeFrameStaged(const FrameArguments& frame);
void decodeFrameShuffled(const FrameArguments& frame);

enum class KernelSet { Scalar, Sse2, Avx2 };

// Makes `set` the kernels of every later call; false (and nothing changed) when the build or
// the machine has no such set. Meant for tests and benchmarks, not for concurrent use.
bool selectKernels(KernelSet set);
KernelSet activeKernels();
const WaveletKernels& kernels();

const WaveletKernels& scalarKernels();
// Null when the build has no SSE2 kernels.
const WaveletKernels* sse2Kernels();
// Null when the build has no AVX2 kernels or the processor cannot run them.
const WaveletKernels* avx2Kernels();
// The AVX2 table itself, whatever the processor (defined only in builds with AVX2 kernels).
const WaveletKernels& avx2KernelTable();

}  // namespace veltra
