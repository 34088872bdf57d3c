// Decoder binding: loading by file name, the six entry points, the call sequence with its
// arguments, and the decode buffers (zero padding behind the frame, no per-picture growth).
#include "pipeline/decoder_binding.h"

#include "pipeline/conversion_job.h"
#include "pipeline/recording_format.h"
#include "support/guarded_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace ostrel {
namespace {

TEST(DecoderBindingTest, BindsTheLibraryBesideTheProgramByFileName) {
  // The job's library name is the file the build puts beside the programs.
  EXPECT_EQ(ConversionJob{}.decoderLibrary, OSTREL_DECODER_FILE);
  DecoderBinding binding;
  ASSERT_EQ(binding.bind(OSTREL_DECODER_FILE), BindResult::Bound);
  EXPECT_TRUE(binding.bound());
  EXPECT_TRUE(binding.entryPoints().complete());
  binding.release();
  EXPECT_FALSE(binding.bound());
  EXPECT_FALSE(binding.entryPoints().complete());
}

TEST(DecoderBindingTest, MissingLibraryIsNotLoaded) {
  DecoderBinding binding;
  EXPECT_EQ(binding.bind("veltra_does_not_exist.so"), BindResult::LibraryNotLoaded);
  EXPECT_FALSE(binding.bound());
}

TEST(DecoderBindingTest, LibraryWithoutColourConversionIsRefused) {
  // Refused whatever the recording: the binding does not know yet that it is black and white.
  DecoderBinding binding;
  EXPECT_EQ(binding.bind(OSTREL_DECODER_WITHOUT_RGB_FILE), BindResult::EntryPointMissing);
  EXPECT_FALSE(binding.bound());
  EXPECT_FALSE(binding.entryPoints().complete());
  // A binding refused once binds the complete library afterwards.
  EXPECT_EQ(binding.bind(OSTREL_DECODER_FILE), BindResult::Bound);
}

// --- Call sequence, recorded by fake entry points -------------------------------------------

struct Call {
  std::string name;
  int colour = -1, storeChroma = -1, mode = -1;
  unsigned width = 0, height = 0, shift = 0;
  const void* first = nullptr;  // first buffer argument
};
std::vector<Call> gCalls;

int fakeStream(const uint8_t* s, int16_t*, int16_t*, int16_t*, int colour, int store, unsigned w,
               unsigned h, int mode) {
  gCalls.push_back({"UnDoStream", colour, store, mode, w, h, 0, s});
  return 0;
}
int fakeFirst(int16_t* y, int16_t*, int16_t*, int colour, unsigned w, unsigned h) {
  gCalls.push_back({"First", colour, -1, -1, w, h, 0, y});
  return 0;
}
int fakeSecond(int16_t* y, int16_t*, int16_t*, int colour, unsigned w, unsigned h, unsigned s) {
  gCalls.push_back({"Second", colour, -1, -1, w, h, s, y});
  return 0;
}
int fakeLastY(const int16_t* y, uint8_t*, unsigned w, unsigned h, unsigned s, int inter) {
  gCalls.push_back({"LastY", -1, -1, inter, w, h, s, y});
  return 0;
}
int fakeLastCbCr(const int16_t* u, const int16_t*, uint8_t*, uint8_t*, unsigned w, unsigned h,
                 unsigned s, int inter) {
  gCalls.push_back({"LastCbCr", -1, -1, inter, w, h, s, u});
  return 0;
}
int fakeRgb(const uint8_t* y, const uint8_t*, const uint8_t*, uint8_t*, unsigned w, unsigned h) {
  gCalls.push_back({"RGB", -1, -1, -1, w, h, 0, y});
  return 0;
}

DecoderEntryPoints fakeEntryPoints() {
  return {fakeStream, fakeFirst, fakeSecond, fakeLastY, fakeLastCbCr, fakeRgb};
}

std::vector<std::string> callNames() {
  std::vector<std::string> names;
  for (const Call& c : gCalls) {
    names.push_back(c.name);
  }
  return names;
}

// Each call gets the picture size, the colour flag, the frame type and its stage's shift;
// black and white stops after the luma last stage.
TEST(DecodePictureTest, CallSequenceAndArguments) {
  struct Case {
    bool colour;
    uint8_t frameType, secondShift, lastShift;
    unsigned width, height;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases{
      {false, 1, 3, 7, 704, 288, {"UnDoStream", "First", "Second", "LastY"}},
      {true, 0, 1, 2, 352, 280, {"UnDoStream", "First", "Second", "LastY", "LastCbCr", "RGB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour ? "colour" : "black and white");
    gCalls.clear();
    DecodeBuffers buffers;
    const std::vector<uint8_t> frame(100, 0x5A);
    DecodeParameters p{frame.data(), frame.size(), c.width,       c.height,
                       c.colour,     c.frameType,  c.secondShift, c.lastShift};
    decodePicture(fakeEntryPoints(), buffers, p);
    ASSERT_EQ(callNames(), c.calls);
    const int colourFlag = c.colour ? 1 : 0;
    for (const Call& call : gCalls) {
      EXPECT_EQ(call.width, c.width);
      EXPECT_EQ(call.height, c.height);
    }
    EXPECT_EQ(gCalls[0].colour, colourFlag);
    EXPECT_EQ(gCalls[0].storeChroma, colourFlag);
    EXPECT_EQ(gCalls[0].mode, c.frameType);
    EXPECT_EQ(gCalls[1].colour, colourFlag);
    EXPECT_EQ(gCalls[2].colour, colourFlag);
    EXPECT_EQ(gCalls[2].shift, c.secondShift);
    for (size_t last = 3; last < 5 && last < gCalls.size(); ++last) {
      EXPECT_EQ(gCalls[last].shift, c.lastShift);
      EXPECT_EQ(gCalls[last].mode, c.frameType);
    }
    // The decoder reads a copy of the frame, not the caller's buffer.
    EXPECT_NE(gCalls[0].first, frame.data());
    EXPECT_EQ(std::memcmp(gCalls[0].first, frame.data(), frame.size()), 0);
  }
}

// --- Decode buffers ---------------------------------------------------------------------------

TEST(DecodeBuffersTest, WorstCaseStreamSizes) {
  // 273 bytes per macroblock plus the word fetched ahead.
  EXPECT_EQ(maxStreamBytes(8, 8), 273u + 8u);
  EXPECT_EQ(maxStreamBytes(704, 288), 88u * 36u * 273u + 8u);
  EXPECT_EQ(maxStreamBytes(kMaxPictureSide, kMaxPictureSide), 17891336u);
}

TEST(DecodeBuffersTest, StagedFrameIsFollowedOnlyByZeroBytes) {
  DecodeBuffers buffers;
  buffers.fit(1024, 1024);  // worst case beyond the assembly buffer
  ASSERT_GE(buffers.streamCapacity(), maxStreamBytes(1024, 1024));
  const std::vector<uint8_t> longFrame(400000, 0xFF);
  buffers.stageFrame(longFrame.data(), longFrame.size());
  const std::vector<uint8_t> shortFrame(1000, 0xEE);
  const uint8_t* stream = buffers.stageFrame(shortFrame.data(), shortFrame.size());
  EXPECT_EQ(std::memcmp(stream, shortFrame.data(), shortFrame.size()), 0);
  const size_t capacity = buffers.streamCapacity();
  EXPECT_EQ(std::count(stream + shortFrame.size(), stream + capacity, uint8_t{0}),
            static_cast<std::ptrdiff_t>(capacity - shortFrame.size()));
}

TEST(DecodeBuffersTest, GrowOnlyForALargerPictureAndKeepThePlanes) {
  DecodeBuffers buffers;
  buffers.fit(352, 288);
  buffers.yPlane()[0] = 77;
  const uint8_t* y = buffers.yPlane();
  const uint8_t* picture = buffers.picture();
  const int16_t* blocks = buffers.yBlocks();
  for (const auto& size : {std::pair{352u, 288u}, std::pair{176u, 144u}, std::pair{352u, 280u}}) {
    buffers.fit(size.first, size.second);
    EXPECT_EQ(buffers.yPlane(), y);
    EXPECT_EQ(buffers.picture(), picture);
    EXPECT_EQ(buffers.yBlocks(), blocks);
  }
  buffers.fit(704, 576);
  EXPECT_GE(buffers.pictureCapacity(), size_t{704} * 576 * 4);
  EXPECT_EQ(buffers.yPlane()[0], 77);  // the planes carry the last picture
}

// The decoder's stream entry, fed a copy of the staged stream that ends at an inaccessible
// page: a read beyond what the decode buffers hold faults in every build.
size_t gStagedCapacity = 0;
int streamInGuardedCopy(const uint8_t* s, int16_t* y, int16_t* u, int16_t* v, int colour, int store,
                        unsigned w, unsigned h, int mode) {
  ostrel_test::GuardedBuffer guarded(std::vector<uint8_t>(s, s + gStagedCapacity));
  return UnDoStream(guarded.data(), y, u, v, colour, store, w, h, mode);
}

// Random bits through the real decoder at the largest size stay inside the staged stream.
TEST(DecodeBuffersTest, RandomFrameAtLargestSizeStaysInsideTheStream) {
  const DecoderEntryPoints decoder{streamInGuardedCopy,      UnDoWaveletFirstStage,
                                   UnDoWaveletSecondStage,   UnDoWaveletLastStageY,
                                   UnDoWaveletLastStageCbCr, YmCrCb2RGB};
  std::mt19937 random(7);
  std::vector<uint8_t> frame(kAssemblyCapacity);
  for (uint8_t& b : frame) {
    b = static_cast<uint8_t>(random() | 0x80);  // many coded flags and presence bits
  }
  DecodeBuffers buffers;
  buffers.fit(kMaxPictureSide, kMaxPictureSide);
  gStagedCapacity = buffers.streamCapacity();
  for (const uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
    DecodeParameters p{
        frame.data(), frame.size(), kMaxPictureSide, kMaxPictureSide, true, mode, 1, 2};
    decodePicture(decoder, buffers, p);
    EXPECT_EQ(buffers.streamCapacity(), gStagedCapacity);
  }
}

}  // namespace
}  // namespace ostrel
