// The recording time shown by the overlay and reported by the recording summary: the time
// of the latest intra trailer, advanced by 1/25 second per picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pipeline/recording_format.h"

namespace ostrel {

inline constexpr uint8_t kStampFractionsPerSecond = 25;

// The job's ReaderContext::restartStamp calls restart() whenever the reader finds an intra
// end marker; the worker calls FrameOutput::advanceStampTime() after every picture written.
struct StampTime {
  uint8_t seconds = 0;
  uint8_t minutes = 0;
  uint8_t hours = 0;
  std::array<uint8_t, 3> extra{};  // bytes m-14, m-13, m-12 of the intra trailer
  uint8_t fraction = 0;            // 1/25-second counter

  // An intra trailer was found: time and further bytes from it, counter 0.
  void restart(const PictureHeader& header);
  // One picture written (repeats included): 1/25 second on, rolling seconds, minutes,
  // hours (24 becomes 0); the further bytes do not change.
  void advance();
  // "HH:MM:SS.ff", ff in 1/25 second.
  std::string text() const;
};

}  // namespace ostrel
