// The recorder's system files SecStopCirc.bin and SecStopLin.bin: images of its stop blocks.
#pragma once

#include <string>
#include <string_view>

#include "pipeline/recording_format.h"
#include "pipeline/user_notifier.h"

namespace ostrel {

inline constexpr const char* kCircularStopFile = "SecStopCirc.bin";
inline constexpr const char* kLinearStopFile = "SecStopLin.bin";
// Default of the localisable "ErrSysFile" text (trailing blank included).
inline constexpr const char* kSystemFileErrorText = "Error open system file ";

// Reads and checks both stop images from `startFolder` (a path ending in the platform's
// separator). On failure shows one application message and returns false:
//   circular file missing:  errorText + startFolder
//   linear file missing:    errorText + "SecStopLin.bin"
//   either image damaged:   errorText
// Both images are zero-filled first, so a failure leaves them zero or partly loaded.
bool loadStopImages(const std::string& startFolder, StopImages& images, UserNotifier& notifier,
                    std::string_view errorText = kSystemFileErrorText);

}  // namespace ostrel
