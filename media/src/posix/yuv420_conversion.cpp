/*
 * Converts 24-bit BGR rows to 4:2:0 planes, with the faster converter where the processor has one
 * and the plain kernel otherwise.
 */
#include "yuv420_conversion.h"

#include "yuv420_kernel.h"

namespace ostrel {

void convertBgr24ToYuv420Plain(const Bgr24Rows& in, const Yuv420Planes& out,
                               std::uint8_t* scratch) {
  yuv420::convertPicture<yuv420::splitRow>(in, out, scratch);
}

void convertBgr24ToYuv420(const Bgr24Rows& in, const Yuv420Planes& out, std::uint8_t* scratch) {
  // Picked on the first call and kept for the rest of the process.
  static const Yuv420Converter chosen = [] {
    const Yuv420Converter faster = fasterYuv420Converter();
    return faster != nullptr ? faster : &convertBgr24ToYuv420Plain;
  }();
  chosen(in, out, scratch);
}

}  // namespace ostrel
