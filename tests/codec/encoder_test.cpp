// Encoder to decoder round trips: picture quality, closed-loop difference frames, skipped
// macroblocks, the bit budget and the settings the encoder refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "codec/encoder.h"
#include "scene.h"

namespace ostrel::codec {
namespace {

using testing::DecoderDriver;
using testing::makeScenePlanes;
using testing::psnr;

constexpr unsigned kWidth = 176;
constexpr unsigned kHeight = 144;
constexpr std::size_t kMacroblocks = (kWidth / 8) * (kHeight / 8);

EncoderSettings sceneSettings(bool colour) {
  EncoderSettings s;
  s.width = kWidth;
  s.height = kHeight;
  s.colour = colour;
  s.secondStageShift = 1;
  s.lastStageShiftCode = 0;  // level-1 details in steps of 4
  return s;
}

double lumaPsnr(const Planes& a, const Planes& b) {
  return psnr(a.y, b.y);
}

double chromaPsnr(const Planes& a, const Planes& b) {
  return std::min(psnr(a.u, b.u), psnr(a.v, b.v));
}

// Quality floors for shifts 1 and 2 (level-2 details in steps of 2, level-1 details in
// steps of 4, level 3 and the mean in steps of 1). A uniform quantiser of step q adds an
// error of variance q^2/12 per coefficient, and each pixel is the sum of one coefficient
// of every band of every level: 3 * 16/12 + 3 * 4/12 + 3 * 1/12 + 1/12 = 5.3, that is
// 40.9 dB when every band is busy, as in the noisy scene. The floor leaves 2 dB for the
// code set's coarser steps above 15 and for saturation; a wrong band, order, sign or
// scale costs far more. Chroma is smooth (few busy bands) and does much better.
constexpr double kLumaFloorDb = 39.0;
constexpr double kChromaFloorDb = 45.0;

TEST(EncoderRoundTrip, IntraPictureDecodesToTheReconstructionAboveTheFloor) {
  for (bool colour : {false, true}) {
    auto encoder = Encoder::create(sceneSettings(colour));
    ASSERT_TRUE(encoder);
    const Planes scene = makeScenePlanes(kWidth, kHeight, colour, 0);
    const auto frame = encoder->encode(scene, FrameType::Intra);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->type, FrameType::Intra);
    EXPECT_EQ(frame->bytes.size(), (frame->bitCount + 7) / 8);
    EXPECT_EQ(frame->macroblocksCoded, kMacroblocks);

    DecoderDriver decoder(kWidth, kHeight, colour);
    ASSERT_EQ(decoder.decode(*frame), 0);
    EXPECT_EQ(decoder.planes().y, encoder->reconstruction().y);
    EXPECT_EQ(decoder.planes().u, encoder->reconstruction().u);
    EXPECT_EQ(decoder.planes().v, encoder->reconstruction().v);

    const double luma = lumaPsnr(scene, decoder.planes());
    std::printf("intra %s: %zu bytes, luma PSNR %.2f dB", colour ? "colour" : "grey",
                frame->bytes.size(), luma);
    EXPECT_GT(luma, kLumaFloorDb);
    if (colour) {
      const double chroma = chromaPsnr(scene, decoder.planes());
      std::printf(", chroma PSNR %.2f dB", chroma);
      EXPECT_GT(chroma, kChromaFloorDb);
    }
    std::printf("\n");
  }
}

TEST(EncoderRoundTrip, FinerShiftsGiveBetterPictures) {
  // (second-stage shift, last-stage shift code): code 254 is a last-stage shift of 0.
  const std::pair<uint8_t, uint8_t> coarseToFine[] = {{3, 2}, {2, 1}, {1, 0}, {0, 254}};
  const Planes scene = makeScenePlanes(kWidth, kHeight, false, 0);
  double previous = 0;
  std::size_t previousBytes = 0;
  for (const auto& [second, lastCode] : coarseToFine) {
    EncoderSettings s = sceneSettings(false);
    s.secondStageShift = second;
    s.lastStageShiftCode = lastCode;
    auto encoder = Encoder::create(s);
    ASSERT_TRUE(encoder);
    const auto frame = encoder->encode(scene, FrameType::Intra);
    ASSERT_TRUE(frame);
    const double quality = lumaPsnr(scene, encoder->reconstruction());
    std::printf("shifts %u/%u: %zu bytes, luma PSNR %.2f dB\n", second, lastStageShift(lastCode),
                frame->bytes.size(), quality);
    EXPECT_GT(quality, previous);
    EXPECT_GT(frame->bytes.size(), previousBytes);
    previous = quality;
    previousBytes = frame->bytes.size();
  }
  EXPECT_GT(previous, 40.0);  // shifts 0/0: only rounding to the code set is left
}

TEST(EncoderRoundTrip, DifferenceFramesOfAMovingSceneDoNotDrift) {
  auto encoder = Encoder::create(sceneSettings(true));
  ASSERT_TRUE(encoder);
  DecoderDriver decoder(kWidth, kHeight, true);
  constexpr unsigned kFrames = 24;
  double first = 0;
  for (unsigned t = 0; t < kFrames; ++t) {
    const Planes scene = makeScenePlanes(kWidth, kHeight, true, t);
    const FrameType type = t == 0 ? FrameType::Intra : FrameType::Difference;
    const auto frame = encoder->encode(scene, type);
    ASSERT_TRUE(frame);
    ASSERT_EQ(decoder.decode(*frame), 0);
    ASSERT_EQ(decoder.planes().y, encoder->reconstruction().y) << "frame " << t;
    ASSERT_EQ(decoder.planes().u, encoder->reconstruction().u) << "frame " << t;
    ASSERT_EQ(decoder.planes().v, encoder->reconstruction().v) << "frame " << t;
    const double luma = lumaPsnr(scene, decoder.planes());
    if (t == 0) {
      first = luma;
    }
    if (t % 6 == 0 || t == kFrames - 1) {
      std::printf("frame %2u (%s): %6zu bytes, %4zu of %zu macroblocks coded, luma %.2f dB\n", t,
                  t == 0 ? "intra" : "diff", frame->bytes.size(), frame->macroblocksCoded,
                  kMacroblocks, luma);
    }
    // Flat quality: every difference frame is as good as the intra frame, give or take;
    // still parts of the scene are left alone.
    EXPECT_GT(luma, first - 1.0) << "frame " << t;
    if (t > 0) {
      EXPECT_LT(frame->macroblocksCoded, kMacroblocks / 2) << "frame " << t;
    }
    EXPECT_GT(chromaPsnr(scene, decoder.planes()), kChromaFloorDb) << "frame " << t;
  }
}

TEST(EncoderRoundTrip, UnchangedMacroblocksCostOneBitEach) {
  for (bool colour : {false, true}) {
    auto encoder = Encoder::create(sceneSettings(colour));
    ASSERT_TRUE(encoder);
    DecoderDriver decoder(kWidth, kHeight, colour);
    const auto intra =
        encoder->encode(makeScenePlanes(kWidth, kHeight, colour, 0), FrameType::Intra);
    ASSERT_TRUE(intra);
    ASSERT_EQ(decoder.decode(*intra), 0);

    // The picture the decoder already shows: every macroblock is unchanged.
    Planes shown = encoder->reconstruction();
    auto frame = encoder->encode(shown, FrameType::Difference);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->bitCount, kMacroblocks);
    EXPECT_EQ(frame->bytes.size(), (kMacroblocks + 7) / 8);
    EXPECT_TRUE(
        std::all_of(frame->bytes.begin(), frame->bytes.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(frame->macroblocksCoded, 0u);
    ASSERT_EQ(decoder.decode(*frame), 0);
    EXPECT_EQ(decoder.planes().y, shown.y);

    // A change inside one macroblock (row 2, column 3) codes that macroblock alone.
    shown.y[(2 * 8 + 5) * kWidth + 3 * 8 + 1] ^= 0x40;
    frame = encoder->encode(shown, FrameType::Difference);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->macroblocksCoded, 1u);
    ASSERT_EQ(decoder.decode(*frame), 0);
    EXPECT_EQ(decoder.planes().y, encoder->reconstruction().y);
    EXPECT_EQ(decoder.planes().u, encoder->reconstruction().u);
  }
}

TEST(EncoderBudget, FramesFitTheirBudgetAndLoseQualityGracefully) {
  const Planes scene = makeScenePlanes(kWidth, kHeight, true, 0);
  auto unbounded = Encoder::create(sceneSettings(true));
  ASSERT_TRUE(unbounded);
  const std::size_t fullBits = unbounded->encode(scene, FrameType::Intra)->bitCount;
  double previous = 99;
  for (double fraction : {0.7, 0.5, 0.3}) {
    EncoderSettings s = sceneSettings(true);
    s.bitBudget = static_cast<std::size_t>(fullBits * fraction);
    auto encoder = Encoder::create(s);
    ASSERT_TRUE(encoder);
    const auto frame = encoder->encode(scene, FrameType::Intra);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->withinBudget);
    EXPECT_LE(frame->bitCount, s.bitBudget);
    EXPECT_GT(frame->bitCount + 200, s.bitBudget) << "budget left unused";
    EXPECT_GT(frame->deadZoneUsed, 0);
    DecoderDriver decoder(kWidth, kHeight, true);
    ASSERT_EQ(decoder.decode(*frame), 0);
    EXPECT_EQ(decoder.planes().y, encoder->reconstruction().y);
    const double quality = lumaPsnr(scene, decoder.planes());
    std::printf("budget %.0f%%: %zu of %zu bits, dead zone %d, luma PSNR %.2f dB\n", fraction * 100,
                frame->bitCount, s.bitBudget, frame->deadZoneUsed, quality);
    EXPECT_LT(quality, previous);
    EXPECT_GT(quality, 20.0);
    previous = quality;
  }
}

TEST(EncoderBudget, BudgetsBelowTheSmallestFrame) {
  const Planes scene = makeScenePlanes(kWidth, kHeight, true, 0);
  EncoderSettings s = sceneSettings(true);
  // A colour intra macroblock needs at least 17 + 2 * 15 bits (means only).
  s.bitBudget = kMacroblocks * 47 - 1;
  auto encoder = Encoder::create(s);
  ASSERT_TRUE(encoder);
  const auto intra = encoder->encode(scene, FrameType::Intra);
  ASSERT_TRUE(intra);
  EXPECT_FALSE(intra->withinBudget);
  EXPECT_EQ(intra->bitCount, kMacroblocks * 47);  // the smallest frame there is

  // A difference frame can always fall back to "nothing changed", one bit per macroblock.
  encoder->setBitBudget(kMacroblocks);
  const auto difference =
      encoder->encode(makeScenePlanes(kWidth, kHeight, true, 5), FrameType::Difference);
  ASSERT_TRUE(difference);
  EXPECT_TRUE(difference->withinBudget);
  EXPECT_EQ(difference->bitCount, kMacroblocks);
  EXPECT_EQ(difference->macroblocksCoded, 0u);
}

TEST(EncoderSettingsRules, NewShiftsTakeEffectAtTheNextIntraFrame) {
  auto encoder = Encoder::create(sceneSettings(true));
  ASSERT_TRUE(encoder);
  DecoderDriver decoder(kWidth, kHeight, true);
  const auto decodeFrame = [&](unsigned t, FrameType type) {
    const auto frame = encoder->encode(makeScenePlanes(kWidth, kHeight, true, t), type);
    EXPECT_TRUE(frame);
    EXPECT_EQ(decoder.decode(*frame), 0);
    EXPECT_EQ(decoder.planes().y, encoder->reconstruction().y);
    return std::pair{frame->secondStageShift, frame->lastStageShiftCode};
  };
  using Shifts = std::pair<uint8_t, uint8_t>;
  EXPECT_EQ(decodeFrame(0, FrameType::Intra), Shifts(1, 0));
  encoder->setShifts(18, 20);  // details of both levels vanish at the decoder
  EXPECT_EQ(decodeFrame(1, FrameType::Difference), Shifts(1, 0));
  EXPECT_EQ(decodeFrame(2, FrameType::Intra), Shifts(18, 20));
  EXPECT_EQ(decodeFrame(3, FrameType::Difference), Shifts(18, 20));
}

TEST(EncoderSettingsRules, RefusesBadSizesAndPlanes) {
  const unsigned badSides[] = {0, 12, 4, kMaxDimension + 8};
  for (unsigned side : badSides) {
    EncoderSettings s = sceneSettings(true);
    s.width = side;
    EXPECT_FALSE(Encoder::create(s)) << side;
    s.width = kWidth;
    s.height = side;
    EXPECT_FALSE(Encoder::create(s)) << side;
  }
  EncoderSettings negative = sceneSettings(true);
  negative.deadZone = -1;
  EXPECT_FALSE(Encoder::create(negative));

  auto encoder = Encoder::create(sceneSettings(true));
  ASSERT_TRUE(encoder);
  Planes grey = makePlanes(kWidth, kHeight, false);
  EXPECT_FALSE(encoder->encode(grey, FrameType::Intra));
  Planes shortLuma = makePlanes(kWidth, kHeight, true);
  shortLuma.y.pop_back();
  EXPECT_FALSE(encoder->encode(shortLuma, FrameType::Intra));
  EXPECT_TRUE(encoder->encode(makePlanes(kWidth, kHeight, true), FrameType::Intra));
}

}  // namespace
}  // namespace ostrel::codec
