// Scripted stand-ins for what the recording reader talks to: the run's context, the trace
// sink and the recording source.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/reader_context.h"
#include "pipeline/recording_reader.h"
#include "pipeline/recording_source.h"
#include "pipeline/trace.h"

namespace ostrel::testing {

class RecordedTrace final : public TraceSink {
 public:
  int traceText(const char* text) override {
    lines.emplace_back(text);
    return 0;
  }
  size_t count(const std::string& line) const {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }
  std::vector<std::string> lines;
};

class FakeReaderContext final : public ReaderContext {
 public:
  bool sectionPending() const override { return pending; }
  void appendAudio(const uint8_t* samples, size_t count) override {
    audio.insert(audio.end(), samples, samples + count);
  }
  void countBadFrame() override { ++badFrames; }
  uint32_t picturesInFile() const override { return pictures; }
  uint32_t audioReferencePosition() const override { return audioReference; }
  void setWavSampleRate(uint32_t rate) override { sampleRate = rate; }
  void clearSyncCountdown() override { ++syncCleared; }
  void restartStamp(const PictureHeader& header) override {
    ++stampRestarts;
    stampHours = header.hours();
  }

  bool pending = false;
  std::vector<uint8_t> audio;
  uint32_t badFrames = 0;
  uint32_t pictures = 1;
  uint32_t audioReference = 48;
  uint32_t sampleRate = 15500;
  int syncCleared = 0;
  int stampRestarts = 0;
  uint8_t stampHours = 0;
};

// A recording in memory. `maxPiece` limits the bytes per read (short reads); `errorAt` makes
// every read that reaches that offset deliver the bytes before it and then fail;
// `claimedLength` lets the source claim more than it holds (a file cut after opening);
// `readAhead` lets the reader read it ahead, as it reads a plain file; `readTime` is how long
// each read takes (a slow disk).
class MemorySource final : public RecordingSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t length() const override { return claimedLength ? claimedLength : bytes_.size(); }
  bool readableAhead() const override { return readAhead; }
  int64_t readAt(uint64_t offset, uint8_t* buffer, size_t size) override {
    ++reads;
    std::this_thread::sleep_for(readTime);
    if (offset >= errorAt) {
      return -1;
    }
    size = static_cast<size_t>(std::min<uint64_t>(size, errorAt - offset));
    if (offset >= bytes_.size()) {
      return 0;
    }
    size = std::min({size, maxPiece, static_cast<size_t>(bytes_.size() - offset)});
    std::memcpy(buffer, bytes_.data() + offset, size);
    return static_cast<int64_t>(size);
  }

  size_t maxPiece = SIZE_MAX;
  uint64_t errorAt = UINT64_MAX;
  uint64_t claimedLength = 0;
  bool readAhead = false;
  std::chrono::microseconds readTime{0};
  std::atomic<size_t> reads = 0;  // the read-ahead thread reads too

 private:
  std::vector<uint8_t> bytes_;
};

// Stop images as the recorder's system files hold them: marker 0xAE, valid CRC-8.
inline StopImages recorderStopImages() {
  StopImages images;
  for (StopImage* image : {&images.circular, &images.linear}) {
    image->bytes.fill(0x55);
    image->bytes[0] = kSectionMarker;
  }
  images.linear.bytes[1] = 0x56;  // different last bytes
  for (StopImage* image : {&images.circular, &images.linear}) {
    image->bytes[kCheckByteOffset] = crc8(image->bytes.data(), kCheckByteOffset);
  }
  return images;
}

// The worker's side of the protocol, as far as the reader sees it: a section mark finishes
// the output file (per-file reset) and makes the section pending until the next picture,
// which names the next file (start skip and repeat count 0).
struct ReaderRun {
  std::string results;                         // one letter per readPicture call
  std::vector<std::vector<uint8_t>> pictures;  // the frame of every PictureReady
  std::vector<int32_t> progress;               // after every call
};

inline char letter(ReadResult r) {
  switch (r) {
    case ReadResult::NoPicture:
      return 'N';
    case ReadResult::PictureReady:
      return 'P';
    case ReadResult::EndOfRecording:
      return 'E';
    case ReadResult::ReadError:
      return 'X';
    case ReadResult::RepeatPicture:
      return 'R';
    case ReadResult::NewSection:
      return 'S';
    case ReadResult::Cancelled:
      return 'C';
  }
  return '?';
}

inline ReaderRun runReader(RecordingReader& reader, FakeReaderContext& context,
                           size_t maxCalls = 100000) {
  ReaderRun run;
  int32_t progress = 0;
  for (size_t call = 0; call < maxCalls; ++call) {
    const ReadResult r = reader.readPicture(progress);
    run.results.push_back(letter(r));
    run.progress.push_back(progress);
    if (r == ReadResult::PictureReady) {
      run.pictures.emplace_back(reader.frameData(), reader.frameData() + reader.frameSize());
    }
    const bool ends = r == ReadResult::EndOfRecording || r == ReadResult::ReadError;
    if (context.pending && r != ReadResult::NoPicture && !ends) {
      reader.setStartSkip(0);
      reader.setRepeatCount(0);
      context.pending = false;
    } else if (r == ReadResult::NewSection) {
      reader.resetForOutputFile();
      context.pending = true;
    }
    if (ends) {
      break;
    }
  }
  return run;
}

}  // namespace ostrel::testing
