// The recording time of the overlay and the summary.
#include "pipeline/stamp_time.h"

#include <cstdio>

namespace ostrel {

namespace {

constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kMinutesPerHour = 60;
constexpr uint32_t kHoursPerDay = 24;

}  // namespace

void StampTime::restart(const PictureHeader& header) {
  seconds = header.seconds();
  minutes = header.minutes();
  hours = header.hours();
  for (int i = 0; i < 3; ++i) {
    extra[static_cast<size_t>(i)] = header.stampExtra(i);
  }
  // The fraction restarts at 0, so the stamp counts pictures from the header's whole second.
  fraction = 0;
}

void StampTime::advance() {
  // Each field carries into the next only when it reaches its limit: at 23:59:59 with the last
  // fraction, one call gives 00:00:00.00, because the hours wrap to 0 at 24.
  if (++fraction < kStampFractionsPerSecond) {
    return;
  }
  fraction = 0;
  if (++seconds < kSecondsPerMinute) {
    return;
  }
  seconds = 0;
  if (++minutes < kMinutesPerHour) {
    return;
  }
  minutes = 0;
  if (++hours >= kHoursPerDay) {
    hours = 0;
  }
}

std::string StampTime::text() const {
  char line[32];
  std::snprintf(line, sizeof line, "%02u:%02u:%02u.%02u", unsigned{hours}, unsigned{minutes},
                unsigned{seconds}, unsigned{fraction});
  return line;
}

}  // namespace ostrel
