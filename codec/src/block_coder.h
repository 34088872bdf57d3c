// Quantising one coefficient block and writing it as a block record.
//
// A luma record is the low group (indices 0 to 15) and detail groups 1, 2 and 3 (indices
// 16, 32, 48); a chroma record is the low group and detail group 2 only. The writer is a
// template over its sink so that the same routine counts bits (BitCounter) and writes
// them (BitWriter).
#pragma once

#include <array>
#include <cstdint>

#include "codec/code_set.h"
#include "macroblock.h"

namespace ostrel::codec {

struct QuantiserSettings {
  unsigned secondStageShift = 0;  // effective shift of the level-2 bands
  unsigned lastStageShift = 0;    // effective shift of the level-1 bands
  int deadZone = 0;               // in coded steps, see quantiseDetail
};

// Quantises the real coefficients of one block (block layout, pixel units) into the
// values the stream carries: the mean rounded to 0..255, every detail through
// quantiseDetail with its band's shift (level 3 unscaled). Unused chroma indices are 0.
void quantiseBlock(const float* coefficients, Component component,
                   const QuantiserSettings& settings, int16_t* out);

// True when the block equals the flat block (mean 128, all details 0) on the indices that
// the component's record carries.
bool isFlatBlock(const int16_t* block, Component component);

template <class Sink>
void putCode(Sink& sink, int value) {
  const CodeWord word = codeWord(value);
  sink.put(word.bits, word.length);
}

// Low group: f (which of the three low mask nibbles follow), mask bits 14 to 12, the
// flagged nibbles, the mean as an unsigned byte, then the codes of coefficients 1 to 15.
template <class Sink>
void writeLowGroup(Sink& sink, const int16_t* block) {
  uint32_t mask = 0;
  for (unsigned k = 1; k < kGroupSize; ++k) {
    if (block[k] != 0) {
      mask |= 1u << (15 - k);
    }
  }
  const uint32_t nibbles[3] = {(mask >> 8) & 0xFu, (mask >> 4) & 0xFu, mask & 0xFu};
  const uint32_t f =
      (nibbles[0] != 0 ? 4u : 0u) | (nibbles[1] != 0 ? 2u : 0u) | (nibbles[2] != 0 ? 1u : 0u);
  sink.put(f, 3);
  sink.put(mask >> 12, 3);
  for (unsigned n = 0; n < 3; ++n) {
    if (nibbles[n] != 0) {
      sink.put(nibbles[n], 4);
    }
  }
  sink.put(static_cast<uint32_t>(block[kMeanIndex]), 8);
  for (unsigned k = 1; k < kGroupSize; ++k) {
    if (block[k] != 0) {
      putCode(sink, block[k]);
    }
  }
}

// Detail group at `first`: a present bit (0 when all 16 coefficients are zero), f (which
// of the four mask nibbles follow, most significant first), the nibbles, the codes.
template <class Sink>
void writeDetailGroup(Sink& sink, const int16_t* block, std::size_t first) {
  uint32_t mask = 0;
  for (unsigned i = 0; i < kGroupSize; ++i) {
    if (block[first + kDetailOrder[i]] != 0) {
      mask |= 1u << (15 - i);
    }
  }
  if (mask == 0) {
    sink.put(0, 1);
    return;
  }
  sink.put(1, 1);
  uint32_t f = 0;
  for (unsigned n = 0; n < 4; ++n) {
    if (((mask >> (12 - 4 * n)) & 0xFu) != 0) {
      f |= 8u >> n;
    }
  }
  sink.put(f, 4);
  for (unsigned n = 0; n < 4; ++n) {
    const uint32_t nibble = (mask >> (12 - 4 * n)) & 0xFu;
    if (nibble != 0) {
      sink.put(nibble, 4);
    }
  }
  for (unsigned i = 0; i < kGroupSize; ++i) {
    const int16_t value = block[first + kDetailOrder[i]];
    if (value != 0) {
      putCode(sink, value);
    }
  }
}

template <class Sink>
void writeRecord(Sink& sink, const int16_t* block, Component component) {
  writeLowGroup(sink, block);
  if (component == Component::Luma) {
    writeDetailGroup(sink, block, kLevel1Horizontal);
    writeDetailGroup(sink, block, kLevel1Vertical);
    writeDetailGroup(sink, block, kLevel1Diagonal);
  } else {
    writeDetailGroup(sink, block, kLevel1Vertical);
  }
}

}  // namespace ostrel::codec
