// CRC-8, the XOR checks, block classification and loading the stop images.
#include "pipeline/stop_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pipeline/recording_format.h"
#include "support/file_bytes.h"
#include "support/project_data.h"
#include "support/scratch_dir.h"

namespace ostrel {
namespace {

// Collects every text loadStopImages reports, in order, so each failure can be matched to its
// exact message.
class RecordedMessages final : public UserNotifier {
 public:
  void applicationMessage(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

TEST(Crc8, MatchesTheOneWireCheckValue) {
  const char* text = "123456789";
  // The nine ASCII digits are the usual CRC check input; the expected value is what the test name
  // refers to.
  EXPECT_EQ(crc8(reinterpret_cast<const uint8_t*>(text), std::strlen(text)), 0xA1);
  // kCheckByteOffset zero bytes give a CRC-8 of 0, so an all-zero block carries a valid check byte
  // of its own; AllZeroImagesAreValid below depends on this.
  const std::vector<uint8_t> zeros(kCheckByteOffset, 0);
  EXPECT_EQ(crc8(zeros.data(), zeros.size()), 0);
}

// The vector and the scalar copying forms against the plain check and memmove, on random
// bytes, with overlapping moves of every distance class.
TEST(XorCheck, CopyingFormsMatchThePlainCheckAndAMove) {
  std::mt19937 rng(7);
  // Sizes sit on and either side of 8, 16 and 64 bytes, so the wide loop bodies and their leftover
  // tails all run; 250000 gives long runs.
  for (size_t size : {0u, 1u, 7u, 8u, 9u, 16u, 30u, 63u, 64u, 65u, 510u, 4097u, 250000u}) {
    // The source lies distance bytes past the destination, so every distance below size overlaps
    // the two ranges; distance 0 copies the bytes onto themselves.
    for (size_t distance : {0u, 1u, 3u, 8u, 17u, 63u, 600u}) {
      // Whole vectors are compared later, so any write beyond the size copied bytes shows up as a
      // difference from moved.
      std::vector<uint8_t> bytes(size + distance + 16);
      for (auto& b : bytes) {
        b = static_cast<uint8_t>(rng());
      }
      std::vector<uint8_t> moved = bytes;
      std::memmove(moved.data(), bytes.data() + distance, size);
      // The check starts from kCheckXor rather than zero, so for size 0 the expected value is
      // kCheckXor alone.
      const uint8_t expected = xorCheck(bytes.data() + distance, size);
      uint8_t plain = kCheckXor;
      for (size_t n = 0; n < size; ++n) {
        plain ^= bytes[distance + n];
      }
      EXPECT_EQ(expected, plain);
      // Each copying form gets its own copy of the original bytes, since both change their buffer
      // in place.
      std::vector<uint8_t> scalarBytes = bytes;
      EXPECT_EQ(copyWithXorCheckScalar(scalarBytes.data(), scalarBytes.data() + distance, size),
                expected);
      EXPECT_EQ(scalarBytes, moved) << size << " " << distance;
      // Runs last on bytes itself, after expected and the scalar copy have read the unchanged
      // bytes.
      EXPECT_EQ(copyWithXorCheck(bytes.data(), bytes.data() + distance, size), expected);
      EXPECT_EQ(bytes, moved) << size << " " << distance;
    }
  }
}

// Vector and scalar end-marker search on random bytes rich in 0xFF runs, with markers
// planted at random places (and near misses: six 0xFF, a wrong type byte).
TEST(EndMarkerSearch, VectorAndScalarFindTheSameFirstMarker) {
  std::mt19937 rng(11);
  constexpr size_t kSize = 2048;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes(kSize + 64);
    for (auto& b : bytes) {
      // Three values in eight give the fill byte and one gives the intra type byte, so partial
      // runs and near-markers are common in the random data.
      const uint32_t r = rng() % 8;
      b = r < 3 ? kEndMarkerFill : r == 3 ? kIntraMarkerByte : static_cast<uint8_t>(rng());
    }
    // Plants zero to two markers; one in four then gets a 0x00 at a random spot inside it, which
    // usually breaks it.
    for (uint32_t plant = rng() % 3; plant > 0; --plant) {
      // at stays below kSize - kEndMarkerLength, so a planted marker lies wholly inside the first
      // kSize bytes.
      const size_t at = rng() % (kSize - kEndMarkerLength);
      std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + kEndMarkerFillCount),
                kEndMarkerFill);
      bytes[at + kEndMarkerFillCount] = (rng() % 2) ? kInterMarkerByte : kIntraMarkerByte;
      if (rng() % 4 == 0) {
        bytes[at + rng() % kEndMarkerLength] = 0x00;  // near miss
      }
    }
    const size_t first = rng() % 600;
    // end is at most kSize - kEndMarkerLength - 1, so a marker starting at any i below end can be
    // read in full; end equal to first is an empty range.
    const size_t end = first + rng() % (kSize - first - kEndMarkerLength);
    const size_t scalar = findEndMarkerScalar(bytes.data(), first, end);
    ASSERT_EQ(findEndMarker(bytes.data(), first, end), scalar) << "round " << round;
    // The plain definition: the first start in range with the whole marker.
    size_t expected = end;
    for (size_t i = first; i < end && expected == end; ++i) {
      bool marker = bytes[i + kEndMarkerFillCount] == kIntraMarkerByte ||
                    bytes[i + kEndMarkerFillCount] == kInterMarkerByte;
      for (size_t k = 0; k < kEndMarkerFillCount; ++k) {
        marker = marker && bytes[i + k] == kEndMarkerFill;
      }
      if (marker) {
        expected = i;
      }
    }
    ASSERT_EQ(scalar, expected) << "round " << round;
  }
}

TEST(BlockKind, MarkerAndStopImagesDecideTheKind) {
  // Only the circular image is set; linear stays default, which the 0x00/0x00 case relies on.
  StopImages images;
  images.circular.bytes[0] = 0x77;
  images.circular.bytes[kCheckByteOffset] = 0x12;
  struct Case {
    uint8_t first, last;
    BlockKind kind;
  };
  // Blocks differ only in their first and check bytes (the rest are 0x5C), so matching an image on
  // those two bytes is enough; a section-marker first byte gives SectionMark here even with an
  // arbitrary check byte.
  const Case cases[] = {
      {0x77, 0x12, BlockKind::SectionMark},  // like the circular image
      {0x77, 0x13, BlockKind::UnknownBlock},
      {0x00, 0x00, BlockKind::SectionMark},  // like the (unloaded) linear image
      {0x00, 0x01, BlockKind::AudioBlock},   // zero block
      {kSectionMarker, 0x01, BlockKind::SectionMark},
      {kVideoMarker, 0x00, BlockKind::VideoBlock},
      {kAudioMarker, 0x00, BlockKind::AudioBlock},
      {0x02, 0x00, BlockKind::UnknownBlock},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block(kBlockSize, 0x5C);
    block[0] = c.first;
    block[kCheckByteOffset] = c.last;
    EXPECT_EQ(classifyBlock(block.data(), images), c.kind) << int(c.first) << " " << int(c.last);
  }
}

// Writes stop-image files into a scratch folder; image() builds a block that starts with the
// section marker and has its CRC-8 at kCheckByteOffset, with the low bit flipped when rightCrc is
// false.
class StopImageFiles : public ::testing::Test {
 protected:
  void write(const char* name, const std::vector<uint8_t>& bytes) {
    testing::writeAll(scratch_.path() / name, bytes);
  }
  static std::vector<uint8_t> image(uint8_t fill, bool rightCrc) {
    std::vector<uint8_t> b(kBlockSize, fill);
    b[0] = kSectionMarker;
    b[kCheckByteOffset] =
        static_cast<uint8_t>(crc8(b.data(), kCheckByteOffset) ^ (rightCrc ? 0 : 1));
    return b;
  }
  // The folder is passed with a trailing slash and appears that way in the first expected message.
  std::string start() const { return scratch_.path().string() + "/"; }
  testing::ScratchDir scratch_;
};

TEST_F(StopImageFiles, LoadFailuresShowTheirExactMessages) {
  RecordedMessages messages;
  StopImages images;

  // Circular file missing: the start folder follows the text.
  EXPECT_FALSE(loadStopImages(start(), images, messages));
  // Circular file damaged.
  write(kCircularStopFile, image(0x11, false));
  EXPECT_FALSE(loadStopImages(start(), images, messages));
  // Linear file missing: its name follows the text.
  write(kCircularStopFile, image(0x11, true));
  // The circular file is now valid, so loading goes on to the linear file, which is still absent.
  EXPECT_FALSE(loadStopImages(start(), images, messages));
  // Linear file damaged.
  write(kLinearStopFile, image(0x22, false));
  EXPECT_FALSE(loadStopImages(start(), images, messages));
  // A short file is read as far as it goes; zeros after it fail the check here.
  write(kLinearStopFile, std::vector<uint8_t>(100, 0x22));
  EXPECT_FALSE(loadStopImages(start(), images, messages));
  // Five failures give five messages; only the two missing-file cases add text after the prefix:
  // the folder for the circular file, and the bare name for the linear one.
  EXPECT_EQ(messages.texts, (std::vector<std::string>{
                                "Error open system file " + start(), "Error open system file ",
                                "Error open system file SecStopLin.bin", "Error open system file ",
                                "Error open system file "}));

  write(kLinearStopFile, image(0x22, true));
  messages.texts.clear();
  // A different message text is passed; on success nothing is reported, whatever the text.
  EXPECT_TRUE(loadStopImages(start(), images, messages, "Fichier système "));
  EXPECT_TRUE(messages.texts.empty());
  // The fill byte at offset 5 shows which file went into which image.
  EXPECT_EQ(images.linear.bytes[5], 0x22);
  EXPECT_EQ(images.circular.bytes[5], 0x11);
}

TEST_F(StopImageFiles, AllZeroImagesAreValid) {
  // Passes because zeros check to zero, so the loader does not require the section-marker byte.
  write(kCircularStopFile, std::vector<uint8_t>(kBlockSize, 0));
  write(kLinearStopFile, std::vector<uint8_t>(kBlockSize, 0));
  RecordedMessages messages;
  StopImages images;
  EXPECT_TRUE(loadStopImages(start(), images, messages));
}

TEST(StopImageData, ShippedImagesAreValidSectionMarks) {
  RecordedMessages messages;
  StopImages images;
  ASSERT_TRUE(loadStopImages(testing::kDataFolder, images, messages));
  for (const StopImage* image : {&images.circular, &images.linear}) {
    EXPECT_EQ(image->bytes[0], kSectionMarker);
    // Classified against default images rather than the loaded ones.
    EXPECT_EQ(classifyBlock(image->bytes.data(), StopImages{}), BlockKind::SectionMark);
  }
  // The two images differ at least in their check byte, so a block can match one image and not the
  // other.
  EXPECT_NE(images.circular.bytes[kCheckByteOffset], images.linear.bytes[kCheckByteOffset]);
}

}  // namespace
}  // namespace ostrel
