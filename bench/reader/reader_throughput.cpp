// Recording reader throughput: block walk, audio hand-off, frame assembly and checks, no
// decoding.
//
//   bench_reader --make FILE MEGABYTES   writes a recording of video and audio blocks
//   bench_reader [--trace] FILE          reads FILE to its end, prints pictures and MB/s
//
// --trace sends the trace lines through the real channel (one datagram per audio block);
// without it they go nowhere.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pipeline/recording_reader.h"
#include "recording_builder.h"

namespace {

using namespace ostrel;

// Drops every trace line and reports 0.
class NullTrace final : public TraceSink {
 public:
  int traceText(const char*) override { return 0; }
};

// Counts the audio bytes handed over and the bad frames; every other question from the reader gets
// a fixed answer, and every other notification is ignored.
class CountingContext final : public ReaderContext {
 public:
  bool sectionPending() const override { return false; }
  void appendAudio(const uint8_t*, size_t count) override { audioBytes += count; }
  void countBadFrame() override { ++badFrames; }
  uint32_t picturesInFile() const override { return 1; }
  uint32_t audioReferencePosition() const override { return 48; }
  void setWavSampleRate(uint32_t) override {}
  void clearSyncCountdown() override {}
  void restartStamp(const PictureHeader&) override {}
  uint64_t audioBytes = 0;
  uint64_t badFrames = 0;
};

int make(const char* path, long megabytes) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    std::perror(path);
    return 1;
  }
  // MEGABYTES becomes bytes, e.g. 10 << 20 = 10485760; the loop below stops after the first
  // picture that reaches it, so the file may run past the target.
  const uint64_t target = static_cast<uint64_t>(megabytes) << 20;
  uint64_t written = 0;
  testing::RecordingBuilder b;
  // Payload pools, so generation is cheap: an intra frame of ~24 kB every 25 pictures,
  // inter frames of 4..9 kB, and 620 audio samples per picture (15500 per second).
  const std::vector<uint8_t> intraData = testing::framePayload(24000, 1);
  const std::vector<uint8_t> interData = testing::framePayload(9000, 2);
  uint64_t audioOwed = 0;
  for (uint32_t n = 0; written < target; ++n) {
    testing::FrameSpec f;
    f.type = n % 25 == 0 ? kIntraFrame : kInterFrame;
    f.counter = static_cast<uint8_t>(n);
    f.sequence = n;
    // Inter sizes run from 4000 to 8999, e.g. n = 1 gives 4000 + 7919 % 5000 = 6919, always a
    // prefix of the 9000-byte pool.
    const size_t size = f.type == kIntraFrame ? intraData.size() : 4000 + (n * 7919) % 5000;
    f.data.assign((f.type == kIntraFrame ? intraData : interData).begin(),
                  (f.type == kIntraFrame ? intraData : interData).begin() +
                      static_cast<std::ptrdiff_t>(size));
    b.frame(f);
    // Audio is owed 620 bytes per picture; one block goes out each time the debt reaches
    // kPayloadSize, and the remainder carries over to the next picture.
    for (audioOwed += 620; audioOwed >= kPayloadSize; audioOwed -= kPayloadSize) {
      b.audio(static_cast<uint8_t>(0x70 + n % 32));
    }
    // Each picture's blocks are written as soon as they are built, and `written` counts them
    // towards the target.
    const std::vector<uint8_t> blocks = b.take();
    std::fwrite(blocks.data(), 1, blocks.size(), out);
    written += blocks.size();
  }
  // The final video flush comes after the loop and is not counted in `written`.
  b.flushVideo();
  const std::vector<uint8_t> rest = b.take();
  std::fwrite(rest.data(), 1, rest.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}

int read(const char* path, bool realTrace) {
  CountingContext context;
  NullTrace nullTrace;
  TraceChannel channel;
  // With --trace the real channel gets the lines; otherwise they go to the null sink.
  TraceSink& trace = realTrace ? static_cast<TraceSink&>(channel) : nullTrace;
  RecordingReader reader(context, trace);
  StopImages images;
  // Both stop images get the section marker in byte 0 and, at kCheckByteOffset, the crc8 of the
  // bytes before it.
  for (StopImage* image : {&images.circular, &images.linear}) {
    image->bytes[0] = kSectionMarker;
    image->bytes[kCheckByteOffset] = crc8(image->bytes.data(), kCheckByteOffset);
  }
  reader.setStopImages(images);
  if (!reader.openSource(path)) {
    std::perror(path);
    return 1;
  }
  // Measured before the loop; MB/s below divides the whole source length by the time, even when
  // the read ends early on ReadError.
  const uint64_t length = reader.sourceLength();
  const auto start = std::chrono::steady_clock::now();
  uint64_t pictures = 0;
  uint64_t repeats = 0;
  int32_t progress = 0;
  // Only the results PictureReady and RepeatPicture are counted; other results go round again, and
  // the loop stops at the end of the recording or on a read error.
  for (;;) {
    const ReadResult r = reader.readPicture(progress);
    if (r == ReadResult::PictureReady) {
      ++pictures;
    } else if (r == ReadResult::RepeatPicture) {
      ++repeats;
    } else if (r == ReadResult::EndOfRecording || r == ReadResult::ReadError) {
      break;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.4f s  %.1f MB/s  pictures %llu  repeats %llu  bad %llu  audio %llu bytes\n",
              seconds, static_cast<double>(length) / 1e6 / seconds,
              static_cast<unsigned long long>(pictures), static_cast<unsigned long long>(repeats),
              static_cast<unsigned long long>(context.badFrames),
              static_cast<unsigned long long>(context.audioBytes));
  return 0;
}

}  // namespace

// A MEGABYTES argument that strtol cannot read becomes 0, so the loop writes no pictures and only
// the final flush reaches the file.
int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
    return make(argv[2], std::strtol(argv[3], nullptr, 10));
  }
  if (argc == 3 && std::strcmp(argv[1], "--trace") == 0) {
    return read(argv[2], true);
  }
  if (argc == 2) {
    return read(argv[1], false);
  }
  std::fprintf(stderr, "usage: %s --make FILE MEGABYTES | [--trace] FILE\n", argv[0]);
  // Any other argument list prints the usage and returns 2.
  return 2;
}
