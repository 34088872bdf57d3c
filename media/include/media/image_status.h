// Result codes of the image layer: 0 on success, E_FAIL and E_OUTOFMEMORY as on Windows.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <winerror.h>
#endif

namespace ostrel {

using ImageStatus = int32_t;

inline constexpr ImageStatus kImageOk = 0;

#if !defined(_WIN32)
// The same values the platform's result codes have, so a status means the same everywhere.
// Write them unqualified (E_FAIL, not ostrel::E_FAIL): on Windows they are the system's macros.
inline constexpr ImageStatus E_FAIL = static_cast<ImageStatus>(0x80004005u);
inline constexpr ImageStatus E_OUTOFMEMORY = static_cast<ImageStatus>(0x8007000Eu);
#endif

}  // namespace ostrel
