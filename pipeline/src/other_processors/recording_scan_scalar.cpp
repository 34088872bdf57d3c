// The recording reader's two scanning kernels where no vector form is built: the scalar
// forms themselves.
#include "pipeline/recording_format.h"

namespace ostrel {

uint8_t copyWithXorCheck(uint8_t* destination, const uint8_t* source, size_t size) {
  return copyWithXorCheckScalar(destination, source, size);
}

size_t findEndMarker(const uint8_t* buffer, size_t first, size_t end) {
  return findEndMarkerScalar(buffer, first, end);
}

}  // namespace ostrel
