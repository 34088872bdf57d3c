// Processors without a faster set of the 4:2:0 conversion: the plain build alone.
#include "../posix/yuv420_conversion.h"

namespace ostrel {

Yuv420Converter fasterYuv420Converter() {
  return nullptr;
}

}  // namespace ostrel
