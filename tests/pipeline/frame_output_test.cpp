// Frame output: output file names, the time stamp, the overlay on pixels (place, upright,
// clipping), and producePicture over the real decoder with frames from the encoder.
#include "pipeline/frame_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "codec/colour.h"
#include "codec/encoder.h"
#include "media/dib_image.h"
#include "support/project_data.h"

namespace ostrel {
namespace {

using testing::kMaskPath;

// Byte m-k of an intra trailer.
void setAt(PictureHeader& h, size_t k, uint8_t value) {
  // k counts back from the end of the trailer, so k = 22 writes bytes[kIntraTrailerLength - 22].
  h.bytes[kIntraTrailerLength - k] = value;
}

// Sizes are stored as size / 8 - 1 in one byte: 704 becomes 87 and 288 becomes 35. Sizes must
// therefore be multiples of 8, from 8 to 2048.
PictureHeader makeHeader(uint8_t colourMode, uint32_t width, uint32_t height,
                         uint8_t audioRateCode = 2) {
  PictureHeader h;
  setAt(h, 22, colourMode);
  setAt(h, 21, static_cast<uint8_t>(width / 8 - 1));
  setAt(h, 20, static_cast<uint8_t>(height / 8 - 1));
  setAt(h, 11, audioRateCode);
  return h;
}

// --- Names ------------------------------------------------------------------------------------

TEST(OutputNamingTest, NamesFromTheResultPath) {
  struct Step {
    uint8_t colourMode;
    uint32_t width, height;
    std::string expected;
  };
  struct Case {
    std::string resultPath;
    std::vector<Step> steps;
  };
  // The cases show how names are built. The path is cut at its first lower-case ".avi", even
  // inside a folder name, and everything after that point is dropped. An upper-case ".AVI" or no
  // extension keeps the whole path. A later call replaces the earlier suffix and counts N up by
  // one.
  const Case kCases[] = {
      {"c:\\video", {{0, 704, 288, "c:\\video_BW_704x288_N1.avi"}}},
      {"c:\\VIDEO.AVI", {{0, 704, 288, "c:\\VIDEO.AVI_BW_704x288_N1.avi"}}},
      {"c:\\a.avi\\b.avi", {{0, 704, 288, "c:\\a_BW_704x288_N1.avi"}}},
      {"/home/u/x.avi.d/clip.avi", {{2, 352, 296, "/home/u/x_C_352x296_N1.avi"}}},
      {"d:\\out\\clip.avi",
       {{0, 704, 288, "d:\\out\\clip_BW_704x288_N1.avi"},
        {2, 704, 296, "d:\\out\\clip_C_704x296_N2.avi"},
        {2, 704, 296, "d:\\out\\clip_C_704x296_N3.avi"},
        {0, 176, 144, "d:\\out\\clip_BW_176x144_N4.avi"}}},
      // Colour modes other than 0 name the file as colour.
      {"out/v.avi", {{1, 64, 64, "out/v_C_64x64_N1.avi"}}},
  };
  for (const Case& c : kCases) {
    std::string path = c.resultPath;
    OutputSettings settings;
    for (const Step& s : c.steps) {
      nameNextOutputFile(path, settings, makeHeader(s.colourMode, s.width, s.height));
      EXPECT_EQ(path, s.expected) << c.resultPath;
    }
    // fileNumber counts one for every file named.
    EXPECT_EQ(settings.fileNumber, c.steps.size());
  }
}

// In colour mode 2, 8 rows fewer are coded than declared (296 gives 288), and the picture shows
// that coded height. Mode 0 codes the declared height.
TEST(OutputNamingTest, CodedAndPictureHeights) {
  OutputSettings s;
  s.takeFrom(makeHeader(2, 704, 296));
  EXPECT_EQ(s.codedHeight(), 288u);
  EXPECT_EQ(s.pictureHeight(), 288u);
  s.takeFrom(makeHeader(0, 704, 296));
  EXPECT_EQ(s.codedHeight(), 296u);
  // With 8 declared rows, 8 - 8 leaves none to code, so the picture height falls back to the
  // declared 8.
  s.takeFrom(makeHeader(2, 64, 8));  // height code 0: nothing to decode
  EXPECT_EQ(s.codedHeight(), 0u);
  EXPECT_EQ(s.pictureHeight(), 8u);
}

// --- Stamp ------------------------------------------------------------------------------------

TEST(StampTimeTest, AdvanceRollsOverOncePerTwentyFivePictures) {
  struct Case {
    uint8_t h, m, s;
    int pictures;
    uint8_t eh, em, es, eFraction;
  };
  // Twenty-five advances make one second, and the carry runs through minutes and hours. 23:59:59
  // wraps to 0:00:00, and the date bytes stay as they were. With 24 advances only the fraction
  // moves, to 24. 0:00:59 plus 50 advances gives 0:01:01.
  const Case kCases[] = {
      {23, 59, 59, 25, 0, 0, 0, 0}, {23, 59, 59, 24, 23, 59, 59, 24}, {10, 59, 59, 25, 11, 0, 0, 0},
      {0, 0, 59, 50, 0, 1, 1, 0},   {5, 6, 7, 26, 5, 6, 8, 1},
  };
  for (const Case& c : kCases) {
    StampTime t;
    t.hours = c.h;
    t.minutes = c.m;
    t.seconds = c.s;
    t.extra = {31, 12, 99};
    for (int i = 0; i < c.pictures; ++i) {
      t.advance();
    }
    EXPECT_EQ(t.hours, c.eh);
    EXPECT_EQ(t.minutes, c.em);
    EXPECT_EQ(t.seconds, c.es);
    EXPECT_EQ(t.fraction, c.eFraction);
    EXPECT_EQ(t.extra, (std::array<uint8_t, 3>{31, 12, 99}));
  }
}

TEST(StampTimeTest, RestartTakesTheTrailerAndClearsTheCounter) {
  PictureHeader h;
  // From the values read back: m-17 holds seconds, m-16 minutes, m-15 hours, and m-14 to m-12 the
  // three date bytes. Each field gets 100 added, so every value read back is above any real time
  // field and is still taken unchanged.
  const uint8_t fields[] = {17, 16, 15, 14, 13, 12};  // m-17 .. m-12
  for (size_t i = 0; i < 6; ++i) {
    setAt(h, 17 - i, static_cast<uint8_t>(fields[i] + 100));
  }
  StampTime t;
  t.fraction = 9;
  t.restart(h);
  EXPECT_EQ(t.seconds, 117);
  EXPECT_EQ(t.minutes, 116);
  EXPECT_EQ(t.hours, 115);
  EXPECT_EQ(t.extra, (std::array<uint8_t, 3>{114, 113, 112}));
  EXPECT_EQ(t.fraction, 0);
}

// Glyph codes: a negative code is a space, 10 is ':', 11 is ';', and 0 to 9 are digits.
std::string stampText(const StampTime& t) {
  size_t count = 0;
  const auto glyphs = stampCharacters(t, count);
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += glyphs[i] < 0     ? ' '
            : glyphs[i] == 10 ? ':'
            : glyphs[i] == 11 ? ';'
                              : char('0' + glyphs[i]);
  }
  return text;
}

// Values below 10 get a leading zero. A three-digit value takes three characters, and the text
// grows from 19 to 21 characters, with two spaces before the date instead of three.
TEST(StampTimeTest, CharactersWithTwoAndThreeDigitValues) {
  StampTime t;
  t.hours = 7;
  t.minutes = 0;
  t.seconds = 59;
  t.extra = {1, 12, 9};
  EXPECT_EQ(stampText(t), "07:00:59   01;12;09");
  t.hours = 123;  // three characters, shifting the rest of the time
  t.extra = {200, 5, 255};
  EXPECT_EQ(stampText(t), "123:00:59  200;05;255");
}

// --- Overlay on pixels ------------------------------------------------------------------------

StampGlyphs loadGlyphs() {
  // On failure the EXPECTs report it and an empty StampGlyphs is returned, so the caller still
  // runs.
  DibImage mask;
  EXPECT_EQ(mask.load(kMaskPath), kImageOk);
  const auto glyphs = StampGlyphs::fromMask(mask);
  EXPECT_TRUE(glyphs.has_value());
  return glyphs.value_or(StampGlyphs{});
}

TEST(OverlayTest, MaskOfAnotherShapeIsRefused) {
  // Each shape changes one of width 8, height 96 and 1 bit per pixel; the real mask file is
  // accepted below.
  for (const auto& shape : {std::tuple{8, 96, 4}, std::tuple{16, 96, 1}, std::tuple{8, 88, 1}}) {
    BmpPicture p;
    p.width = std::get<0>(shape);
    p.height = std::get<1>(shape);
    p.bitsPerPixel = std::get<2>(shape);
    p.rowSize = static_cast<uint32_t>(
        dibRowSize(static_cast<uint64_t>(p.width), static_cast<uint64_t>(p.bitsPerPixel)));
    // The palette and zeroed pixels are sized for the shape, so only the shape can cause refusal.
    p.palette.resize(size_t{1} << p.bitsPerPixel);
    p.pixels.assign(size_t{p.rowSize} * static_cast<size_t>(p.height), 0);
    DibImage mask;
    mask.adopt(std::move(p));
    FrameOutput output;
    EXPECT_FALSE(output.setMask(mask));
  }
  DibImage mask;
  ASSERT_EQ(mask.load(kMaskPath), kImageOk);
  FrameOutput output;
  EXPECT_TRUE(output.setMask(mask));
}

// The stamp box darkens grey by 100, to 50, which screen tells apart from untouched 150 and white
// 255.
constexpr uint8_t kGrey = 150;

// The displayed picture (top line first) of a region: '#' white, '-' darkened grey, 'g'
// untouched grey, '?' anything else.
std::vector<std::string> screen(const Bitmap24& b, size_t top, size_t rows, size_t left,
                                size_t columns) {
  // displayRow reads rows top line first, so the picture appears as shown even though the bitmap
  // is stored bottom-up.
  std::vector<std::string> lines;
  for (size_t y = top; y < top + rows; ++y) {
    std::string line;
    for (size_t x = left; x < left + columns; ++x) {
      const uint8_t* p = b.displayRow(y) + x * 3;
      const bool same = p[0] == p[1] && p[1] == p[2];
      line += !same                 ? '?'
              : p[0] == 255         ? '#'
              : p[0] == kGrey - 100 ? '-'
              : p[0] == kGrey       ? 'g'
                                    : '?';
    }
    lines.push_back(line);
  }
  return lines;
}

Bitmap24 greyPicture(int32_t width, int32_t height) {
  Bitmap24 b = Bitmap24::bottomUp(width, height);
  std::fill(b.pixels.begin(), b.pixels.end(), kGrey);
  return b;
}

TEST(OverlayTest, StampSitsTopRightAndReadsUpright) {
  const StampGlyphs glyphs = loadGlyphs();
  Bitmap24 b = greyPicture(170, 30);
  StampTime t;
  t.hours = 17;
  drawStamp(b.pixels.data(), 170, 30, t, glyphs);
  // Box from column 170 - 150 = 20, display rows 1..9; the glyphs upright in rows 2..9.
  const std::vector<std::string> expected = {
      "ggggggggggggg",  // top line: untouched
      "g------------",  // box row without glyph pixels
      "g-#---####---",  // "1", "7" and ":" of 17:00:00
      "g##------#--#",  //
      "g-#------#--#",  //
      "g-#-----#----",  //
      "g-#----#----#",  //
      "g-#----#----#",  //
      "g###---#-----",  //
      "g------------",  // glyph row 0: blank
      "ggggggggggggg",  // below the box
  };
  // The region starts at column 19, so its first column is just left of the box and untouched.
  EXPECT_EQ(screen(b, 0, 11, 19, 13), expected);
  // The box is 100 pixels wide: column 119 darkened, column 120 untouched, on a row
  // without glyph pixels; nothing left of it or below it changes.
  EXPECT_EQ(screen(b, 1, 1, 118, 3), std::vector<std::string>{"--g"});
  // Rows 10 to 29 lie below the box and must stay grey across the full width.
  for (size_t y = 10; y < 30; ++y) {
    EXPECT_EQ(screen(b, y, 1, 0, 170)[0], std::string(170, 'g'));
  }
}

TEST(OverlayTest, NarrowAndLowPicturesShowTheClippedTopRightCorner) {
  const StampGlyphs glyphs = loadGlyphs();
  StampTime t;
  t.hours = 23;
  t.minutes = 45;
  t.seconds = 6;
  t.extra = {123, 4, 56};
  Bitmap24 large = greyPicture(300, 30);
  drawStamp(large.pixels.data(), 300, 30, t, glyphs);
  // 149 and 150 are narrower than the 150 columns the box sits from the right edge; 4 and 9 rows
  // cut into the box; 8 x 8 is smaller than everything.
  for (const auto& size : {std::pair{8, 8}, std::pair{64, 9}, std::pair{149, 40}, std::pair{160, 4},
                           std::pair{150, 10}}) {
    const auto [w, h] = size;
    Bitmap24 small = greyPicture(w, h);  // exactly the picture's bytes
    drawStamp(small.pixels.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), t, glyphs);
    // The small picture must show exactly the top-right w columns and its first rows of the 300 x
    // 30 stamp, so nothing is shifted or scaled when clipped.
    const size_t rows = static_cast<size_t>(std::min(h, 30));
    EXPECT_EQ(screen(small, 0, rows, 0, static_cast<size_t>(w)),
              screen(large, 0, rows, static_cast<size_t>(300 - w), static_cast<size_t>(w)))
        << w << " x " << h;
  }
}

// --- producePicture over the real decoder ------------------------------------------------------

const DecoderEntryPoints kLinkedDecoder{UnDoStream,
                                        UnDoWaveletFirstStage,
                                        UnDoWaveletSecondStage,
                                        UnDoWaveletLastStageY,
                                        UnDoWaveletLastStageCbCr,
                                        YmCrCb2RGB};

// Counts the host calls that producePicture makes, so the tests can check when they happen.
class RecordingHost final : public FrameOutputHost {
 public:
  void setWavSampleRate(uint32_t rate) override { sampleRate = rate; }
  void resetReaderCounts() override { ++resets; }
  void correctAudioSync() override { ++syncs; }
  uint32_t sampleRate = 0;
  int resets = 0;
  int syncs = 0;
};

// Fixed seeds make every run code the same pictures. The values stay within 64 to 191.
codec::Planes randomPlanes(unsigned w, unsigned h, bool colour, uint32_t seed) {
  codec::Planes p = codec::makePlanes(w, h, colour);
  std::mt19937 random(seed);
  for (auto* plane : {&p.y, &p.u, &p.v}) {
    for (uint8_t& b : *plane) {
      b = static_cast<uint8_t>(64 + random() % 128);
    }
  }
  return p;
}

// The reconstruction as the 24-bit picture the program shows, rows in plane order.
std::vector<uint8_t> expectedPicture(const codec::Planes& recon, unsigned w, unsigned h,
                                     bool colour) {
  // Colour pictures are converted to BGR by the codec. Black-and-white pictures copy Y into all
  // three bytes of each pixel.
  std::vector<uint8_t> out(size_t{w} * h * 3);
  if (colour) {
    EXPECT_TRUE(codec::pictureFromPlanes(recon, w, h, codec::PixelOrder::Bgr, out.data(), w * 3));
  } else {
    for (size_t j = 0; j < size_t{w} * h; ++j) {
      std::fill_n(out.begin() + static_cast<ptrdiff_t>(j * 3), 3, recon.y[j]);
    }
  }
  return out;
}

struct CodedPicture {
  std::vector<uint8_t> bytes;
  uint8_t type;
  std::vector<uint8_t> expected;
};

// Codes the pictures (the first intra, the rest as differences) of a W x H stream.
std::vector<CodedPicture> codeStream(unsigned w, unsigned h, bool colour, int count,
                                     PictureHeader& header) {
  codec::EncoderSettings settings;
  settings.width = w;
  settings.height = h;
  settings.colour = colour;
  settings.secondStageShift = 1;
  settings.lastStageShiftCode = 255;  // the decoder gets (255 + 2) kept to 8 bits = 1
  auto encoder = codec::Encoder::create(settings);
  EXPECT_TRUE(encoder.has_value());
  std::vector<CodedPicture> out;
  for (int i = 0; i < count; ++i) {
    const auto type = i == 0 ? codec::FrameType::Intra : codec::FrameType::Difference;
    const auto frame =
        encoder->encode(randomPlanes(w, h, colour, static_cast<uint32_t>(i + 1)), type);
    EXPECT_TRUE(frame.has_value());
    out.push_back({frame->bytes, static_cast<uint8_t>(type),
                   expectedPicture(encoder->reconstruction(), w, h, colour)});
    // Each frame's shifts go into the trailer, so when decoding starts it holds the values of the
    // last frame coded.
    setAt(header, 18, frame->secondStageShift);
    setAt(header, 19, frame->lastStageShiftCode);
  }
  return out;
}

TEST(ProducePictureTest, FirstDifferenceFrameOfANewFileBuildsOnThePreviousPlanes) {
  for (const bool colour : {false, true}) {
    const unsigned w = 64, h = 48;
    // Colour declares 8 more rows than are coded, so 56 declared rows decode to 48.
    PictureHeader header = makeHeader(colour ? 2 : 0, w, colour ? h + 8 : h, 1);
    const std::vector<CodedPicture> stream = codeStream(w, h, colour, 3, header);
    FrameOutput output;
    RecordingHost host;
    std::string path = "out/clip.avi";
    const uint8_t* storage = nullptr;
    for (size_t i = 0; i < stream.size(); ++i) {
      // The last field is true from the second frame on, marking the stream as started.
      const CutFrame frame{&header, stream[i].type, stream[i].bytes.data(), stream[i].bytes.size(),
                           i > 0};
      // Every picture begins a new output file of the same settings.
      const Bitmap24& b = output.producePicture({kLinkedDecoder, frame, true, false, path, host});
      ASSERT_EQ(b.width, int32_t(w));
      ASSERT_EQ(b.height, int32_t(h));  // bottom-up, the coded height
      ASSERT_EQ(b.stride, size_t{w} * 3);
      EXPECT_EQ(b.pixels, stream[i].expected) << "picture " << i << (colour ? " colour" : " b/w");
      if (storage != nullptr) {
        EXPECT_EQ(b.pixels.data(), storage);  // storage reused, not reallocated
      }
      storage = b.pixels.data();
    }
    // Three files begun, so N3; the colour name shows the declared 56 rows.
    EXPECT_EQ(path, colour ? "out/clip_C_64x56_N3.avi" : "out/clip_BW_64x48_N3.avi");
    // Audio rate code 1 gives 7500 Hz.
    EXPECT_EQ(host.sampleRate, 7500u);
    // Counts are reset once per picture, since each picture begins a file.
    EXPECT_EQ(host.resets, 3);
    EXPECT_EQ(host.syncs, 2);  // only once the stream has started
  }
}

// Colour mode 1 names the file as colour. Its height is not reduced, and the luma is shown in
// grey, the same as a black-and-white stream.
TEST(ProducePictureTest, OtherColourModesShowTheLumaInGrey) {
  const unsigned w = 32, h = 24;
  PictureHeader header = makeHeader(1, w, h);
  const std::vector<CodedPicture> stream = codeStream(w, h, false, 1, header);
  FrameOutput output;
  RecordingHost host;
  std::string path = "v.avi";
  const CutFrame frame{&header, 0, stream[0].bytes.data(), stream[0].bytes.size(), false};
  const Bitmap24& b = output.producePicture({kLinkedDecoder, frame, true, false, path, host});
  EXPECT_EQ(path, "v_C_32x24_N1.avi");
  EXPECT_EQ(b.height, int32_t(h));  // only colour mode 2 drops 8 rows
  EXPECT_EQ(b.pixels, stream[0].expected);
}

// 8 declared rows in mode 2 leave 0 to code, so the 0xFF bytes are never decoded. The bitmap is
// still allocated at 48 x 8 and all black.
TEST(ProducePictureTest, ColourPictureWithoutCodedRowsIsBlackAtItsDeclaredSize) {
  PictureHeader header = makeHeader(2, 48, 8);
  const std::vector<uint8_t> frame(64, 0xFF);
  FrameOutput output;
  RecordingHost host;
  std::string path = "v.avi";
  const CutFrame cut{&header, 0, frame.data(), frame.size(), true};
  const Bitmap24& b = output.producePicture({kLinkedDecoder, cut, true, false, path, host});
  EXPECT_EQ(b.width, 48);
  EXPECT_EQ(b.height, 8);
  EXPECT_TRUE(b.holdsPicture());
  EXPECT_TRUE(std::all_of(b.pixels.begin(), b.pixels.end(), [](uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace ostrel
