// The published initial Blowfish tables (hexadecimal digits of pi).
#pragma once

#include <array>
#include <cstdint>

#include "media/blowfish.h"

namespace ostrel::blowfish_detail {

extern const std::array<std::uint32_t, kBlowfishPWords> kInitialP;
extern const std::array<std::array<std::uint32_t, kBlowfishSBoxSize>, kBlowfishSBoxCount> kInitialS;

}  // namespace ostrel::blowfish_detail
