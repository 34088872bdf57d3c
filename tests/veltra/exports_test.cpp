// The exports as a whole: size checks, services, resampling and the shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "veltra.h"
#include "veltra_test_support.h"

namespace {

using veltra_test::GuardedBuffer;

// Exercises the exported C interface as a whole. Every export must refuse a bad picture size with
// VELTRA_BAD_SIZE while leaving its buffers unwritten and its null inputs unread. The error texts
// and the version string are fixed. GetIcon keeps low bytes of the first coefficients of each
// macroblock. Aproximate_to_680_512 turns 256 grey source rows into 512 rows of four-byte pixels,
// bottom up, with averaged rows between them. The built shared library must export the entry
// points by their plain names and keep the C++ names hidden.
TEST(Exports, BadPictureSizeReturnsOneAndTouchesNothing) {
  struct Size {
    unsigned width, height;
  };
  // These are zero sides, sides that are not multiples of 8 and the largest unsigned width; every
  // pair must be refused by all seven calls.
  const Size sizes[] = {{0, 8}, {8, 0},  {0, 0},  {12, 8},
                        {8, 4}, {7, 16}, {16, 9}, {0xFFFFFFFFu, 8}};
  constexpr std::size_t kBytes = 1 << 16;
  constexpr uint8_t kFill = 0xC3;
  std::vector<uint8_t> a(kBytes, kFill), b(kBytes, kFill), c(kBytes, kFill), d(kBytes, kFill);
  auto blocks = [](std::vector<uint8_t>& v) { return reinterpret_cast<int16_t*>(v.data()); };
  for (const Size& s : sizes) {
    const unsigned w = s.width, h = s.height;
    // Inputs that must not be read are null.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"UnDoStream",
         [&] { return UnDoStream(nullptr, blocks(a), blocks(b), blocks(c), 1, 1, w, h, 0); }},
        {"UnDoWaveletFirstStage",
         [&] { return UnDoWaveletFirstStage(blocks(a), blocks(b), blocks(c), 1, w, h); }},
        {"UnDoWaveletSecondStage",
         [&] { return UnDoWaveletSecondStage(blocks(a), blocks(b), blocks(c), 1, w, h, 1); }},
        {"UnDoWaveletLastStageY",
         [&] { return UnDoWaveletLastStageY(nullptr, a.data(), w, h, 1, 1); }},
        {"UnDoWaveletLastStageCbCr",
         [&] {
           return UnDoWaveletLastStageCbCr(nullptr, nullptr, a.data(), b.data(), w, h, 1, 1);
         }},
        {"YmCrCb2RGB", [&] { return YmCrCb2RGB(nullptr, nullptr, nullptr, d.data(), w, h); }},
        {"GetIcon", [&] { return GetIcon(nullptr, d.data(), w, h, 1); }},
    };
    for (const auto& [name, call] : calls) {
      EXPECT_EQ(call(), VELTRA_BAD_SIZE) << name << " " << w << "x" << h;
    }
    // All four buffers still hold only kFill, so no call wrote anything before refusing the size.
    for (const auto* v : {&a, &b, &c, &d}) {
      EXPECT_EQ(std::count(v->begin(), v->end(), kFill), static_cast<long>(kBytes))
          << w << "x" << h;
    }
  }
}

TEST(Exports, ErrorMessagesAndVersion) {
  EXPECT_STREQ(GetErrorMessage(0), "WX operation Ok");
  EXPECT_STREQ(GetErrorMessage(1), "Wx Error: Picture size values are not correct");
  EXPECT_STREQ(GetErrorMessage(2), "Wx Error: Not enough memory for operation");
  EXPECT_STREQ(GetErrorMessage(3), "Wx Error: Unknown thumbnail kind");
  EXPECT_STREQ(GetErrorMessage(-1), "Wx Error: Unknown error code");
  EXPECT_STREQ(GetErrorMessage(99), "Wx Error: Unknown error code");
  // The pointer from one call is read again after a later call, so each text has to stay valid
  // beyond the next call.
  const char* first = GetErrorMessage(1);
  GetErrorMessage(0);
  EXPECT_STREQ(first, "Wx Error: Picture size values are not correct") << "text must outlive calls";
  EXPECT_STREQ(GetLibraryVersion(), "1.0.2.1");
  EXPECT_STREQ(GetLibraryVersion(), "1.0.2.1");
}

TEST(Exports, IconTakesLowBytesOfTheLowBand) {
  // 16 x 16: four macroblocks; coefficient k of block n = n * 16 + k, block 3 with 0x1FF.
  std::vector<int16_t> blocks(4 * VELTRA_BLOCK_COEFFICIENTS, 0);
  for (int n = 0; n < 4; ++n) {
    for (int k = 0; k < 4; ++k) {
      blocks[static_cast<std::size_t>(n * 64 + k)] = static_cast<int16_t>(n * 16 + k);
    }
  }
  // Block 3 has coefficient 0 set to 0x1FF and coefficient 1 set to -1. Only the low byte of each
  // is kept, so both come out as 0xFF.
  blocks[3 * 64] = 0x1FF;
  blocks[3 * 64 + 1] = -1;
  GuardedBuffer one(4);
  EXPECT_EQ(GetIcon(blocks.data(), one.data(), 16, 16, 1), VELTRA_OK);
  // Kind 1 gives one byte per macroblock, taken from coefficient 0 of blocks 0 to 3: 0, 16, 32 and
  // the low byte of 0x1FF.
  EXPECT_EQ(std::vector<uint8_t>(one.data(), one.data() + 4),
            (std::vector<uint8_t>{0, 16, 32, 0xFF}));
  GuardedBuffer four(16);
  EXPECT_EQ(GetIcon(blocks.data(), four.data(), 16, 16, 2), VELTRA_OK);
  // Kind 2 gives a 2 x 2 tile per macroblock from coefficients 0..3, with macroblocks two to a
  // row. Row 0 is block 0's k0 and k1, then block 1's. Row 2 starts with block 2's 32 and 33,
  // followed by block 3's 0xFF, 0xFF.
  const std::vector<uint8_t> tiles = {0,  1,  16,   17,  //
                                      2,  3,  18,   19,  //
                                      32, 33, 0xFF, 0xFF, 34, 35, 50, 51};
  EXPECT_EQ(std::vector<uint8_t>(four.data(), four.data() + 16), tiles);
  std::vector<uint8_t> untouched(16, 0x77);
  // Kinds 0, 3, 5 and -1 are refused, and the output keeps its 0x77 bytes.
  for (int kind : {0, 3, 5, -1}) {
    EXPECT_EQ(GetIcon(blocks.data(), untouched.data(), 16, 16, kind), VELTRA_BAD_ICON_KIND);
  }
  EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0x77));
}

constexpr std::size_t kWidth = VELTRA_RESAMPLE_WIDTH;
constexpr std::size_t kSourceBytes = kWidth * VELTRA_RESAMPLE_SOURCE_ROWS;
constexpr std::size_t kOutputBytes = kWidth * 4 * VELTRA_RESAMPLE_OUTPUT_ROWS;

// Runs the resampling from a source given by grey(row, column) into guarded buffers, so a
// read beyond source row 255 or a write beyond output row 511 faults.
std::vector<uint8_t> resample(const std::function<uint8_t(std::size_t, std::size_t)>& grey) {
  GuardedBuffer source(kSourceBytes);
  for (std::size_t r = 0; r < VELTRA_RESAMPLE_SOURCE_ROWS; ++r) {
    for (std::size_t c = 0; c < kWidth; ++c) {
      source.data()[r * kWidth + c] = grey(r, c);
    }
  }
  GuardedBuffer output(kOutputBytes);
  // The output is prefilled with 0xEE, so any byte the call never writes shows up in the checks.
  std::memset(output.data(), 0xEE, kOutputBytes);
  EXPECT_EQ(Aproximate_to_680_512(source.data(), output.data()), VELTRA_OK);
  return {output.data(), output.data() + kOutputBytes};
}

uint8_t pixelGrey(const std::vector<uint8_t>& out, std::size_t memoryRow, std::size_t column) {
  const uint8_t* p = out.data() + (memoryRow * kWidth + column) * 4;
  // Every output pixel must be grey: the first three bytes equal and the fourth zero.
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[0], p[2]);
  EXPECT_EQ(p[3], 0) << "row " << memoryRow << " column " << column;
  return p[0];
}

TEST(Resampling, ConstantGreyStaysConstant) {
  const auto out = resample([](std::size_t, std::size_t) { return uint8_t{200}; });
  for (std::size_t i = 0; i < kOutputBytes; ++i) {
    // Each pixel's byte 3 must be 0 and the other bytes 200. No 0xEE byte may remain, so all 512
    // rows were written.
    ASSERT_EQ(out[i], i % 4 == 3 ? 0 : 200) << i;
  }
}

TEST(Resampling, AveragesDropTheLowBitOfEachHalf) {
  struct Case {
    uint8_t even, odd, average;
  };
  // Each half is shifted right before adding, so the low bits are lost. 0 and 255 give 0 + 127 =
  // 127, 3 and 5 give 1 + 2 = 3, 255 and 255 give 254, and 1 and 1 give 0.
  for (const Case& c : {Case{0, 255, 127}, Case{3, 5, 3}, Case{255, 255, 254}, Case{1, 1, 0}}) {
    const auto out = resample([&](std::size_t r, std::size_t) { return r % 2 ? c.odd : c.even; });
    // Memory row 510 lies between source rows 0 and 1, and memory row 2 lies between source rows
    // 254 and 255.
    EXPECT_EQ(pixelGrey(out, 510, 0), c.average);
    EXPECT_EQ(pixelGrey(out, 2, 679), c.average);
  }
}

TEST(Resampling, RowsLandBottomUpWithTheLastLineRepeated) {
  // Each source row holds its own number, so every output row shows where it came from.
  const auto out = resample([](std::size_t r, std::size_t) { return static_cast<uint8_t>(r); });
  for (std::size_t j = 0; j < VELTRA_RESAMPLE_SOURCE_ROWS; ++j) {
    const auto g = static_cast<uint8_t>(j);
    for (std::size_t column : {0u, 7u, 8u, 679u}) {
      // Source row j lands at memory row 511 - 2j: row 0 at 511, row 255 at 1. Columns 0, 7, 8 and
      // 679 cover both sides of column 8 and the last column.
      ASSERT_EQ(pixelGrey(out, 511 - 2 * j, column), g) << "source row " << j;
    }
    if (j + 1 < VELTRA_RESAMPLE_SOURCE_ROWS) {
      const auto next = static_cast<uint8_t>(j + 1);
      // The row just below holds the halves added: between rows 3 and 4 it is 1 + 2 = 3.
      ASSERT_EQ(pixelGrey(out, 510 - 2 * j, 5), (g >> 1) + (next >> 1)) << "between " << j;
    }
  }
  EXPECT_EQ(pixelGrey(out, 0, 0), 255) << "the bottom line repeats the last source row";
  EXPECT_EQ(pixelGrey(out, 1, 0), 255);
}

TEST(SharedLibrary, ExportsTheEntryPointsByName) {
  const std::string path = std::string(OSTREL_BIN_DIR) + "/libveltra.so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const char* name :
       {"UnDoStream", "UnDoWaveletFirstStage", "UnDoWaveletSecondStage", "UnDoWaveletLastStageY",
        "UnDoWaveletLastStageCbCr", "YmCrCb2RGB", "Aproximate_to_680_512", "GetErrorMessage",
        "GetLibraryVersion", "GetIcon"}) {
    EXPECT_NE(dlsym(handle, name), nullptr) << name;
  }
  // That string is the mangled name of veltra::codeTable(), and dlsym must not find it.
  EXPECT_EQ(dlsym(handle, "_ZN6veltra9codeTableEv"), nullptr) << "internal names must stay hidden";
  using VersionFn = const char* (*)();
  auto version = reinterpret_cast<VersionFn>(dlsym(handle, "GetLibraryVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version(), "1.0.2.1");
  auto firstStage = reinterpret_cast<VeltraFirstStageFn>(dlsym(handle, "UnDoWaveletFirstStage"));
  ASSERT_NE(firstStage, nullptr);
  std::vector<int16_t> block(64, 0);
  block[0] = 100;
  block[1] = 10;
  // One 8 x 8 block with colour 0 and null chroma; after the first stage, coefficient 0 holds 110,
  // from 100 and 10.
  EXPECT_EQ(firstStage(block.data(), nullptr, nullptr, 0, 8, 8), VELTRA_OK);
  EXPECT_EQ(block[0], 110);
  // An 8 x 12 picture is refused through the same pointer.
  EXPECT_EQ(firstStage(block.data(), nullptr, nullptr, 0, 8, 12), VELTRA_BAD_SIZE);
  dlclose(handle);
}

}  // namespace
