// Recordings coded by the wavelet encoder, cut out by the rules reader and decoded by the
// veltra decoder with the trailer's sizes and shifts, give exactly the pictures that the
// maker's reconstruction output lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "block_rules_reader.h"
#include "mkrec/encoder_frame_coder.h"
#include "mkrec/maker.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"
#include "veltra.h"

namespace ostrel::mkrec {
namespace {

using ostrel::testing::readAll;

// Decodes frames the way the converter drives the library, keeping the planes between
// frames, and returns the 24-bit picture (blue, green, red; rows as the library writes).
class Decoder {
 public:
  // The int16 coefficient planes are full size for all three components. The 8-bit output chroma
  // planes are half width, and rgb_ holds 4 bytes per pixel.
  Decoder(unsigned w, unsigned h, bool colour)
      : w_(w),
        h_(h),
        colour_(colour),
        y_(w * h),
        u_(w * h),
        v_(w * h),
        yPlane_(w * h),
        uPlane_(w / 2 * h),
        vPlane_(w / 2 * h),
        rgb_(w * h * 4) {}

  // Zero-pads the frame data to VELTRA_MAX_STREAM_BYTES before decoding. The coefficient planes
  // persist between calls, so frames must be decoded in file order for inter frames (type 1) to
  // build on the one before.
  std::vector<uint8_t> decode(const testing::FoundFrame& f, uint8_t secondShift,
                              uint8_t lastShiftCode) {
    std::vector<uint8_t> stream = f.data;
    stream.resize(std::max(stream.size(), VELTRA_MAX_STREAM_BYTES(w_, h_)), 0);
    const int c = colour_ ? 1 : 0;
    const int type = f.intra ? 0 : 1;
    // The trailer stores the last-stage shift minus 2. For example, code 3 gives a shift of 5.
    const auto lastShift = static_cast<uint8_t>(lastShiftCode + 2);
    UnDoStream(stream.data(), y_.data(), u_.data(), v_.data(), c, c, w_, h_, type);
    UnDoWaveletFirstStage(y_.data(), u_.data(), v_.data(), c, w_, h_);
    UnDoWaveletSecondStage(y_.data(), u_.data(), v_.data(), c, w_, h_, secondShift);
    UnDoWaveletLastStageY(y_.data(), yPlane_.data(), w_, h_, lastShift, type);
    std::vector<uint8_t> out(static_cast<std::size_t>(w_) * h_ * 3);
    if (colour_) {
      UnDoWaveletLastStageCbCr(u_.data(), v_.data(), uPlane_.data(), vPlane_.data(), w_, h_,
                               lastShift, type);
      YmCrCb2RGB(yPlane_.data(), uPlane_.data(), vPlane_.data(), rgb_.data(), w_, h_);
      // Keeps the first three of each pixel's four bytes in rgb_.
      for (std::size_t k = 0; k < static_cast<std::size_t>(w_) * h_; ++k) {
        std::copy_n(rgb_.begin() + static_cast<std::ptrdiff_t>(4 * k), 3,
                    out.begin() + static_cast<std::ptrdiff_t>(3 * k));
      }
    } else {
      // Black-and-white output repeats the luma value in all three channels.
      for (std::size_t k = 0; k < yPlane_.size(); ++k) {
        out[3 * k] = out[3 * k + 1] = out[3 * k + 2] = yPlane_[k];
      }
    }
    return out;
  }

 private:
  unsigned w_, h_;
  bool colour_;
  std::vector<int16_t> y_, u_, v_;
  std::vector<uint8_t> yPlane_, uPlane_, vPlane_, rgb_;
};

TEST(RecordingRoundTrip, DecodedFramesEqualTheReconstructionPictureForPicture) {
  const ostrel::testing::ScratchDir scratch;
  const std::filesystem::path& dir = scratch.path();
  for (const bool colour : {true, false}) {
    for (const char* pattern : {"clock", "detail"}) {
      SCOPED_TRACE(::testing::Message() << pattern << (colour ? " colour" : " bw"));
      MakerOptions o;
      o.output = (dir / "rec.bin").string();
      o.reconPath = (dir / "recon.bgr").string();
      o.pattern = pattern;
      o.width = 64;
      o.height = 48;
      o.colour = colour;
      o.frames = 30;
      o.intraEvery = 7;
      o.sections = 2;
      // Frame 4 is dropped so that one coded frame has to stand for two pictures.
      o.dropFrames = {4};
      std::string error;
      auto coder =
          makeEncoderFrameCoder(o.width, o.height, o.colour, deadZoneForQuality(o.quality), error);
      ASSERT_TRUE(coder) << error;
      MakeSummary summary;
      ASSERT_TRUE(makeRecording(o, *coder, summary, error)) << error;

      const auto r = testing::readByRules(readAll(o.output));
      const auto recon = readAll(o.reconPath);
      ASSERT_GT(r.frames.size(), 2U);
      const auto& first = r.frames[1];
      // Sizes are coded in steps of 8, as code + 1 times 8. In colour mode 2 the height is 8 less,
      // so widthCode 7 gives a width of 64.
      const unsigned width = (first.widthCode + 1U) * 8;
      const unsigned height = (first.heightCode + 1U) * 8 - (first.colourMode == 2 ? 8 : 0);
      ASSERT_EQ(width, o.width);
      ASSERT_EQ(height, o.height);
      Decoder decoder(width, height, first.colourMode == 2);
      const std::size_t pictureBytes = static_cast<std::size_t>(width) * height * 3;
      std::size_t shown = 0;
      uint8_t secondShift = 0;
      uint8_t lastShift = 0;
      for (std::size_t i = 1; i < r.frames.size(); ++i) {  // frame 0 is the lead-in copy
        const auto& f = r.frames[i];
        ASSERT_TRUE(f.checkOk);
        // Shifts come from the latest intra frame, and the inter frames after it reuse them.
        if (f.intra) {
          secondShift = f.secondShift;
          lastShift = f.lastShift;
        }
        const auto picture = decoder.decode(f, secondShift, lastShift);
        // At a section start the picture counts once. Elsewhere the 8-bit counter difference gives
        // the repeat count, with wrap-around: counters 3 then 5, after a dropped frame, give two
        // pictures, and 255 then 1 also gives two.
        const bool sectionStart = f.section != r.frames[i - 1].section || i == 1;
        const unsigned repeats =
            sectionStart ? 1 : static_cast<uint8_t>(f.counter - r.frames[i - 1].counter);
        for (unsigned k = 0; k < repeats; ++k, ++shown) {
          ASSERT_LE((shown + 1) * pictureBytes, recon.size());
          ASSERT_TRUE(std::equal(picture.begin(), picture.end(),
                                 recon.begin() + static_cast<std::ptrdiff_t>(shown * pictureBytes)))
              << "picture " << shown;
        }
      }
      EXPECT_EQ(shown, summary.pictures);
      EXPECT_EQ(shown * pictureBytes, recon.size());
      // The summary's picture count must still equal the requested frames, even with frame 4
      // dropped.
      EXPECT_EQ(summary.pictures, o.frames);  // the dropped frame is shown as a repeat
    }
  }
}

}  // namespace
}  // namespace ostrel::mkrec
