// producePicture for one 704 x 288 intra frame (colour: height field 296), with and without
// the stamp, against the reference: the library call sequence alone on the same frame.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/encoder.h"
#include "media/dib_image.h"
#include "pipeline/frame_output.h"

namespace {

using namespace ostrel;

constexpr unsigned kWidth = 704;
constexpr unsigned kHeight = 288;

// The six library entry points, passed both to the bare decode and to producePicture, so the two
// benchmarks run the same kernels.
const DecoderEntryPoints kDecoder{UnDoStream,
                                  UnDoWaveletFirstStage,
                                  UnDoWaveletSecondStage,
                                  UnDoWaveletLastStageY,
                                  UnDoWaveletLastStageCbCr,
                                  YmCrCb2RGB};

// Each host callback does nothing, so only the work inside producePicture is timed.
class NullHost final : public FrameOutputHost {
 public:
  void setWavSampleRate(uint32_t) override {}
  void resetReaderCounts() override {}
  void correctAudioSync() override {}
};

struct Fixture {
  PictureHeader header;
  std::vector<uint8_t> frame;
};

// Encodes one intra frame of filler pixels, then writes into the header the fields that describe
// that frame.
Fixture makeFixture(bool colour) {
  codec::EncoderSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.colour = colour;
  auto encoder = codec::Encoder::create(settings);
  codec::Planes planes = codec::makePlanes(kWidth, kHeight, colour);
  // A fixed seed, so every run encodes the same pixels.
  std::mt19937 random(3);
  for (auto* plane : {&planes.y, &planes.u, &planes.v}) {
    for (size_t i = 0; i < plane->size(); ++i) {
      (*plane)[i] = static_cast<uint8_t>((i % 97) + random() % 32);
    }
  }
  Fixture f;
  f.frame = encoder->encode(planes, codec::FrameType::Intra)->bytes;
  // at(k, v) stores v k bytes before kIntraTrailerLength, so the field offsets below count back
  // from there.
  auto at = [&](size_t k, uint8_t v) { f.header.bytes[kIntraTrailerLength - k] = v; };
  at(22, colour ? 2 : 0);
  // 704 / 8 - 1 = 87.
  at(21, kWidth / 8 - 1);
  // Colour: (288 + 8) / 8 - 1 = 36; grey: 288 / 8 - 1 = 35.
  at(20, (colour ? kHeight + 8 : kHeight) / 8 - 1);
  // The encoder's own shift settings, so the header matches the bytes just encoded.
  at(18, settings.secondStageShift);
  at(19, settings.lastStageShiftCode);
  return f;
}

// The reference: decodePicture alone on the same frame, with one set of buffers reused by every
// iteration.
void BM_DecodeCallsOnly(benchmark::State& state) {
  const bool colour = state.range(0) != 0;
  const Fixture f = makeFixture(colour);
  DecodeBuffers buffers;
  const DecodeParameters p{f.frame.data(), f.frame.size(), kWidth, kHeight, colour, 0, 1, 2};
  for (auto _ : state) {
    decodePicture(kDecoder, buffers, p);
    benchmark::DoNotOptimize(buffers.yPlane());
  }
}

void BM_ProducePicture(benchmark::State& state) {
  // Argument 0 chooses colour, argument 1 the stamp.
  const bool colour = state.range(0) != 0;
  const bool stamp = state.range(1) != 0;
  const Fixture f = makeFixture(colour);
  FrameOutput output;
  // A mask of the right shape: an 8 x 96 picture, 1 bit per pixel, a pattern in its glyphs.
  BmpPicture mask;
  mask.width = static_cast<int32_t>(kMaskWidth);
  mask.height = static_cast<int32_t>(kMaskHeight);
  mask.bitsPerPixel = 1;
  mask.rowSize = static_cast<uint32_t>(dibRowSize(kMaskWidth, 1));
  mask.palette.resize(2);
  // Every byte of the 1-bit rows is 0xC3, so each row shows the same pattern.
  mask.pixels.assign(size_t{mask.rowSize} * kMaskHeight, 0xC3);
  DibImage image;
  image.adopt(std::move(mask));
  output.setMask(image);
  NullHost host;
  std::string path = "out.avi";
  const CutFrame cut{&f.header, 0, f.frame.data(), f.frame.size(), false};
  // A first call, outside the timed loop, with the third field true and the stamp off; the timed
  // calls then pass false there.
  output.producePicture({kDecoder, cut, true, false, path, host});
  for (auto _ : state) {
    const Bitmap24& b = output.producePicture({kDecoder, cut, false, stamp, path, host});
    benchmark::DoNotOptimize(b.pixels.data());
  }
}

// 0 runs the grey frame, 1 the colour frame.
BENCHMARK(BM_DecodeCallsOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProducePicture)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
