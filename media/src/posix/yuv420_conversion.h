// 24-bit BGR pictures to the planes of a 4:2:0 picture (studio-range BT.601), as the
// compressors of the AVI writer take them. The arithmetic is in yuv420_kernel.h; the fastest
// instruction set the processor has is chosen once, and every set gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

// Rows of 24-bit pixels (blue, green, red), the top line first, `step` bytes apart (negative
// for pictures stored bottom-up).
struct Bgr24Rows {
  const std::uint8_t* top = nullptr;
  std::ptrdiff_t step = 0;
  int width = 0;
  int height = 0;
};

// The luma plane (width x height) and the two chroma planes ((width + 1) / 2 x
// (height + 1) / 2), each with its own stride.
struct Yuv420Planes {
  std::uint8_t* y = nullptr;
  std::uint8_t* cb = nullptr;
  std::uint8_t* cr = nullptr;
  std::ptrdiff_t yStride = 0;
  std::ptrdiff_t cbStride = 0;
  std::ptrdiff_t crStride = 0;
};

// `scratch` holds 6 * width bytes of working space.
using Yuv420Converter = void (*)(const Bgr24Rows& in, const Yuv420Planes& out,
                                 std::uint8_t* scratch);

// With the instruction set chosen for this processor.
void convertBgr24ToYuv420(const Bgr24Rows& in, const Yuv420Planes& out, std::uint8_t* scratch);
// The plain build, the reference the faster sets are tested against.
void convertBgr24ToYuv420Plain(const Bgr24Rows& in, const Yuv420Planes& out, std::uint8_t* scratch);
// The set convertBgr24ToYuv420 uses; null where the processor has none beyond the plain one.
Yuv420Converter fasterYuv420Converter();

}  // namespace ostrel
