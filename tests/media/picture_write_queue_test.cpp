// The writer thread of the AVI output: pictures arrive whole and in order whatever the caller
// does with its picture afterwards, and a failed write stops everything after it and is
// answered to the caller.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "../../media/src/picture_write_queue.h"
#include "avi_test_support.h"

namespace ostrel {
namespace {

using test::patternPicture;

// The displayed rows of a picture, top line first, whatever its storage order.
std::vector<std::uint8_t> displayed(const Bitmap24& picture) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t y = 0; y < picture.rows(); ++y) {
    const std::uint8_t* row = picture.displayRow(y);
    bytes.insert(bytes.end(), row, row + picture.rowBytes());
  }
  return bytes;
}

// Records what the writer thread was given; fails the picture numbered `failAt`.
struct RecordingWriter {
  std::mutex mutex;
  std::vector<std::uint32_t> indices;
  std::vector<std::vector<std::uint8_t>> pictures;
  std::uint32_t failAt = UINT32_MAX;

  PictureWriteQueue::WriteFunction function() {
    return [this](const Bitmap24& picture, std::uint32_t index) -> AviResult {
      if (index == failAt) {
        return AVIERR_FILEWRITE;
      }
      std::lock_guard lock(mutex);
      indices.push_back(index);
      pictures.push_back(displayed(picture));
      return kAviOk;
    };
  }
};

// The caller reuses one picture for every push, as the conversion does, and stores it either
// way up: every written picture is the one given at its push.
TEST(PictureWriteQueue, WritesCopiesInOrderWhileTheCallerReusesItsPicture) {
  for (const bool bottomUp : {true, false}) {
    SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
    RecordingWriter writer;
    PictureWriteQueue queue(writer.function(), 2);
    Bitmap24 picture;
    std::vector<std::vector<std::uint8_t>> given;
    for (std::uint32_t i = 0; i < 20; ++i) {
      picture = patternPicture(24, 5, i, bottomUp);
      given.push_back(displayed(picture));
      ASSERT_EQ(queue.push(picture, i), kAviOk);
    }
    ASSERT_EQ(queue.drain(), kAviOk);
    EXPECT_EQ(queue.written(), 20u);
    std::lock_guard lock(writer.mutex);
    ASSERT_EQ(writer.indices.size(), 20u);
    for (std::uint32_t i = 0; i < 20; ++i) {
      EXPECT_EQ(writer.indices[i], i);
      EXPECT_EQ(writer.pictures[i], given[i]) << "picture " << i;
    }
  }
}

// A failed write is answered by the next push or by drain; nothing after it is written and
// every later push answers the same failure without queueing anything.
TEST(PictureWriteQueue, FailureStopsTheWriterAndIsAnsweredLater) {
  RecordingWriter writer;
  writer.failAt = 3;
  PictureWriteQueue queue(writer.function(), 3);
  const Bitmap24 picture = patternPicture(16, 4, 0);
  AviResult answer = kAviOk;
  std::uint32_t pushed = 0;
  for (; pushed < 50 && answer == kAviOk; ++pushed) {
    answer = queue.push(picture, pushed);
  }
  if (answer == kAviOk) {
    answer = queue.drain();
  }
  EXPECT_EQ(answer, AVIERR_FILEWRITE);
  EXPECT_EQ(queue.drain(), AVIERR_FILEWRITE);
  EXPECT_EQ(queue.push(picture, 99), AVIERR_FILEWRITE);
  EXPECT_EQ(queue.written(), 3u);
  std::lock_guard lock(writer.mutex);
  EXPECT_EQ(writer.indices, (std::vector<std::uint32_t>{0, 1, 2}));
  // The failure is answered once the queue's depth is taken beyond the failed picture at the
  // latest: three written, the failed one, three dropped, and the push that learns it.
  EXPECT_LE(pushed, 3u + 1u + 3u + 1u);
}

}  // namespace
}  // namespace ostrel
