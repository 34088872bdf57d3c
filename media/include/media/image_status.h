// What loading or decoding a picture came to.
#pragma once

#include <cstdint>

namespace ostrel {

enum class ImageStatus : std::uint8_t {
  Ok,
  Failed,       // missing, unreadable, malformed, truncated or unsupported picture
  OutOfMemory,  // no room for the picture's pixels or palette
};

inline constexpr ImageStatus kImageOk = ImageStatus::Ok;
inline constexpr ImageStatus kImageFailed = ImageStatus::Failed;
inline constexpr ImageStatus kImageOutOfMemory = ImageStatus::OutOfMemory;

}  // namespace ostrel
