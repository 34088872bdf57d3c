// AVI files written by the writer, read back with libavformat/libavcodec and with the
// external readers ffprobe, mediainfo and GStreamer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "avi_test_support.h"
#include "media/avi_output.h"
#include "media/compressors.h"
#include "media/integrity_mark.h"

namespace ostrel {
namespace {

using test::gradientPicture;
using test::kFramePeriodMs;
using test::patternPicture;
using test::readBack;
using test::ScratchFolder;
using test::wavImage;

// At 8 bits and one channel, one WAV data byte is one sample, so `audioBytes = kSampleRate` gives
// exactly one second of audio. The external-reader checks also look for this rate as the text
// "15500".
constexpr std::uint32_t kSampleRate = 15500;

// Writes `frames` pictures with the given compressor (none: never chosen) and, when
// `audioBytes` is non-zero, a WAV file of that many samples (with bytes beyond its count).
struct WriteSpec {
  // When empty, `chooseVideoCompression` is never called, so the writer keeps whatever video
  // format it uses by default.
  std::optional<FourCc> handler;
  std::int32_t width = 64;
  std::int32_t height = 48;
  unsigned frames = 10;
  std::uint32_t audioBytes = 0;
  std::uint32_t keyFrameEvery = 0;
  // Only `patternPicture` reads this; `gradientPicture` always builds a bottom-up bitmap.
  bool bottomUp = true;
  bool pattern = false;
};

// The order is fixed: build every picture, choose compression from the first one, write them all,
// then add the WAV. The pictures are returned so callers can compare the decoded pixels. If the
// file cannot be opened, an empty vector comes back.
std::vector<Bitmap24> writeFile(const std::string& path, const WriteSpec& spec,
                                const std::string& wavPath = {}) {
  std::vector<Bitmap24> pictures;
  std::unique_ptr<AviOutput> avi = AviOutput::open(path, kFramePeriodMs);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from void functions.
  EXPECT_NE(avi, nullptr);
  if (avi == nullptr) {
    return pictures;
  }
  for (unsigned i = 0; i < spec.frames; ++i) {
    pictures.push_back(spec.pattern ? patternPicture(spec.width, spec.height, i, spec.bottomUp)
                                    : gradientPicture(spec.width, spec.height, i));
  }
  if (spec.handler) {
    CompressOptions options{};
    options.handler = *spec.handler;
    options.keyFrameEvery = spec.keyFrameEvery;
    // The first picture is the sample the compressor is configured from, so `frames` must be at
    // least 1.
    EXPECT_EQ(avi->chooseVideoCompression(&pictures.at(0), &options, false, nullptr), kAviOk);
  }
  for (const Bitmap24& p : pictures) {
    EXPECT_EQ(avi->writeFrame(&p), kAviOk);
  }
  if (spec.audioBytes > 0) {
    // Adds 300 bytes past the counted data. The audio test checks that none of them reach the AVI.
    test::writeAll(wavPath, wavImage({.rate = kSampleRate}, spec.audioBytes, 300));
    EXPECT_EQ(avi->addWave(WaveFilePath{wavPath}), kAviOk);
    // The counted samples must equal `audioBytes`, not the file length, so the trailing bytes are
    // left out.
    EXPECT_EQ(avi->audioSampleCount(), spec.audioBytes);
  }
  EXPECT_EQ(avi->close(), kAviOk);
  return pictures;
}

TEST(AviReadBack, UncompressedPicturesComeBackExactly) {
  ScratchFolder dir;
  struct Case {
    const char* what;
    WriteSpec spec;
  };
  // Width 30 gives 90 bytes per row, which is not a multiple of 4. The reader must strip the row
  // padding the file needs.
  const Case cases[] = {
      {"never chosen, bottom-up", {.handler = std::nullopt, .pattern = true}},
      {"chosen DIB, top-down source",
       {.handler = kHandlerUncompressed, .bottomUp = false, .pattern = true}},
      {"rows padded to 4 bytes",
       {.handler = kHandlerUncompressed, .width = 30, .height = 7, .frames = 3, .pattern = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("dib.avi");
    const std::vector<Bitmap24> pictures = writeFile(path, c.spec);
    // `keepPixels` works here because raw video decodes to BGR24 rows with the top row first.
    const test::ReadBack rb = readBack(path, true);
    ASSERT_TRUE(rb.opened);
    EXPECT_EQ(rb.videoCodec, AV_CODEC_ID_RAWVIDEO);
    EXPECT_EQ(rb.width, c.spec.width);
    EXPECT_EQ(rb.height, c.spec.height);
    // A 40 ms frame period must come out as 25 frames per second and a 1/25 time base.
    EXPECT_EQ(av_cmp_q(rb.frameRate, AVRational{25, 1}), 0);
    EXPECT_EQ(av_cmp_q(rb.videoTimeBase, AVRational{1, 25}), 0);
    EXPECT_FALSE(rb.hasAudio);
    ASSERT_EQ(rb.bgrFrames.size(), pictures.size());
    for (std::size_t f = 0; f < pictures.size(); ++f) {
      const Bitmap24& p = pictures[f];
      for (std::size_t y = 0; y < p.rows(); ++y) {
        // Rows are compared in display order. A file stored upside down, or a reader that flips
        // it, fails on the first row.
        const std::uint8_t* expected = p.displayRow(y);
        // Each decoded row is `width*3` bytes in `bgrFrames`, so this offset assumes `rowBytes()`
        // is exactly that.
        const std::uint8_t* actual = rb.bgrFrames[f].data() + y * p.rowBytes();
        ASSERT_TRUE(std::equal(expected, expected + p.rowBytes(), actual))
            << "frame " << f << " displayed row " << y;
      }
    }
  }
}

TEST(AviReadBack, AudioStreamHoldsTheWaveDataAtItsRate) {
  ScratchFolder dir;
  const std::string path = dir.file("a.avi");
  const std::string wavPath = dir.file("a.wav");
  // 25 pictures = 1 second; 1 second of audio.
  writeFile(path, {.handler = kHandlerDivx, .frames = 25, .audioBytes = kSampleRate}, wavPath);
  const test::ReadBack rb = readBack(path, false);
  ASSERT_TRUE(rb.hasAudio);
  // An 8-bit PCM WAV has to come back as unsigned 8-bit PCM.
  EXPECT_EQ(rb.audioCodec, AV_CODEC_ID_PCM_U8);
  EXPECT_EQ(rb.sampleRate, static_cast<int>(kSampleRate));
  EXPECT_EQ(rb.channels, 1);
  // The samples from offset 44 up to the counted end, none of the bytes beyond.
  const std::vector<std::uint8_t> wav = test::readAll(wavPath);
  // Exactly 15500 bytes: the 300 trailing bytes written by `writeFile` must be missing.
  ASSERT_EQ(rb.audioBytes.size(), kSampleRate);
  EXPECT_TRUE(std::equal(rb.audioBytes.begin(), rb.audioBytes.end(), wav.begin() + 44));
  // 25 decoded pictures, counting those flushed out by `readBack`'s final empty packet.
  EXPECT_EQ(rb.decodedFrames, 25);
}

// Every packet's start time in file order: the two streams stay within a few pictures of
// each other all through the file.
TEST(AviReadBack, VideoAndAudioAreInterleavedInStep) {
  ScratchFolder dir;
  const std::string path = dir.file("a.avi");
  // 50 pictures at 40 ms is 2 s, matching 2 × 15500 one-byte samples.
  writeFile(path, {.handler = kHandlerUncompressed, .frames = 50, .audioBytes = 2 * kSampleRate},
            dir.file("a.wav"));
  AVFormatContext* fmt = nullptr;
  ASSERT_GE(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
  struct Placed {
    std::int64_t pos;
    int stream;
    double start;
  };
  std::vector<Placed> placed;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    // pts times the stream time base gives each packet's start in seconds.
    placed.push_back(
        {pkt->pos, pkt->stream_index,
         static_cast<double>(pkt->pts) * av_q2d(fmt->streams[pkt->stream_index]->time_base)});
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  // Sorting by byte offset makes the walk follow the file layout, not the demuxer's delivery
  // order.
  std::sort(placed.begin(), placed.end(),
            [](const Placed& a, const Placed& b) { return a.pos < b.pos; });
  // Index 0 is taken as video and 1 as audio, as the final two checks assume.
  double latest[2] = {0, 0};
  double widestGap = 0;
  for (const Placed& p : placed) {
    latest[p.stream] = p.start;
    // After each packet, the gap is how far apart the two streams' latest start times are. A file
    // holding all video and then all audio would reach about 1.96 s.
    widestGap = std::max(widestGap, std::abs(latest[0] - latest[1]));
  }
  // 2 × 40 / 1000 = 0.08 s, i.e. two picture periods.
  EXPECT_LE(widestGap, 2 * kFramePeriodMs / 1000.0);
  // The last of 50 pictures starts at 49 × 0.04 = 1.96 s.
  EXPECT_NEAR(latest[0], 49 * 0.04, 1e-9);
  // The last audio packet must also start near 1.96 s, within 10 ms.
  EXPECT_NEAR(latest[1], 2.0 - 0.04, 0.01);
}

TEST(AviReadBack, EveryInstalledCompressorDecodesWithoutErrors) {
  ScratchFolder dir;
  struct Expected {
    const char* name;
    AVCodecID codec;
    const char* tag;
  };
  const Expected table[] = {
      {"dib", AV_CODEC_ID_RAWVIDEO, nullptr}, {"divx", AV_CODEC_ID_MPEG4, "DIVX"},
      {"xvid", AV_CODEC_ID_MPEG4, "XVID"},    {"mjpg", AV_CODEC_ID_MJPEG, "MJPG"},
      {"ffv1", AV_CODEC_ID_FFV1, "FFV1"},     {"h264", AV_CODEC_ID_H264, "H264"},
  };
  // The table lookup is asserted before the availability check. A listed compressor without a
  // table row fails even when it is not installed.
  for (const CompressorInfo& info : knownCompressors()) {
    SCOPED_TRACE(info.name);
    const auto* e = std::find_if(std::begin(table), std::end(table),
                                 [&](const Expected& x) { return info.name == x.name; });
    ASSERT_NE(e, std::end(table));
    if (!info.available) {
      continue;
    }
    const std::string path = dir.file(info.name + ".avi");
    writeFile(path, {.handler = info.handler, .frames = 12});
    const test::ReadBack rb = readBack(path, false);
    EXPECT_EQ(rb.videoCodec, e->codec);
    // The dib row has no tag, so only its codec id is checked.
    if (e->tag != nullptr) {
      EXPECT_EQ(rb.videoTag,
                static_cast<unsigned>(MKTAG(e->tag[0], e->tag[1], e->tag[2], e->tag[3])));
    }
    EXPECT_EQ(av_cmp_q(rb.frameRate, AVRational{25, 1}), 0);
    EXPECT_EQ(rb.width, 64);
    EXPECT_EQ(rb.height, 48);
    EXPECT_EQ(rb.decodedFrames, 12);
    EXPECT_EQ(rb.decodeErrors, 0);
  }
}

// With an interval of 5 over 12 pictures, key frames fall on pts 0, 5 and 10. The 1/25 time base
// makes pts equal the picture index.
TEST(AviReadBack, KeyFramesFollowTheInterval) {
  ScratchFolder dir;
  const std::string path = dir.file("k.avi");
  writeFile(path, {.handler = kHandlerDivx, .frames = 12, .keyFrameEvery = 5});
  AVFormatContext* fmt = nullptr;
  ASSERT_GE(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
  std::vector<std::int64_t> keys;
  AVPacket* pkt = av_packet_alloc();
  // No audio was written, so every packet here is a video packet.
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->flags & AV_PKT_FLAG_KEY) {
      keys.push_back(pkt->pts);
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  EXPECT_EQ(keys, (std::vector<std::int64_t>{0, 5, 10}));
}

// Runs a command line; its exit status and everything it printed.
struct CommandResult {
  // Stays at -1 when the pipe cannot be opened.
  int status = -1;
  std::string output;
};

CommandResult run(const std::string& command) {
  CommandResult r;
  // stderr is merged into the captured text so error and warning messages can be searched. `popen`
  // runs the command through the shell.
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return r;
  }
  std::array<char, 512> buffer{};
  // `fgets` reads at most 511 characters per call, so longer lines are appended in pieces.
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
    r.output += buffer.data();
  }
  // `pclose` returns a wait status; it is 0 only for a normal exit with code 0, which is what the
  // tests compare against.
  r.status = ::pclose(pipe);
  return r;
}

bool toolInstalled(const std::string& tool) {
  // `command -v` is a shell builtin and exits non-zero when the tool is not on the PATH.
  return run("command -v " + tool).status == 0;
}

// The first entry with the same handler decides. A handler not in the list counts as unavailable.
bool isAvailable(const FourCc& handler) {
  for (const CompressorInfo& info : knownCompressors()) {
    if (sameHandler(info.handler, handler)) {
      return info.available;
    }
  }
  return false;
}

class AviExternalReaders : public ::testing::TestWithParam<const char*> {
 protected:
  // A file of each compressor, with audio and the mark.
  void SetUp() override {
    // Dereferences without a check, so every parameter must be a name `parseCompressorName`
    // accepts.
    compressor_ = *parseCompressorName(GetParam());
    if (!isAvailable(compressor_)) {
      // Skipping in `SetUp` skips the test body for that compressor.
      GTEST_SKIP() << GetParam() << " is not installed";
    }
    path_ = dir_.file(std::string(GetParam()) + ".avi");
    writeFile(path_, {.handler = compressor_, .frames = 25, .audioBytes = kSampleRate},
              dir_.file("a.wav"));
    // Every file handed to the external readers must first carry an intact integrity mark.
    ASSERT_EQ(readIntegrityMark(path_).verdict, MarkVerdict::kIntact);
  }
  ScratchFolder dir_;
  FourCc compressor_{};
  std::string path_;
};

TEST_P(AviExternalReaders, FfprobeReadsWithoutErrors) {
  if (!toolInstalled("ffprobe")) {
    GTEST_SKIP() << "ffprobe not installed";
  }
  const CommandResult r =
      run("ffprobe -v error -count_frames -show_entries "
          "stream=codec_type,width,height,r_frame_rate,nb_read_frames,sample_rate "
          "-of compact=p=0 '" +
          path_ + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  // With `compact=p=0`, each stream is one line of key=value pairs joined by `|`.
  EXPECT_NE(r.output.find("codec_type=video|width=64|height=48|r_frame_rate=25/1"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("nb_read_frames=25"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("codec_type=audio|sample_rate=15500"), std::string::npos) << r.output;
  // Nothing but the two stream lines: no error or warning text.
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 2) << r.output;
}

TEST_P(AviExternalReaders, MediainfoSeesBothStreams) {
  if (!toolInstalled("mediainfo")) {
    GTEST_SKIP() << "mediainfo not installed";
  }
  // The two runs are joined by `&&`, so the second runs only if the first succeeds. The status
  // reported is the last command run.
  const CommandResult r = run(
      "mediainfo --Inform='Video;%Width%x%Height% %FrameRate% %FrameCount%\\n' '" + path_ +
      "' && mediainfo --Inform='Audio;%SamplingRate% %BitDepth% %Channels%\\n' '" + path_ + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  // Width×height, frame rate, then frame count: 25 pictures at 25 per second.
  EXPECT_NE(r.output.find("64x48 25.000 25"), std::string::npos) << r.output;
  // Sample rate, bits per sample and channel count of the 8-bit mono WAV.
  EXPECT_NE(r.output.find("15500 8 1"), std::string::npos) << r.output;
  // The bytes after the RIFF list must not look like a cut-off chunk.
  const CommandResult full = run("mediainfo -f '" + path_ + "'");
  EXPECT_EQ(full.status, 0) << full.output;
  EXPECT_EQ(full.output.find("IsTruncated"), std::string::npos) << full.output;
}

TEST_P(AviExternalReaders, GstreamerPlaysToTheEnd) {
  if (!toolInstalled("gst-launch-1.0")) {
    GTEST_SKIP() << "gst-launch-1.0 not installed";
  }
  // Fake sinks with `sync=false` play the whole file as fast as possible instead of in real time.
  const CommandResult r =
      run("gst-launch-1.0 -q playbin uri='file://" + path_ +
          "' video-sink='fakesink sync=false' audio-sink='fakesink sync=false'");
  EXPECT_EQ(r.status, 0) << r.output;
  // `-q` hides progress output, so any ERROR or WARNING text left means a problem during playback.
  EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
  // The discoverer check runs only when that tool is present and is otherwise passed over
  // silently.
  if (toolInstalled("gst-discoverer-1.0")) {
    const CommandResult d = run("gst-discoverer-1.0 '" + path_ + "'");
    EXPECT_EQ(d.status, 0) << d.output;
    EXPECT_NE(d.output.find("Width: 64"), std::string::npos) << d.output;
    EXPECT_NE(d.output.find("Sample rate: 15500"), std::string::npos) << d.output;
  }
}

// The names match the rows of the table above. Compressors that are not installed are skipped in
// `SetUp`.
INSTANTIATE_TEST_SUITE_P(Compressors, AviExternalReaders,
                         ::testing::Values("dib", "divx", "xvid", "mjpg", "ffv1", "h264"));

}  // namespace
}  // namespace ostrel
