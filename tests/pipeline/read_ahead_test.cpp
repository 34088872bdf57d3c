// The reader's read-ahead: a source read ahead on the thread gives the same windows, in the
// same order, as one read only when asked, whatever its reads do (short, failing, ending
// early, throwing), and two windows of every three of a walk are read before they are asked
// for.
#include "pipeline/read_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pipeline/recording_reader.h"
#include "reader_fakes.h"
#include "recording_builder.h"

namespace ostrel {
namespace {

using testing::MemorySource;

constexpr size_t kWindow = 4 * kBlockSize;

std::vector<uint8_t> numberedBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  }
  return bytes;
}

// The windows a walk asks for: from the start onward, a step back into the previous window,
// a jump, and onward again to the end.
std::vector<std::vector<uint8_t>> walk(RecordingSource& source) {
  ReadAhead readAhead;
  readAhead.attach(&source, source.length(), kWindow);
  std::vector<std::vector<uint8_t>> windows;
  const auto take = [&](uint64_t offset) {
    const std::span<const uint8_t> w = readAhead.windowAt(offset);
    windows.emplace_back(w.begin(), w.end());
    return offset + w.size();
  };
  uint64_t next = 0;
  for (int i = 0; i < 3; ++i) {
    next = take(next);
  }
  take(next - kBlockSize);      // back into the last window
  next = take(next + kWindow);  // jump over one window
  while (next < source.length() && !windows.back().empty()) {
    next = take(next);
  }
  return windows;
}

TEST(ReadAhead, SameWindowsAsReadingWhenAsked) {
  struct Case {
    const char* name;
    size_t maxPiece = SIZE_MAX;
    uint64_t errorAt = UINT64_MAX;
    uint64_t cutTo = 0;  // the source holds only this many bytes but claims them all
    std::chrono::microseconds readTime{0};
  };
  const size_t size = 11 * kWindow + 300;  // ends inside a block
  const Case cases[] = {
      {"whole reads"},
      {"short reads", kBlockSize + 3},
      {"a read error in the sixth window", SIZE_MAX, 5 * kWindow + 700},
      {"a read error at the start of the seventh window", SIZE_MAX, 6 * kWindow},
      {"file cut in the eighth window", 1000, UINT64_MAX, 7 * kWindow + 1500},
      // Each read outlasts the caller's polling for a window, so the caller also sleeps.
      {"slow reads", kWindow / 2, UINT64_MAX, 0, std::chrono::milliseconds(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = numberedBytes(size);
    if (c.cutTo != 0) {
      bytes.resize(c.cutTo);
    }
    std::vector<std::vector<uint8_t>> windows[2];
    for (bool ahead : {false, true}) {
      MemorySource source(bytes);
      source.maxPiece = c.maxPiece;
      source.errorAt = c.errorAt;
      source.claimedLength = size;
      source.readAhead = ahead;
      source.readTime = c.readTime;
      windows[ahead] = walk(source);
    }
    EXPECT_EQ(windows[true], windows[false]);
    ASSERT_FALSE(windows[false].empty());
    EXPECT_EQ(windows[false][0], std::vector<uint8_t>(bytes.begin(), bytes.begin() + kWindow));
  }
}

// Records where it was read, and can throw there.
class WatchedSource final : public RecordingSource {
 public:
  explicit WatchedSource(uint64_t throwAt)
      : bytes_(numberedBytes(8 * kWindow)), throwAt_(throwAt) {}
  uint64_t length() const override { return bytes_.size(); }
  bool readableAhead() const override { return true; }
  int64_t readAt(uint64_t offset, uint8_t* buffer, size_t size) override {
    {
      std::lock_guard lock(mutex_);
      offsets_.push_back(offset);
    }
    if (offset >= throwAt_) {
      throw std::runtime_error("source failed");
    }
    const size_t n = std::min<size_t>(size, bytes_.size() - offset);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer);
    return static_cast<int64_t>(n);
  }
  bool wasReadAt(uint64_t offset) { return readsAt(offset) > 0; }
  std::ptrdiff_t readsAt(uint64_t offset) {
    std::lock_guard lock(mutex_);
    return std::count(offsets_.begin(), offsets_.end(), offset);
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t throwAt_;
  std::mutex mutex_;
  std::vector<uint64_t> offsets_;
};

bool becomesTrue(const std::function<bool()>& test) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!test()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(ReadAhead, ReadsTwoWindowsOfThreeBeforeTheyAreAskedFor) {
  WatchedSource source(UINT64_MAX);
  ReadAhead readAhead;
  readAhead.attach(&source, source.length(), kWindow);
  ASSERT_EQ(readAhead.windowAt(0).size(), kWindow);
  // The thread reads the second and third windows; the fourth is the caller's.
  EXPECT_TRUE(
      becomesTrue([&] { return source.wasReadAt(kWindow) && source.wasReadAt(2 * kWindow); }));
  ASSERT_EQ(readAhead.windowAt(kWindow).size(), kWindow);
  EXPECT_TRUE(becomesTrue([&] { return source.wasReadAt(4 * kWindow); }));
  ASSERT_EQ(readAhead.windowAt(2 * kWindow).size(), kWindow);
  EXPECT_TRUE(becomesTrue([&] { return source.wasReadAt(5 * kWindow); }));
  EXPECT_FALSE(source.wasReadAt(3 * kWindow));
  // The caller's own window is read when asked, and the thread's windows after it are kept.
  EXPECT_EQ(readAhead.windowAt(3 * kWindow)[1], numberedBytes(4 * kWindow)[3 * kWindow + 1]);
  ASSERT_EQ(readAhead.windowAt(4 * kWindow).size(), kWindow);
  EXPECT_EQ(source.readsAt(3 * kWindow), 1);
  EXPECT_EQ(source.readsAt(4 * kWindow), 1);
  // A window away from the last one is read when asked, and nothing after it yet.
  ASSERT_EQ(readAhead.windowAt(6 * kWindow + kBlockSize).size(), kWindow);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(source.wasReadAt(7 * kWindow + kBlockSize));
}

TEST(ReadAhead, ExceptionOfAReadAheadReachesTheCallerOfThatWindow) {
  WatchedSource source(2 * kWindow);  // from the third window on, which the thread reads
  ReadAhead readAhead;
  readAhead.attach(&source, source.length(), kWindow);
  EXPECT_EQ(readAhead.windowAt(0).size(), kWindow);
  EXPECT_EQ(readAhead.windowAt(kWindow).size(), kWindow);
  ASSERT_TRUE(becomesTrue([&] { return source.wasReadAt(2 * kWindow); }));
  EXPECT_THROW(readAhead.windowAt(2 * kWindow), std::runtime_error);
  // Asked again, the window is read again (and fails again).
  EXPECT_THROW(readAhead.windowAt(2 * kWindow), std::runtime_error);
  EXPECT_EQ(source.readsAt(2 * kWindow), 2);
}

// A whole reader walk over a recording of several read-ahead windows, with short reads:
// the same answers, pictures and progress with and without reading ahead.
TEST(ReadAhead, ReaderAnswersAsWithoutIt) {
  testing::RecordingBuilder b;
  testing::FrameSpec f;
  for (uint32_t k = 0; b.bytes().size() < 12 * kReadAheadSize + 5000; ++k) {
    f.type = k % 10 == 0 ? kIntraFrame : kInterFrame;
    f.counter = static_cast<uint8_t>(k);
    f.sequence = k;
    f.data = testing::framePayload(k % 10 == 0 ? 40000 : 7000 + 13 * (k % 50), k);
    b.frame(f);
    b.audio();
    if (k % 97 == 96) {
      b.flushVideo().sectionMark();
    }
  }
  b.flushVideo();
  const std::vector<uint8_t> bytes = b.take();

  testing::ReaderRun runs[2];
  std::vector<std::string> traces[2];
  for (bool ahead : {false, true}) {
    testing::FakeReaderContext context;
    testing::RecordedTrace trace;
    RecordingReader reader(context, trace);
    reader.setStopImages(testing::recorderStopImages());
    auto source = std::make_unique<MemorySource>(bytes);
    source->maxPiece = 200000;
    source->readAhead = ahead;
    reader.attachSource(std::move(source));
    runs[ahead] = testing::runReader(reader, context);
    traces[ahead] = trace.lines;
  }
  EXPECT_EQ(traces[true], traces[false]);
  EXPECT_EQ(runs[true].results, runs[false].results);
  EXPECT_EQ(runs[true].pictures, runs[false].pictures);
  EXPECT_EQ(runs[true].progress, runs[false].progress);
  EXPECT_GT(runs[false].pictures.size(), 200u);
  EXPECT_EQ(runs[false].results.back(), 'E');
}

}  // namespace
}  // namespace ostrel
