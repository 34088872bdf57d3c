// The group-record parser of UnDoStream, written once and compiled twice: for the baseline
// instruction set (stream_decoder.cpp) and for processors with AVX2 (stream_decoder_avx2.cpp).
// The two differ only in how a group's decoded values reach their block positions (the
// Placement type). Everything here lies in an unnamed namespace, so each file gets its own
// copy compiled with its own instruction set and no copy can stand in for the other.
//
// The bulk of a frame is parsed with BulkBitReader, the last few macroblocks with the word
// reader BitReader, so the bytes read are exactly those of the word reader's fetch rule
// (see veltra_bit_reader.h). The parser avoids branches that depend on the data: group
// headers are taken apart with shifts and masks, and a run of short codes is decoded with one
// look-up.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "veltra_bit_reader.h"
#include "veltra_code_table.h"
#include "veltra_format.h"
#include "veltra_kernels.h"

namespace veltra {
namespace {

constexpr unsigned kNibbleBits = 4;
constexpr unsigned kNibbleMask = (1u << kNibbleBits) - 1;
constexpr unsigned kCodeBits = 16;  // longest code

// Low group header: three presence flags (which of the mask nibbles 11..8, 7..4, 3..0
// follow, first flag first), mask bits 14..12, the present nibbles, the 8-bit mean.
constexpr unsigned kLowFlags = 3;
constexpr unsigned kLowTopMaskBits = 3;
constexpr unsigned kLowTopMaskShift = 12;
constexpr unsigned kMeanBits = 8;
constexpr unsigned kDetailFlags = 4;

// The block positions of the set bits of one mask byte (the high byte: coefficients 0..7 of the
// coding order, the low byte: 8..15), in coding order: what the placements' tables are made of.
struct CodedPositions {
  std::array<uint8_t, 8> at;
  unsigned count;
};
constexpr CodedPositions codedPositions(unsigned byte, const GroupOrder& order,
                                        unsigned firstCoefficient) {
  CodedPositions coded{};
  for (unsigned i = 0; i < 8; ++i) {
    if ((byte >> (7 - i)) & 1u) {
      coded.at[coded.count++] = order[firstCoefficient + i];
    }
  }
  return coded;
}

// A 64-bit entry for every value of the high and of the low mask byte of one group kind, made
// by entry(coded positions, first coefficient of the byte: 0 or 8).
using MaskByteTable = std::array<uint64_t, 256>;
struct MaskByteTables {
  MaskByteTable high, low;
};
template <typename Entry>
constexpr MaskByteTables maskByteTables(const GroupOrder& order, Entry entry) {
  constexpr unsigned kLowByteFirst = 8;
  MaskByteTables tables{};
  for (unsigned byte = 0; byte < tables.high.size(); ++byte) {
    tables.high[byte] = entry(codedPositions(byte, order, 0), 0);
    tables.low[byte] = entry(codedPositions(byte, order, kLowByteFirst), kLowByteFirst);
  }
  return tables;
}

// Set bits of every byte value (population count without relying on the instruction).
constexpr std::array<uint8_t, 256> kBitsSet = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned i = 0; i < t.size(); ++i) {
    for (unsigned b = 0; b < 8; ++b) {
      t[i] = static_cast<uint8_t>(t[i] + ((i >> b) & 1u));
    }
  }
  return t;
}();

// Two mask nibbles from the byte of header nibbles that feeds them, for each value of their
// two presence flags (first flag in bit 1): both present take the byte as it is; one takes
// the byte's first nibble to its own place; none gives 0. Indexed by flags * 256 + byte.
constexpr std::array<uint8_t, 4 * 256> kNibblePairs = [] {
  std::array<uint8_t, 4 * 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    table[0 * 256 + byte] = 0;
    table[1 * 256 + byte] = static_cast<uint8_t>(byte >> kNibbleBits);
    table[2 * 256 + byte] = static_cast<uint8_t>(byte & 0xF0u);
    table[3 * 256 + byte] = static_cast<uint8_t>(byte);
  }
  return table;
}();

// A group header: `LeadBits` leading bits (the presence flags, and for a detail group the
// coded flag before them), `TopBits` bits between them and the nibbles, one nibble for each
// set presence flag (first flag first), and `TailBits` after the nibbles. The nibble of flag f
// (counted from the lowest) lands on mask bits 4f + 3 .. 4f. One look-up by the leading bits
// gives the header's length.
template <unsigned LeadBits, unsigned Flags, unsigned TopBits, unsigned TailBits>
struct GroupHeader {
  static_assert(Flags == 3 || Flags == 4);
  static constexpr unsigned kNibblesAt = LeadBits + TopBits;  // from the header's start
  struct Layout {
    uint8_t bits;       // length of the header
    uint8_t lowPairAt;  // header nibble bits before the nibbles of flags 1 and 0
    // The header's mask bits (those between the flags and the nibbles, and the present
    // nibbles) where they lie in `head` shifted past the leading bits: at most sixteen, from
    // the top. The group's code count is their population count, known without assembling
    // the mask.
    uint32_t maskBits;
  };
  // A detail group whose coded flag (the leading bit above the flags) is 0 is that one bit.
  static constexpr bool kCodedFlag = LeadBits > Flags;

  static constexpr std::array<Layout, 1u << LeadBits> kLayouts = [] {
    std::array<Layout, 1u << LeadBits> table{};
    for (unsigned lead = 0; lead < table.size(); ++lead) {
      Layout& e = table[lead];
      if (kCodedFlag && (lead >> Flags) == 0) {
        e.bits = 1;
        continue;
      }
      const unsigned high = ((lead >> 3) & 1u) * (Flags == 4) + ((lead >> 2) & 1u);
      const unsigned low = ((lead >> 1) & 1u) + (lead & 1u);
      e.lowPairAt = static_cast<uint8_t>(kNibbleBits * high);
      e.bits = static_cast<uint8_t>(LeadBits + TopBits + kNibbleBits * (high + low) + TailBits);
      const unsigned fieldBits = TopBits + kNibbleBits * (high + low);
      e.maskBits = static_cast<uint32_t>(~(~uint64_t{0} >> fieldBits) >> 32);
    }
    return table;
  }();

  // `lead`: the header's leading bits.
  static const Layout& layout(uint32_t lead) { return kLayouts[lead]; }

  // The mask nibbles 15..0 (a three-flag header has no flag 3: its nibbles start at flag 2).
  static uint32_t mask(const Layout& e, uint32_t head) {
    const uint32_t flags = (head >> (kReaderSureBits - LeadBits)) & ((1u << Flags) - 1u);
    // The sixteen bits from the header's nibbles on, the first nibble in bits 15..12.
    const uint32_t field = (head << kNibblesAt) >> (kReaderSureBits - 16);
    const uint32_t highPair = kNibblePairs[(flags >> 2) * 256 + (field >> 8)];
    const uint32_t lowPair =
        kNibblePairs[(flags & 3u) * 256 + ((field << e.lowPairAt) >> 8 & 0xFFu)];
    return (highPair << 8) | lowPair;
  }

  // The number of set bits of the group's mask (for a low header including the top bits).
  static unsigned codeCount(const Layout& e, uint32_t head) {
    static_assert(TopBits + Flags * kNibbleBits <= 16);
    const uint32_t bits = (head << LeadBits) & e.maskBits;
#ifdef __POPCNT__
    return static_cast<unsigned>(std::popcount(bits));
#else
    return kBitsSet[bits >> 24] + kBitsSet[(bits >> 16) & 0xFFu];
#endif
  }
};

// Low group: three presence flags (mask nibbles 11..8, 7..4, 3..0), mask bits 14..12, the
// nibbles, the 8-bit mean. Detail group: the coded flag, then four presence flags (nibbles
// 15..12 to 3..0) and the nibbles.
using LowHeader = GroupHeader<kLowFlags, kLowFlags, kLowTopMaskBits, kMeanBits>;
using DetailHeader = GroupHeader<1 + kDetailFlags, kDetailFlags, 0, 0>;

// Which kind of group a placement works for.
enum class GroupKind { Low, Detail };

// Parses group records from one reader. Reader is BitReader or BulkBitReader; the parser
// calls refill() before every header but that of a detail group taking the short way, after a
// header without codes, in every step of codes and for an empty chroma record, so no stretch
// between two refills spans more than a header (26 bits) or one step (a run of up to 10 bits,
// or one code of up to 16). The look-ups of a header and of a step take their index from the
// bits the window holds before that refill, so the refill runs while the look-up is under way
// instead of before it.
//
// Placement collects the values of one group and writes the group's sixteen coefficients:
//   Placement(mask, codes, GroupTag<Kind>)  the group's mask (not 0) and its set bits;
//   left()                           codes of the group not yet decoded;
//   putRun(run, taken)               the first `taken` codes of a CodeRunTable entry (its value
//                                    bytes past them may be written anywhere the later codes
//                                    overwrite, never into the block);
//   putOne(value)                    one code;
//   finish(out)                      out[0..15]: the values at their positions, 0 elsewhere.
template <GroupKind Kind>
struct GroupTag {};

template <typename Reader, typename Placement>
class RecordParser {
 public:
  // Works on its own copy of the reader, which the compiler can keep in registers.
  explicit RecordParser(const Reader& bits)
      : bits_(bits), codes_(codeTable()), runs_(codeRunTable()) {}

  const Reader& reader() const { return bits_; }

  [[gnu::always_inline]] bool readFlag() {
    bits_.refill();
    return bits_.readBits(1) != 0;
  }

  // Low group: indices 0..15. `block` may be scratch space when the group is discarded.
  [[gnu::always_inline]] void readLowGroup(int16_t* block) {
    // The flags and top mask bits are in the window before the refill (kBitsAtGroup), so the
    // header's look-up does not wait for it.
    const uint32_t lead = bits_.peek(kLowFlags + kLowTopMaskBits);
    bits_.refill();
    const uint32_t head = bits_.peek(kReaderSureBits);
    if (lead == 0) {
      // No presence flag and no top mask bit: the mean alone.
      constexpr unsigned kMeanOnly = kLowFlags + kLowTopMaskBits + kMeanBits;
      const auto mean = static_cast<int16_t>(head >> (kReaderSureBits - kMeanOnly));
      bits_.skipBits(kMeanOnly);
      zeroGroup(block);
      block[0] = mean;
      return;
    }
    const auto& layout = LowHeader::layout(lead >> kLowTopMaskBits);
    const uint32_t top = lead & ((1u << kLowTopMaskBits) - 1u);
    const uint32_t mask = (top << kLowTopMaskShift) | LowHeader::mask(layout, head);
    const auto mean = static_cast<int16_t>((head >> (kReaderSureBits - layout.bits)) & 0xFFu);
    bits_.skipBits(layout.bits);
    readGroupCodes<GroupKind::Low>(block, mask, LowHeader::codeCount(layout, head));
    block[0] = mean;
  }

  // Detail group: 16 coefficients from index `first` (16, 32 or 48).
  [[gnu::always_inline]] void readDetailGroup(int16_t* block, std::size_t first) {
    // Not coded (the 0 bit alone), or coded without a presence flag (five bits): all zeros.
    // Frequent enough in small frames that taking the short way, without a refill, pays for
    // the mispredictions it costs in large ones. The window holds the five bits (kBitsAtGroup),
    // and they also index the header's look-up, so that the look-up does not wait for the
    // refill.
    const uint32_t lead = bits_.peek(1 + kDetailFlags);
    if (lead <= kCodedWithoutFlags) {
      bits_.skipBits(1 + kDetailFlags * (lead >> kDetailFlags));
      zeroGroup(block + first);
      return;
    }
    bits_.refill();
    const uint32_t head = bits_.peek(kReaderSureBits);
    const auto& layout = DetailHeader::layout(lead);
    const uint32_t mask = DetailHeader::mask(layout, head);
    bits_.skipBits(layout.bits);
    readGroupCodes<GroupKind::Detail>(block + first, mask, DetailHeader::codeCount(layout, head));
  }

  [[gnu::always_inline]] void readLumaRecord(int16_t* block) {
    readLowGroup(block);
    readDetailGroup(block, kLevel1Horizontal);
    readDetailGroup(block, kLevel1Vertical);
    readDetailGroup(block, kLevel1Diagonal);
  }

  [[gnu::always_inline]] void readChromaRecord(int16_t* block) {
    // Most chroma records of a picture are empty: the mean alone, and a vertical group that is
    // not coded. Their 15 bits are in the window before the refill (kBitsAtGroup), and one
    // check of them takes the record in a single step instead of two short ways one after the
    // other.
    const uint32_t head = bits_.peek(kEmptyChromaBits);
    if ((head & kEmptyChromaFixedBits) == 0) {
      bits_.refill();
      bits_.skipBits(kEmptyChromaBits);
      zeroGroup(block);
      block[0] = static_cast<int16_t>(head >> 1);
      zeroGroup(block + kLevel1Vertical);
      return;
    }
    readLowGroup(block);
    readDetailGroup(block, kLevel1Vertical);
  }

 private:
  // Bits left in the bulk reader's window after a group that does not take the short way: a
  // refill leaves 56, and only one step of codes (or a header without codes, or the mean
  // alone, or an empty chroma record) follows it. (The word reader always holds 32 or more.)
  static constexpr unsigned kLongestHeader =
      kLowFlags + kLowTopMaskBits + kLowFlags * kNibbleBits + kMeanBits;
  static constexpr unsigned kBitsAfterGroup = BulkBitReader::kRefillBits - kCodeBits;
  // An empty chroma record: no presence flag, no top mask bit, the mean, a 0 coded flag.
  static constexpr unsigned kEmptyChromaBits = kLowFlags + kLowTopMaskBits + kMeanBits + 1;
  static constexpr uint32_t kEmptyChromaFixedBits =
      ((1u << (kLowFlags + kLowTopMaskBits)) - 1u) << (kMeanBits + 1) | 1u;
  static_assert(kEmptyChromaBits <= kCodeBits);
  // Bits in the window when a group starts, before its refill: up to three detail groups on
  // the short way may follow a group that ended with kBitsAfterGroup. They hold the leading
  // bits of either header.
  static constexpr unsigned kBitsAtGroup = kBitsAfterGroup - 3 * (1 + kDetailFlags);
  static_assert(kBitsAtGroup >= kLowFlags + kLowTopMaskBits && kBitsAtGroup >= 1 + kDetailFlags &&
                kBitsAtGroup >= kEmptyChromaBits);
  // A step of codes takes its look-up before its refill: the window holds the longest code
  // after a header and after a step.
  static_assert(BulkBitReader::kRefillBits - kLongestHeader >= kCodeBits &&
                kBitsAfterGroup >= kCodeBits);
  // The leading five bits of a detail group that is coded but has no presence flag set.
  static constexpr uint32_t kCodedWithoutFlags = 1u << kDetailFlags;

  [[gnu::always_inline]] static void zeroGroup(int16_t* out) {
    std::memset(out, 0, kGroupSize * sizeof(int16_t));
  }

  // Decodes the `codes` codes of the set bits of `mask` and writes the sixteen coefficients of
  // the group to out[0..15].
  template <GroupKind Kind>
  [[gnu::always_inline]] void readGroupCodes(int16_t* out, uint32_t mask, unsigned codes) {
    if (codes == 0) {
      // A header with no code leaves the window as full as a step does.
      bits_.refill();
      zeroGroup(out);
      return;
    }
    Placement values(mask, codes, GroupTag<Kind>{});
    // Each step looks its codes up in the bits already in the window and refills while the
    // look-up is under way, so the refill does not lengthen the chain from one code to the next.
    for (;;) {
      const uint64_t run = runs_.entry(bits_.peek(CodeRunTable::kIndexBits));
      const unsigned inRun = CodeRunTable::count(run);
      if (inRun == 0) {
        // The next code is longer than the run table's index.
        const uint16_t code = codes_.entry(static_cast<uint16_t>(bits_.peek(kCodeBits)));
        bits_.refill();
        values.putOne(CodeTable::value(code));
        bits_.skipBits(CodeTable::length(code));
      } else {
        // A run may reach into the next group's bits: take only this group's codes.
        const unsigned left = values.left();
        const unsigned taken = inRun < left ? inRun : left;
        bits_.refill();
        // The run's lengths stop growing at its last code, so the bits of its first `taken`
        // codes are those of its first min(left, kMaxCodes), which does not wait for the count.
        const unsigned wanted = left < CodeRunTable::kMaxCodes ? left : CodeRunTable::kMaxCodes;
        bits_.skipBits(CodeRunTable::length(run, wanted));
        values.putRun(run, taken);
      }
      if (values.left() == 0) {
        break;
      }
    }
    values.finish(out);
  }

  Reader bits_;
  const CodeTable& codes_;
  const CodeRunTable& runs_;
};

// The call's arguments, and the macroblock loop over either reader.
template <typename Placement>
class FrameDecoder {
 public:
  FrameDecoder(int16_t* y, int16_t* u, int16_t* v, bool colour, bool keepChroma, bool flags)
      : y_(y), u_(u), v_(v), colour_(colour), keepChroma_(keepChroma), flags_(flags) {}

  // Fewest bits any macroblock takes: its flag, or an empty luma record (low header 14,
  // three detail flags) and two empty chroma records (14 + 1 each).
  unsigned minimumMacroblockBits() const {
    constexpr unsigned kEmptyLow = kLowFlags + kLowTopMaskBits + kMeanBits;
    return flags_ ? 1u : (kEmptyLow + 3) + (colour_ ? 2 * (kEmptyLow + 1) : 0u);
  }

  template <typename Reader>
  void decode(Reader& bits, std::size_t first, std::size_t last) {
    RecordParser<Reader, Placement> parser(bits);
    decodeWith(parser, first, last);
    bits = parser.reader();
  }

 private:
  template <typename Parser>
  void decodeWith(Parser& parser, std::size_t first, std::size_t last) {
    for (std::size_t m = first; m < last; ++m) {
      const std::size_t offset = m * kBlockCoefficients;
      if (flags_ && !parser.readFlag()) {
        setFlat(y_ + offset);
        if (colour_) {
          setFlat(u_ + offset);
          setFlat(v_ + offset);
        }
        continue;
      }
      parser.readLumaRecord(y_ + offset);
      if (colour_) {
        parser.readChromaRecord(keepChroma_ ? u_ + offset : discarded_.data());
        parser.readChromaRecord(keepChroma_ ? v_ + offset : discarded_.data());
      }
    }
  }

  static void setFlat(int16_t* block) {
    static constexpr std::array<int16_t, kBlockCoefficients> kFlat = {kFlatMean};
    std::memcpy(block, kFlat.data(), sizeof kFlat);
  }

  int16_t* y_;
  int16_t* u_;
  int16_t* v_;
  bool colour_, keepChroma_, flags_;
  std::array<int16_t, kBlockCoefficients> discarded_{};
};

// Decodes `macroblocks` macroblock records: all but the last few with the bulk reader, which
// together take at least kBulkLeadBits, then the rest with the word reader from the same bit.
template <typename Placement>
void decodeFrame(const FrameArguments& a) {
  FrameDecoder<Placement> frame(a.y, a.u, a.v, a.colour, a.keepChroma, a.flags);
  const unsigned minimumBits = frame.minimumMacroblockBits();
  const std::size_t tail = (BulkBitReader::kBulkLeadBits + minimumBits - 1) / minimumBits;
  std::size_t position = 0;
  if (a.macroblocks > tail) {
    BulkBitReader bulk(a.stream);
    frame.decode(bulk, 0, a.macroblocks - tail);
    position = bulk.position(a.stream);
  }
  BitReader exact(a.stream, position);
  frame.decode(exact, a.macroblocks > tail ? a.macroblocks - tail : 0, a.macroblocks);
}

}  // namespace
}  // namespace veltra
