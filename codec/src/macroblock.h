// Shapes of one macroblock's coefficient block, shared by the forward transform, the
// quantiser and the record writer.
#pragma once

#include <cstddef>

namespace ostrel::codec {

inline constexpr unsigned kMacroblockSide = 8;                      // luma pixels per side
inline constexpr unsigned kChromaBlockWidth = kMacroblockSide / 2;  // 4:2:2: 4 wide, 8 tall
inline constexpr std::size_t kBlockCoefficients = 64;
inline constexpr std::size_t kGroupSize = 16;

// Index layout of a block: mean at 0, level-3 details 1 to 3, level-2 details 4 to 15
// (horizontal, vertical, diagonal, each 2 x 2), level-1 details 16 to 63 (each 4 x 4).
inline constexpr std::size_t kMeanIndex = 0;
inline constexpr std::size_t kLevel2First = 4;
inline constexpr std::size_t kLevel2BandSize = 4;
inline constexpr std::size_t kLevel1First = 16;
inline constexpr std::size_t kLevel1BandSize = 16;
inline constexpr std::size_t kLevel1Horizontal = 16;
inline constexpr std::size_t kLevel1Vertical = 32;
inline constexpr std::size_t kLevel1Diagonal = 48;

// The coded mean of a block is an unsigned byte; 128 is the flat block's mean, which a
// difference frame reconstructs as "no change".
inline constexpr int kMaxMean = 255;
inline constexpr int kFlatMean = 128;

enum class Component { Luma, Chroma };

}  // namespace ostrel::codec
