/*
 * Tests DibImage loading BMP files that buildBmp writes into a scratch directory, and decodeBmp
 * directly on bytes in memory. For DibImage the checks cover the kept bit count and a palette with
 * the reserved byte cleared. They also cover rows stored bottom-up with a negative pitch whichever
 * way the file runs, alpha detection in 32-bit files, and other bit-field layouts widened to 32
 * bits. After a failed load the image must be empty. The decoder tests cut valid files at every
 * length and corrupt single header fields; each damaged file must be refused and leave no pixels.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "media/bmp_decoder.h"
#include "media/dib_image.h"
#include "support/scratch_dir.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::BmpSpec;
using testing::buildBmp;

// 1 bit per pixel, 8 x 96: row r of the file (bottom-up) holds byte r in its first pixel byte.
BmpSpec maskShaped() {
  BmpSpec s;
  s.width = 8;
  s.height = 96;
  s.bits = 1;
  // Written little-endian, 0x7F000000 is blue, green and red 0 with reserved 0x7F, and 0x7FFFFFFF
  // is all 0xFF with reserved 0x7F.
  s.palette = {0x7F000000, 0x7FFFFFFF};  // reserved bytes set: the image must store 0
  for (int r = 0; r < 96; ++r) {
    // Eight 1-bit pixels fill one byte; the three 0xEE bytes pad the row to 4 and let the test see
    // that padding is not copied.
    s.rows.push_back({static_cast<uint8_t>(r), 0xEE, 0xEE, 0xEE});
  }
  return s;
}

// 24 bits, 3 x 2: pixel (x, fileRow) = (x + 10 * fileRow, 1, 2) as blue, green, red.
BmpSpec smallTrueColour(int32_t height = 2) {
  // A negative height gives a top-down file holding the same two rows.
  BmpSpec s;
  s.width = 3;
  s.height = height;
  s.bits = 24;
  for (int r = 0; r < 2; ++r) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 3; ++x) {
      row.push_back(static_cast<uint8_t>(x + 10 * r));  // blue
      row.push_back(1);                                 // green
      row.push_back(2);                                 // red
    }
    // Three pixels of three bytes make 9, padded to 12.
    row.resize(12, 0);
    s.rows.push_back(row);
  }
  return s;
}

class DibImageTest : public ::testing::Test {
 protected:
  // Returns the path string for load; writing an existing name again overwrites the earlier file.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  testing::ScratchDir scratch_;  // declared first: removed after everything using it
  // Members are initialised in declaration order, so scratch_ must come before dir_ or this
  // reference would bind to an object not yet constructed.
  const fs::path& dir_ = scratch_.path();
};

// For these images the pitch is negative, so row r lies below topRow in memory; e.g. pitch -4 and
// r 10 give topRow - 40.
const uint8_t* rowFromTop(const DibImage& image, int r) {
  return image.topRow() + static_cast<ptrdiff_t>(r) * image.pitch();
}

TEST_F(DibImageTest, OneBitMaskShapeKeepsBitsPaletteAndBottomUpRows) {
  DibImage image;
  ASSERT_EQ(image.load(write("mask.bmp", buildBmp(maskShaped()))), kImageOk);
  EXPECT_EQ(image.width(), 8);
  EXPECT_EQ(image.height(), 96);
  EXPECT_EQ(image.bitsPerPixel(), 1);
  // One pixel byte rounds up to a 4-byte row; the sign shows rows run bottom-up in memory.
  EXPECT_EQ(image.pitch(), -4);
  EXPECT_FALSE(image.hasAlpha());
  // The top row is the file's last row, i.e. the last 4-byte row in memory.
  EXPECT_EQ(rowFromTop(image, 0)[0], 95);
  EXPECT_EQ(rowFromTop(image, 95)[0], 0);
  // Row 10 from the top is file row 95 - 10 = 85, which holds byte 85.
  EXPECT_EQ(rowFromTop(image, 10)[0], 85);
  EXPECT_EQ(rowFromTop(image, 95) - rowFromTop(image, 0), 95 * -4);
  // Only the pixel bytes of a row are copied; the padding is the image's own.
  EXPECT_EQ(rowFromTop(image, 0)[1], 0);
  ASSERT_EQ(image.palette().size(), 2u);
  EXPECT_EQ(image.palette()[0], (PaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(image.palette()[1], (PaletteEntry{0xFF, 0xFF, 0xFF, 0}));
}

// Both heights must yield the same bottom-up layout with pitch -12, i.e. 9 pixel bytes rounded up
// to 12.
TEST_F(DibImageTest, TrueColourKeepsItsBitCountAndTopDownFilesLoadBottomUp) {
  for (int32_t height : {2, -2}) {
    SCOPED_TRACE(height);
    DibImage image;
    ASSERT_EQ(image.load(write("rgb.bmp", buildBmp(smallTrueColour(height)))), kImageOk);
    EXPECT_EQ(image.bitsPerPixel(), 24);
    EXPECT_EQ(image.pitch(), -12);
    EXPECT_TRUE(image.palette().empty());
    // File row 1 is the top line of a bottom-up file and the bottom line of a top-down one.
    const uint8_t* top = rowFromTop(image, 0);
    const uint8_t* bottom = rowFromTop(image, 1);
    // The height 2 file is bottom-up, so its top line is file row 1 with blue 10 + x; in the
    // height -2 file the top line is file row 0 with blue x.
    const uint8_t topBlue = height > 0 ? 10 : 0;
    EXPECT_EQ(top[0], topBlue);
    // Byte 6 is the blue of pixel 2, so topBlue + 2.
    EXPECT_EQ(top[6], topBlue + 2);
    // Byte 3 is the blue of pixel 1 on the other row, whose base is 10 - topBlue; e.g. for height
    // 2 that is 0 + 1 = 1.
    EXPECT_EQ(bottom[3], (10 - topBlue) + 1);
    EXPECT_EQ(bottom[5], 2);
  }
}

// Only the headers that carry a set alpha mask report hasAlpha; in every case the 32-bit pixel
// bytes are copied unchanged, including the 0x80 in the first pixel's fourth byte.
TEST_F(DibImageTest, ThirtyTwoBitAlphaIsKeptAndFlagged) {
  struct Case {
    const char* name;
    uint32_t infoSize;
    uint32_t compression;
    uint32_t alphaMask;
    bool masksAfterHeader;
    bool hasAlpha;
  };
  // The third case makes buildBmp write four masks (16 bytes) after the 40-byte header because
  // compression is 6.
  const Case cases[] = {
      {"V5 bit fields with alpha", 124, 3, 0xFF000000, false, true},
      {"V4 plain with alpha mask", 108, 0, 0xFF000000, false, true},
      {"alpha bit fields after a 40-byte header", 40, 6, 0xFF000000, true, true},
      {"plain 40-byte header", 40, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s;
    s.width = 2;
    s.height = 1;
    s.bits = 32;
    s.infoSize = c.infoSize;
    s.compression = c.compression;
    s.red = 0x00FF0000;
    s.green = 0x0000FF00;
    s.blue = 0x000000FF;
    s.alpha = c.alphaMask;
    s.writeMasksAfterHeader = c.masksAfterHeader;
    // Two pixels of four bytes make 8 bytes, already a multiple of 4, so the row needs no padding.
    s.rows = {{1, 2, 3, 0x80, 4, 5, 6, 0xFF}};
    DibImage image;
    ASSERT_EQ(image.load(write("argb.bmp", buildBmp(s))), kImageOk);
    EXPECT_EQ(image.bitsPerPixel(), 32);
    EXPECT_EQ(image.hasAlpha(), c.hasAlpha);
    EXPECT_EQ(image.topRow()[3], 0x80);
    EXPECT_EQ(image.topRow()[4], 4);
  }
}

// A 16-bit 5-6-5 image must be widened to 32-bit blue, green, red plus a zero fourth byte.
TEST_F(DibImageTest, OtherBitFieldLayoutsBecomeThirtyTwoBitsWithoutAlpha) {
  BmpSpec s;
  s.width = 2;
  s.height = 1;
  s.bits = 16;
  s.compression = 3;
  s.writeMasksAfterHeader = true;
  s.red = 0xF800;  // 5-6-5
  s.green = 0x07E0;
  s.blue = 0x001F;
  // Read little-endian, the pixels are 0xF800 (all red bits) and 0x001F (all blue bits).
  s.rows = {{0x00, 0xF8, 0x1F, 0x00}};  // pure red, pure blue
  DibImage image;
  ASSERT_EQ(image.load(write("565.bmp", buildBmp(s))), kImageOk);
  EXPECT_EQ(image.bitsPerPixel(), 32);
  EXPECT_FALSE(image.hasAlpha());
  const std::vector<uint8_t> pixels(image.topRow(), image.topRow() + 8);
  // Full 5-bit channels come out as 255, so red is 0, 0, 255, 0 and blue is 255, 0, 0, 0.
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 0, 255, 0, 255, 0, 0, 0}));
}

// Loading the true-colour file, then the mask twice, must leave only the mask's fields, so a
// reload fully replaces the earlier picture.
TEST_F(DibImageTest, ReloadReleasesTheOldPictureAndAFailedLoadLeavesItEmpty) {
  DibImage image;
  ASSERT_EQ(image.load(write("rgb.bmp", buildBmp(smallTrueColour()))), kImageOk);
  const std::string mask = write("mask.bmp", buildBmp(maskShaped()));
  ASSERT_EQ(image.load(mask), kImageOk);
  ASSERT_EQ(image.load(mask), kImageOk);
  EXPECT_EQ(image.bitsPerPixel(), 1);
  EXPECT_EQ(image.width(), 8);
  EXPECT_EQ(image.palette().size(), 2u);

  // A missing file must clear everything: no pixels, null top row, zero width and bit count, empty
  // palette.
  EXPECT_EQ(image.load((dir_ / "mask-missing.bmp").string()), kImageFailed);
  EXPECT_TRUE(image.empty());
  EXPECT_EQ(image.topRow(), nullptr);
  EXPECT_EQ(image.width(), 0);
  EXPECT_EQ(image.bitsPerPixel(), 0);
  EXPECT_TRUE(image.palette().empty());
}

// Every read stays inside the buffer: each case is decoded from a heap copy of exactly its
// own length, so the sanitizer build catches any read past the end.
ImageStatus decodeExact(const std::vector<uint8_t>& bytes) {
  const std::vector<uint8_t> exact(bytes.begin(), bytes.end());
  BmpPicture picture;
  const ImageStatus status = decodeBmp(exact, picture);
  // A refused decode must also leave the output picture with no pixels.
  if (status != kImageOk) {
    EXPECT_TRUE(picture.pixels.empty());
  }
  return status;
}

// Each prefix, from 0 bytes up to one short of the file, must be refused, for both a 1-bit
// paletted and a 24-bit file; the full file is first shown to decode, so each failure comes from
// the cut.
TEST(BmpDecoderTest, TruncatedFilesAreRefusedAtEveryLength) {
  for (const auto& file : {buildBmp(maskShaped()), buildBmp(smallTrueColour())}) {
    ASSERT_EQ(decodeExact(file), kImageOk);
    for (size_t length = 0; length < file.size(); ++length) {
      SCOPED_TRACE(length);
      EXPECT_EQ(decodeExact(std::vector<uint8_t>(file.begin(), file.begin() + length)),
                kImageFailed);
    }
  }
}

// Each case overwrites one field of an otherwise valid file at buildBmp's offsets: 0 signature, 10
// pixel offset, 14 info size, 18 width, 22 height, 26 planes, 28 bits, 30 compression, 46 palette
// count.
TEST(BmpDecoderTest, LyingHeadersAreRefused) {
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;
    int width;  // bytes written: 2 or 4
  };
  const Case cases[] = {
      {"signature", 0, 'X', 2},
      {"pixel offset beyond the file", 10, 0x7FFFFFF0, 4},
      {"pixel offset inside the headers", 10, 20, 4},
      {"unknown info header size", 14, 200, 4},
      {"info header longer than the file", 14, 124, 4},
      {"zero width", 18, 0, 4},
      {"negative width", 18, 0xFFFFFFF8, 4},
      {"huge width", 18, 0x40000000, 4},
      {"zero height", 22, 0, 4},
      {"most negative height", 22, 0x80000000, 4},
      {"huge height", 22, 0x00100000, 4},
      {"two planes", 26, 2, 2},
      {"two bits per pixel", 28, 2, 2},
      {"run-length compressed", 30, 2, 4},
      {"more palette entries than the bit count allows", 46, 1000, 4},
      {"palette beyond the file", 46, 0, 4},  // 0 means 2^bits: 256 entries for 8 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s = maskShaped();
    // At 8 bits with 8-byte rows the file is 14 + 40 + 8 + 96 * 8 = 830 bytes, while 256 palette
    // entries from offset 54 would end at 1078.
    if (std::string(c.name) == "palette beyond the file") {
      s.bits = 8;
      s.rows.assign(96, std::vector<uint8_t>(8, 0));
    }
    std::vector<uint8_t> file = buildBmp(s);
    // The field width decides between a 2-byte and a 4-byte little-endian write.
    if (c.width == 2) {
      testing::putU16(file, c.offset, c.value);
    } else {
      testing::putU32(file, c.offset, c.value);
    }
    EXPECT_EQ(decodeExact(file), kImageFailed);
  }
}

}  // namespace
}  // namespace ostrel
