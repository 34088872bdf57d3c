// Arbitrary intra trailers and frame bytes through producePicture with the decoder linked
// in: names, decoding, 24-bit conversion and the clipped stamp must stay inside every
// buffer. Input: 26 trailer bytes, one control byte (bit 0 frame type, bit 1 stamp, bit 2
// begins an output file, bit 3 stream started), then the frame. Width and height codes are
// kept below 32 (pictures up to 256 x 256) so that a run stays quick; the largest sizes are
// exercised by the decoder binding's tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "media/dib_image.h"
#include "pipeline/frame_output.h"

namespace {

constexpr uint8_t kSizeCodeMask = 31;

class NullHost final : public ostrel::FrameOutputHost {
 public:
  void setWavSampleRate(uint32_t) override {}
  void resetReaderCounts() override {}
  void correctAudioSync() override {}
};

// A mask of the right shape whose glyphs have every pixel set, so every overlay write happens.
bool setFullMask(ostrel::FrameOutput& output) {
  ostrel::BmpPicture p;
  p.width = static_cast<int32_t>(ostrel::kMaskWidth);
  p.height = static_cast<int32_t>(ostrel::kMaskHeight);
  p.bitsPerPixel = 1;
  p.rowSize = static_cast<uint32_t>(ostrel::dibRowSize(ostrel::kMaskWidth, 1));
  p.palette.resize(2);
  p.pixels.assign(size_t{p.rowSize} * ostrel::kMaskHeight, 0);
  ostrel::DibImage mask;
  mask.adopt(std::move(p));
  return output.setMask(mask);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ostrel;
  if (size < kIntraTrailerLength + 1) {
    return 0;
  }
  static FrameOutput output;  // kept between inputs like the job's: buffers only grow
  static const bool maskSet = setFullMask(output);
  if (!maskSet) {
    __builtin_trap();
  }
  PictureHeader header;
  std::copy_n(data, kIntraTrailerLength, header.bytes.begin());
  header.bytes[kIntraTrailerLength - 21] &= kSizeCodeMask;
  header.bytes[kIntraTrailerLength - 20] &= kSizeCodeMask;
  const uint8_t control = data[kIntraTrailerLength];
  const uint8_t* frame = data + kIntraTrailerLength + 1;
  const size_t frameSize = size - kIntraTrailerLength - 1;

  const DecoderEntryPoints decoder{UnDoStream,
                                   UnDoWaveletFirstStage,
                                   UnDoWaveletSecondStage,
                                   UnDoWaveletLastStageY,
                                   UnDoWaveletLastStageCbCr,
                                   YmCrCb2RGB};
  NullHost host;
  std::string path = "out/clip.avi";
  const CutFrame cut{&header, static_cast<uint8_t>(control & 1), frame, frameSize,
                     (control & 8) != 0};
  // The first picture of a run always names its file (the settings come from it).
  const bool begins = (control & 4) != 0 || output.settings().width == 0;
  output.settings().fileNumber = 0;
  output.stamp().restart(header);
  const Bitmap24& picture =
      output.producePicture({decoder, cut, begins, (control & 2) != 0, path, host});
  if (!picture.holdsPicture()) {
    __builtin_trap();
  }
  return 0;
}
