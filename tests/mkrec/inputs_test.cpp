// Picture and sound inputs of the recording maker, and its command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "mkrec/audio.h"
#include "mkrec/options.h"
#include "mkrec/scene.h"
#include "mkrec/y4m.h"

namespace ostrel::mkrec {
namespace {

// The process id in the name keeps concurrent test runs from sharing files.
std::filesystem::path tempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("mkrec_inputs_" + std::to_string(::getpid()) + "_" + name);
}

// Decoded colour of plane position (x, row), by the decoder's conversion.
std::array<int, 3> decodedRgb(const Picture& p, unsigned x, unsigned row) {
  // Chroma has one sample per two pixels of a row but a full row count, hence the indexing at x /
  // 2 on every row. Red is y + v, green is y - v - u/2 and blue is y + 2u, with u and v centred on
  // zero.
  const int y = p.y[row * p.width + x];
  const int u = p.u[row * (p.width / 2) + x / 2] - 128;
  const int v = p.v[row * (p.width / 2) + x / 2] - 128;
  return {y + v, y - v - (u >> 1), y + 2 * u};
}

// A 16 x 8 y4m picture: top half bright red, bottom half dark blue (BT.601 studio range).
void writeY4m(const std::filesystem::path& path, const std::string& tag, unsigned frames) {
  // Luma is 82 for the top half and 41 for the bottom. Cb/Cr are 90/240 on top and 240/110 below,
  // the studio-range red and blue values. Tags starting "420" halve the chroma height, and all
  // tags but "444" halve its width.
  constexpr unsigned w = 16, h = 8;
  const unsigned cw = tag == "444" ? w : w / 2;
  const unsigned ch = tag.rfind("420", 0) == 0 ? h / 2 : h;
  std::ofstream out(path, std::ios::binary);
  out << "YUV4MPEG2 W" << w << " H" << h << " F25:1 Ip A1:1 C" << tag << "\n";
  for (unsigned f = 0; f < frames; ++f) {
    out << "FRAME\n";
    for (unsigned y = 0; y < h; ++y) {
      for (unsigned x = 0; x < w; ++x)
        out.put(static_cast<char>(y < h / 2 ? 82 : 41));
    }
    for (int plane = 0; plane < 2; ++plane) {
      for (unsigned y = 0; y < ch; ++y) {
        // The top half of the chroma rows carries red and the bottom half blue, for each chroma
        // plane.
        const bool top = y < ch / 2;
        for (unsigned x = 0; x < cw; ++x) {
          const int cb = top ? 90 : 240;
          const int cr = top ? 240 : 110;
          out.put(static_cast<char>(plane == 0 ? cb : cr));
        }
      }
    }
  }
}

// For each chroma layout, two pictures are read into a 16 x 8 colour picture. A third read must
// fail at the end of the file.
TEST(Y4mReader, ReadsEveryChromaLayoutBottomLineFirst) {
  for (const std::string tag : {"420jpeg", "422", "444"}) {
    SCOPED_TRACE(tag);
    const auto path = tempPath("in.y4m");
    writeY4m(path, tag, 2);
    std::string error;
    auto reader = Y4mReader::open(path.string(), error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->width(), 16U);
    EXPECT_EQ(reader->height(), 8U);
    Picture p = makePicture(16, 8, true);
    for (int f = 0; f < 2; ++f) {
      ASSERT_TRUE(reader->read(p));
      // Plane row 0 is the bottom line: dark blue; the last row the top line: red.
      const auto bottom = decodedRgb(p, 3, 0);
      const auto top = decodedRgb(p, 3, 7);
      EXPECT_GT(top[0], 200);
      EXPECT_LT(top[2], 80);
      EXPECT_GT(bottom[2], 150);
      EXPECT_LT(bottom[0], 80);
    }
    EXPECT_FALSE(reader->read(p));
    std::filesystem::remove(path);
  }
}

// Cutting one byte from the end leaves the third picture short, so only two count. A picture of
// another size is refused on read.
TEST(Y4mReader, CountsPicturesWithoutMovingAndRefusesAPictureOfAnotherSize) {
  const auto path = tempPath("count.y4m");
  writeY4m(path, "420", 3);
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);  // last one short
  std::string error;
  auto reader = Y4mReader::open(path.string(), error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->countPictures(), 2U);
  Picture wrong = makePicture(8, 8, true);
  EXPECT_FALSE(reader->read(wrong));
  std::filesystem::remove(path);
}

// The headers tried are 10-bit chroma, interlaced content, a missing width and a file that is not
// y4m. Each must fail and set an error message.
TEST(Y4mReader, RefusesWhatItCannotRead) {
  const auto path = tempPath("bad.y4m");
  for (const std::string header :
       {"YUV4MPEG2 W16 H8 C420p10\n", "YUV4MPEG2 W16 H8 Ib\n", "YUV4MPEG2 H8\n", "RIFF\n"}) {
    std::ofstream(path, std::ios::binary) << header;
    std::string error;
    EXPECT_FALSE(Y4mReader::open(path.string(), error)) << header;
    EXPECT_FALSE(error.empty());
  }
  std::filesystem::remove(path);
}

// Builds a RIFF WAVE file with a 2-byte LIST chunk before "fmt ", which the parser has to skip.
// Format tag 1 marks integer PCM. Every channel of a frame gets the same value, little-endian in
// bits / 8 bytes, and 8-bit samples are shifted by +128 into unsigned form.
std::vector<uint8_t> wavBytes(unsigned rate, unsigned channels, unsigned bits,
                              const std::vector<int32_t>& frames) {
  std::vector<uint8_t> b;
  auto put = [&b](uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
      b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const uint32_t dataSize = static_cast<uint32_t>(frames.size() * channels * bits / 8);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size is 36 for the usual header and data chunk header, plus the data, plus 10 for the
  // LIST chunk's 8-byte header and 2-byte body.
  put(36 + dataSize + 10, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T'});
  put(2, 4);  // an unrelated chunk before the format
  put(0, 2);
  b.insert(b.end(), {'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * channels * bits / 8, 4);
  put(channels * bits / 8, 2);
  put(bits, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(dataSize, 4);
  for (int32_t s : frames) {
    for (unsigned c = 0; c < channels; ++c) {
      put(static_cast<uint32_t>(bits == 8 ? s + 128 : s), static_cast<int>(bits / 8));
    }
  }
  return b;
}

// Both channels carry half of full scale, so the mono mix stays at half scale and becomes 128 + 64
// in the unsigned 8-bit output. One second at 44100 Hz must give about 15500 samples at kRateHigh.
TEST(Wav, EverySampleWidthIsMixedToMonoAndResampled) {
  struct Case {
    unsigned bits;
    int32_t half;  // half of full scale
  };
  constexpr Case kCases[] = {{8, 64}, {16, 16384}, {24, 4194304}, {32, 1073741824}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bits);
    std::vector<int32_t> frames(44100, c.half);
    std::string error;
    auto pcm = parseWav(wavBytes(44100, 2, c.bits, frames), error);
    ASSERT_TRUE(pcm) << error;
    EXPECT_EQ(pcm->rate, 44100U);
    const auto samples = toRecorderSamples(*pcm, kRateHigh);
    EXPECT_NEAR(static_cast<double>(samples.size()), 15500.0, 1.0);
    EXPECT_NEAR(samples[100], 128 + 64, 1);
  }
}

// A 1000 Hz tone at amplitude 20000, lasting one second and resampled to kRateLow, must keep 7500
// samples and about 2000 crossings of the 128 midpoint.
TEST(Wav, SixteenBitStereoToneKeepsItsPitchAt7500) {
  std::vector<int32_t> frames(44100);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    frames[i] = static_cast<int32_t>(std::lround(20000 * std::sin(2 * M_PI * 1000.0 * i / 44100)));
  }
  std::string error;
  auto pcm = parseWav(wavBytes(44100, 2, 16, frames), error);
  ASSERT_TRUE(pcm) << error;
  const auto samples = toRecorderSamples(*pcm, kRateLow);
  ASSERT_NEAR(static_cast<double>(samples.size()), 7500.0, 1.0);
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    crossings += (samples[i - 1] < 128) != (samples[i] < 128);
  }
  EXPECT_NEAR(crossings, 2000, 4);  // 1000 Hz: two crossings per period for one second
}

TEST(Wav, RefusesWhatIsNotIntegerPcm) {
  std::string error;
  auto bytes = wavBytes(8000, 1, 16, std::vector<int32_t>(10, 0));
  // Offset 30 skips the 12-byte RIFF header, the 10-byte LIST chunk and the 8-byte "fmt " header,
  // landing on the format tag.
  bytes[12 + 8 + 2 + 8] = 3;  // format tag 3: floating point
  EXPECT_FALSE(parseWav(bytes, error));
  // A bare magic with nothing after it must be refused, and so must a 12-bit sample width.
  EXPECT_FALSE(parseWav(std::vector<uint8_t>{'R', 'I', 'F', 'F'}, error));
  EXPECT_FALSE(parseWav(wavBytes(8000, 1, 12, {}), error));
}

// Renders the clock scene at pictures 0 and 10. Plane row 47 is the top line and row 0 the bottom,
// so top-left red and bottom-left blue test the orientation.
TEST(Scene, ClockCornersAreDistinctAndTheTopLeftIsRedInTheLastPlaneRow) {
  auto scene = makeScene("clock", 1);
  ASSERT_TRUE(scene);
  Picture a = makePicture(64, 48, true);
  Picture b = makePicture(64, 48, true);
  scene->render(0, a);
  scene->render(10, b);
  const auto topLeft = decodedRgb(a, 1, 47);
  const auto bottomLeft = decodedRgb(a, 1, 0);
  EXPECT_GT(topLeft[0], 180);
  EXPECT_LT(topLeft[2], 90);
  EXPECT_GT(bottomLeft[2], 180);
  EXPECT_NE(a.y, b.y);  // the clock moves
  EXPECT_FALSE(makeScene("nothing", 1));
}

// Prepends the program name. The argv pointers point into the by-value args, which live until
// parseCommandLine returns.
ParsedCommandLine parse(std::vector<std::string> args) {
  args.insert(args.begin(), "ostrel-mkrec");
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, TakesEveryOptionAndRefusesBadValues) {
  const auto ok = parse({"--pattern", "detail",
                         "--size",    "704x576",
                         "--bw",      "--frames",
                         "250",       "--intra-every",
                         "5",         "--quality",
                         "60",        "--sections",
                         "3",         "--rate",
                         "7500",      "--tone",
                         "440",       "--start-time",
                         "12:34:56",  "--date",
                         "24.12.26",  "--seed",
                         "9",         "--drop-frames",
                         "3,7-9",     "--bad-frame-check",
                         "4",         "--bad-block-check",
                         "2",         "--zero-blocks",
                         "1",         "--unknown-blocks",
                         "5",         "--truncate",
                         "100000",    "--recon",
                         "r.bgr",     "out.bin"});
  ASSERT_EQ(ok.exitCode, 0);
  const MakerOptions& o = ok.options;
  EXPECT_EQ(o.output, "out.bin");
  EXPECT_EQ(o.pattern, "detail");
  EXPECT_EQ(o.width, 704U);
  EXPECT_EQ(o.height, 576U);
  EXPECT_FALSE(o.colour);
  EXPECT_EQ(o.frames, 250U);
  EXPECT_EQ(o.intraEvery, 5U);
  EXPECT_EQ(o.quality, 60);
  EXPECT_EQ(o.sections, 3U);
  EXPECT_EQ(o.rate, 7500U);
  EXPECT_EQ(o.toneHz, 440.0);
  EXPECT_EQ(o.start.hours, 12);
  EXPECT_EQ(o.start.seconds, 56);
  // The date's three numbers go into start.extra in the order given.
  EXPECT_EQ(o.start.extra, (std::array<uint8_t, 3>{24, 12, 26}));
  // Ranges are inclusive, so 7-9 adds 7, 8 and 9.
  EXPECT_EQ(o.dropFrames, (std::set<unsigned>{3, 7, 8, 9}));
  EXPECT_EQ(o.badFrameCheck, (std::set<unsigned>{4}));
  EXPECT_EQ(o.truncate, 100000U);
  EXPECT_EQ(o.reconPath, "r.bgr");

  // Each case must fail: no output path, sizes without x or with a zero side, rate 8000, hour 25,
  // an empty list item, a falling range, lists over the limit, both colour flags, zero frames,
  // quality 101, a 9000 Hz tone and an unopenable y4m file.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--size", "704", "o.bin"},
      {"--size", "0x0", "o.bin"},
      {"--size", "64x0", "o.bin"},
      {"--rate", "8000", "o.bin"},
      {"--start-time", "25:00:00", "o.bin"},
      {"--drop-frames", "3,,4", "o.bin"},
      {"--drop-frames", "9-3", "o.bin"},
      {"--drop-frames", "0-100000", "o.bin"},             // one number more than a list may name
      {"--bad-frame-check", "0-60000,0-60000", "o.bin"},  // repeats count too
      {"--bw", "--colour", "o.bin"},
      {"--frames", "0", "o.bin"},
      {"--quality", "101", "o.bin"},
      {"--tone", "9000", "o.bin"},
      {"--y4m", "/nonexistent.y4m", "o.bin"},
  };
  for (const auto& args : bad) {
    EXPECT_NE(parse(args).exitCode, 0) << (args.empty() ? "" : args[0]);
  }
}

}  // namespace
}  // namespace ostrel::mkrec
