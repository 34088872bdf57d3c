// The memory behind a picture's pixels on POSIX: an ordinary byte vector.
#pragma once

#include <cstdint>
#include <vector>

namespace ostrel {

using PixelStorage = std::vector<std::uint8_t>;

}  // namespace ostrel
