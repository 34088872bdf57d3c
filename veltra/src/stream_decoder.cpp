// UnDoStream: entropy decoding of one frame into coefficient blocks.
//
// The bulk of a frame is parsed with BulkBitReader, the last few macroblocks with the word
// reader BitReader, so the bytes read are exactly those of the word reader's fetch rule
// (see veltra_bit_reader.h). The parser avoids branches that depend on the data: group
// headers are taken apart with shifts and masks, a run of short codes is decoded with one
// look-up, and the decoded values are placed with a fixed loop over the sixteen positions.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "veltra.h"
#include "veltra_bit_reader.h"
#include "veltra_code_table.h"
#include "veltra_format.h"

namespace veltra {
namespace {

constexpr unsigned kGroupSize = 16;
constexpr unsigned kNibbleBits = 4;
constexpr unsigned kCodeBits = 16;  // longest code

// Low group header: three presence flags (which of the mask nibbles 11..8, 7..4, 3..0
// follow, first flag first), mask bits 14..12, the present nibbles, the 8-bit mean.
constexpr unsigned kLowFlags = 3;
constexpr unsigned kLowTopMaskBits = 3;
constexpr unsigned kLowTopMaskShift = 12;
constexpr unsigned kMeanBits = 8;
constexpr unsigned kDetailFlags = 4;

// Block positions of the coefficients of a group in coding order, which is the order of the
// mask bits from bit 15 down. The low group is stored in that order (position 0, the mean,
// has no mask bit); a detail band is coded as four 2 x 2 tiles, each tile row by row.
using GroupOrder = std::array<uint8_t, kGroupSize>;
constexpr GroupOrder kLowOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr GroupOrder kDetailOrder = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

// Where decoded values are staged: the sixteen positions of the group and one slot for the
// values of a run that lie past the group's last code.
constexpr uint8_t kPastGroup = kGroupSize;
using Staged = std::array<int16_t, kGroupSize + 1>;

// For one byte of a group mask (the high byte: coefficients 0..7 of the coding order, the low
// byte: 8..15), the block positions of its set bits in coding order, one per byte from the
// lowest, followed by kPastGroup.
using PositionLists = std::array<uint64_t, 256>;
constexpr PositionLists positionLists(const GroupOrder& order, unsigned firstCoefficient) {
  PositionLists lists{};
  for (unsigned byte = 0; byte < lists.size(); ++byte) {
    uint64_t list = 0;
    unsigned filled = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if ((byte >> (7 - i)) & 1u) {
        list |= static_cast<uint64_t>(order[firstCoefficient + i]) << (8 * filled++);
      }
    }
    for (; filled < 8; ++filled) {
      list |= static_cast<uint64_t>(kPastGroup) << (8 * filled);
    }
    lists[byte] = list;
  }
  return lists;
}

struct GroupPositions {
  PositionLists high, low;
};
constexpr GroupPositions kLowPositions = {positionLists(kLowOrder, 0), positionLists(kLowOrder, 8)};
constexpr GroupPositions kDetailPositions = {positionLists(kDetailOrder, 0),
                                             positionLists(kDetailOrder, 8)};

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
    }
    return table;
  }();

  // `head`: the next 32 bits of the stream, the header on top.
  static const Layout& layout(uint32_t head) {
    return kLayouts[head >> (kReaderSureBits - LeadBits)];
  }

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
};

// Low group: three presence flags (mask nibbles 11..8, 7..4, 3..0), mask bits 14..12, the
// nibbles, the 8-bit mean. Detail group: the coded flag, then four presence flags (nibbles
// 15..12 to 3..0) and the nibbles.
using LowHeader = GroupHeader<kLowFlags, kLowFlags, kLowTopMaskBits, kMeanBits>;
using DetailHeader = GroupHeader<1 + kDetailFlags, kDetailFlags, 0, 0>;

enum class Mode { EveryMacroblock = 0, CodedFlags = 1 };

// Parses group records from one reader. Reader is BitReader or BulkBitReader; the parser
// calls refill() before every header and between code runs, so no stretch between two
// refills spans more than a header (26 bits) and a run look-up (10 bits), or a refill and
// one long code (16 bits).
template <typename Reader>
class RecordParser {
  // Room for the positions of a run that starts at the last code of a group.
  static constexpr std::size_t kWhereSize = kGroupSize + 8;
  static constexpr uint64_t kPastEight = 0x0101010101010101u * kPastGroup;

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
    bits_.refill();
    const uint32_t head = bits_.peek(kReaderSureBits);
    const auto& layout = LowHeader::layout(head);
    const uint32_t top =
        (head >> (kReaderSureBits - kLowFlags - kLowTopMaskBits)) & ((1u << kLowTopMaskBits) - 1u);
    const uint32_t mask = (top << kLowTopMaskShift) | LowHeader::mask(layout, head);
    const auto mean = static_cast<int16_t>((head >> (kReaderSureBits - layout.bits)) & 0xFFu);
    bits_.skipBits(layout.bits);
    readGroupCodes(block, mask, kLowPositions);
    block[0] = mean;
  }

  // Detail group: 16 coefficients from index `first` (16, 32 or 48).
  [[gnu::always_inline]] void readDetailGroup(int16_t* block, std::size_t first) {
    bits_.refill();
    const uint32_t head = bits_.peek(kReaderSureBits);
    if ((head >> (kReaderSureBits - 1)) == 0) {
      // Not coded: frequent enough in small frames that taking the short way pays for the
      // mispredictions it costs in large ones.
      bits_.skipBits(1);
      std::fill_n(block + first, kGroupSize, int16_t{0});
      return;
    }
    const auto& layout = DetailHeader::layout(head);
    const uint32_t mask = DetailHeader::mask(layout, head);
    bits_.skipBits(layout.bits);
    readGroupCodes(block + first, mask, kDetailPositions);
  }

  [[gnu::always_inline]] void readLumaRecord(int16_t* block) {
    readLowGroup(block);
    readDetailGroup(block, kLevel1Horizontal);
    readDetailGroup(block, kLevel1Vertical);
    readDetailGroup(block, kLevel1Diagonal);
  }

  [[gnu::always_inline]] void readChromaRecord(int16_t* block) {
    readLowGroup(block);
    readDetailGroup(block, kLevel1Vertical);
  }

 private:
  // Decodes the codes of the set bits of `mask` and writes the sixteen coefficients of the
  // group to out[0..15]: the values at their positions, 0 elsewhere.
  [[gnu::always_inline]] void readGroupCodes(int16_t* out, uint32_t mask,
                                             const GroupPositions& positions) {
    const unsigned high = mask >> 8;
    const unsigned low = mask & 0xFF;
    if (high == 0 && low == 0) {
      std::fill_n(out, kGroupSize, int16_t{0});
      return;
    }
    // The positions of codes 0 .. count - 1, then kPastGroup up to the end of `where`.
    std::array<uint8_t, kWhereSize> where;
    std::memcpy(where.data() + 8, &kPastEight, 8);
    std::memcpy(where.data() + kGroupSize, &kPastEight, 8);
    std::memcpy(where.data(), &positions.high[high], 8);
    std::memcpy(where.data() + kBitsSet[high], &positions.low[low], 8);
    Staged staged{};
    readCodes(kBitsSet[high] + kBitsSet[low], staged, where);
    std::memcpy(out, staged.data(), kGroupSize * sizeof(int16_t));
  }

  // Decodes `count` codes; code i goes to staged[where[i]]. The values of a run's codes
  // past the last one land in the slot kPastGroup; the zero values the run table gives past
  // its last code land on positions of later codes, which their own run writes afterwards.
  [[gnu::always_inline]] void readCodes(unsigned count, Staged& staged,
                                        const std::array<uint8_t, kWhereSize>& where) {
    const uint8_t* next = where.data();  // position of the next code
    const uint8_t* const end = next + count;
    for (;;) {
      const uint64_t run = runs_.entry(bits_.peek(CodeRunTable::kIndexBits));
      const unsigned inRun = CodeRunTable::count(run);
      if (inRun == 0) {
        // The next code is longer than the run table's index.
        bits_.refill();
        const uint16_t code = codes_.entry(static_cast<uint16_t>(bits_.peek(kCodeBits)));
        staged[*next++] = CodeTable::value(code);
        bits_.skipBits(CodeTable::length(code));
      } else {
        for (unsigned k = 0; k < CodeRunTable::kMaxCodes; ++k) {
          staged[next[k]] = CodeRunTable::value(run, k);
        }
        const auto left = static_cast<unsigned>(end - next);
        bits_.skipBits(CodeRunTable::length(run, std::min(left, CodeRunTable::kMaxCodes)));
        next += std::min(inRun, left);
      }
      if (next == end) {
        return;
      }
      bits_.refill();
    }
  }

  Reader bits_;
  const CodeTable& codes_;
  const CodeRunTable& runs_;
};

// The call's arguments, and the macroblock loop over either reader.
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
    RecordParser<Reader> parser(bits);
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
    std::fill_n(block, kBlockCoefficients, int16_t{0});
    block[0] = kFlatMean;
  }

  int16_t* y_;
  int16_t* u_;
  int16_t* v_;
  bool colour_, keepChroma_, flags_;
  std::array<int16_t, kBlockCoefficients> discarded_{};
};

}  // namespace
}  // namespace veltra

extern "C" VELTRA_API int VELTRA_CALL UnDoStream(const uint8_t* stream, int16_t* yBlocks,
                                                 int16_t* uBlocks, int16_t* vBlocks, int colour,
                                                 int storeChroma, unsigned width, unsigned height,
                                                 int mode) {
  using namespace veltra;
  if (!validPictureSize(width, height)) {
    return VELTRA_BAD_SIZE;
  }
  if (mode != static_cast<int>(Mode::EveryMacroblock) &&
      mode != static_cast<int>(Mode::CodedFlags)) {
    BitReader start(stream);  // the reader takes the first word whatever follows
    return VELTRA_OK;
  }
  FrameDecoder frame(yBlocks, uBlocks, vBlocks, colour != 0, storeChroma == 1,
                     mode == static_cast<int>(Mode::CodedFlags));
  const std::size_t macroblocks =
      static_cast<std::size_t>(width / kMacroblockSide) * (height / kMacroblockSide);
  // The last macroblocks, which together take at least kBulkLeadBits, go to the word reader.
  const unsigned minimumBits = frame.minimumMacroblockBits();
  const std::size_t tail = (BulkBitReader::kBulkLeadBits + minimumBits - 1) / minimumBits;
  std::size_t position = 0;
  if (macroblocks > tail) {
    BulkBitReader bulk(stream);
    frame.decode(bulk, 0, macroblocks - tail);
    position = bulk.position(stream);
  }
  BitReader exact(stream, position);
  frame.decode(exact, macroblocks > tail ? macroblocks - tail : 0, macroblocks);
  return VELTRA_OK;
}
