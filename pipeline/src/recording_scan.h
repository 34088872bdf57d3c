#pragma once
// What the scalar and the vector end-marker searches share.

#include <cstddef>
#include <cstdint>

#include "pipeline/recording_format.h"

namespace ostrel {

// True when an end marker (seven 0xFF, then 0xF0 or 0xF1) starts at `at`; reads 8 bytes.
inline bool isEndMarkerAt(const uint8_t* at) {
  if (at[kEndMarkerFillCount] != kIntraMarkerByte && at[kEndMarkerFillCount] != kInterMarkerByte) {
    return false;
  }
  for (size_t k = 0; k < kEndMarkerFillCount; ++k) {
    if (at[k] != kEndMarkerFill) {
      return false;
    }
  }
  return true;
}

}  // namespace ostrel
