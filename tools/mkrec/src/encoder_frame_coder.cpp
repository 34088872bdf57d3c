/*
 * Adapts the wavelet encoder to the FrameCoder seam. The factory turns size, colour mode and dead
 * zone into encoder settings with a bit budget tied to the largest record the builder takes. Each
 * code call copies the picture into planes sized once at construction, sets the dead zone for that
 * call and encodes. The encoder keeps its reconstruction between calls, which later difference
 * frames and reconstructionBgr read.
 */
#include "mkrec/encoder_frame_coder.h"

#include "codec/colour.h"
#include "codec/encoder.h"

namespace ostrel::mkrec {
namespace {

// Bits a frame may take so that its record stays within what the reader gathers.
constexpr std::size_t kFrameBitBudget = (RecordingBuilder::kMaxRecordSize - 64) * 8;

class EncoderFrameCoder final : public FrameCoder {
 public:
  EncoderFrameCoder(codec::Encoder encoder, int deadZone)
      : encoder_(std::move(encoder)), deadZone_(deadZone) {
    const auto& s = encoder_.settings();
    // The planes are sized once, from the encoder's own settings, and reused for every frame.
    planes_ = codec::makePlanes(s.width, s.height, s.colour);
  }

  bool code(const Picture& picture, bool intra, int extraDeadZone, CodedFrame& out) override {
    // Only the Y and U sizes are compared with the construction-time planes; a mismatch returns
    // false without coding.
    if (picture.y.size() != planes_.y.size() || picture.u.size() != planes_.u.size()) {
      return false;
    }
    planes_.y = picture.y;
    planes_.u = picture.u;
    planes_.v = picture.v;
    // The dead zone is set on every call, so a raised value from one retry does not carry over to
    // the next frame.
    encoder_.setDeadZone(deadZone_ + extraDeadZone);
    auto frame =
        encoder_.encode(planes_, intra ? codec::FrameType::Intra : codec::FrameType::Difference);
    if (!frame) {
      return false;
    }
    // The type reported is the one in the encoder's result, not the one asked for.
    out.intra = frame->type == codec::FrameType::Intra;
    out.bytes = std::move(frame->bytes);
    out.secondStageShift = frame->secondStageShift;
    out.lastStageShiftCode = frame->lastStageShiftCode;
    return true;
  }

  void reconstructionBgr(std::vector<uint8_t>& out) override {
    const auto& s = encoder_.settings();
    const codec::Planes& r = encoder_.reconstruction();
    // The output is sized to width x height x 3 before either path fills it.
    out.resize(static_cast<std::size_t>(s.width) * s.height * 3);
    if (s.colour) {
      codec::pictureFromPlanes(r, s.width, s.height, codec::PixelOrder::Bgr, out.data(),
                               static_cast<std::size_t>(s.width) * 3);
      return;
    }
    // A grey picture repeats each Y value as blue, green and red.
    for (std::size_t i = 0; i < r.y.size(); ++i) {
      out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = r.y[i];
    }
  }

 private:
  codec::Encoder encoder_;
  codec::Planes planes_;
  int deadZone_;
};

}  // namespace

std::unique_ptr<FrameCoder> makeEncoderFrameCoder(unsigned width, unsigned height, bool colour,
                                                  int deadZone, std::string& error) {
  codec::EncoderSettings settings;
  settings.width = width;
  settings.height = height;
  settings.colour = colour;
  settings.deadZone = deadZone;
  // With kMaxRecordSize = 499488 - 4 * 510 = 497448, the budget is (497448 - 64) * 8 = 3979072
  // bits.
  settings.bitBudget = kFrameBitBudget;
  auto encoder = codec::Encoder::create(settings);
  if (!encoder) {
    error = "the encoder refuses a " + std::to_string(width) + "x" + std::to_string(height) +
            " picture";
    return nullptr;
  }
  return std::make_unique<EncoderFrameCoder>(std::move(*encoder), deadZone);
}

}  // namespace ostrel::mkrec
