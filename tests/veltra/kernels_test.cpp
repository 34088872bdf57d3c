// Every SSE2 and AVX2 kernel against its scalar twin: random and extreme inputs, outputs
// dirtied beforehand, every byte compared (the whole buffer, so a write outside the area shows
// too). Sizes are chosen around the vector steps of both sets, so the ends that go to the
// narrower kernels are covered as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "veltra.h"
#include "veltra_kernels.h"
#include "veltra_test_support.h"

namespace {

using veltra::WaveletKernels;

// How input values are drawn.
enum class Fill { Random, AllMin, AllMax, NearWrap, SmallRandom };
// Compares each SSE2 and AVX2 wavelet, colour and resampling kernel with the scalar kernel in the
// same slot. Both run on copies of the same input and output, and the whole buffers are then
// compared element by element. KernelCheck is parameterised on the vector set. SetUp skips a set
// that vectorKernels reports as absent. TearDown restores the set that was active when the fixture
// was built, because the whole-decode test switches the global selection that KernelSelection
// later reads.
constexpr Fill kFills[] = {Fill::Random, Fill::AllMin, Fill::AllMax, Fill::NearWrap,
                           Fill::SmallRandom};
// Names a fill for failure messages; the return after the switch is reached only by a value
// outside the enum.
const char* fillName(Fill f) {
  switch (f) {
    case Fill::Random:
      return "random";
    case Fill::AllMin:
      return "all-min";
    case Fill::AllMax:
      return "all-max";
    case Fill::NearWrap:
      return "near-wrap";
    case Fill::SmallRandom:
      return "small";
  }
  return "?";
}

using veltra_test::kernelSetName;

// Any set other than Avx2 maps to the SSE2 kernels; a null result is what SetUp turns into a skip.
const WaveletKernels* vectorKernels(veltra::KernelSet set) {
  return set == veltra::KernelSet::Avx2 ? veltra::avx2Kernels() : veltra::sse2Kernels();
}

class KernelCheck : public ::testing::TestWithParam<veltra::KernelSet> {
 protected:
  void SetUp() override {
    if (vectorKernels(GetParam()) == nullptr) {
      GTEST_SKIP() << "no " << kernelSetName(GetParam())
                   << " kernels here (not in this build, or the processor lacks them)";
    }
  }
  void TearDown() override { veltra::selectKernels(kDefaultSet); }
  const WaveletKernels& ref() { return veltra::scalarKernels(); }
  const WaveletKernels& opt() { return *vectorKernels(GetParam()); }

  // Returns n coefficients for one fill. The distributions are made per call, but all of them draw
  // from rng_, so each call continues one fixed sequence.
  std::vector<int16_t> coefficients(std::size_t n, Fill fill) {
    std::vector<int16_t> v(n);
    std::uniform_int_distribution<int> any(-32768, 32767), near(-40, 40), small(-300, 300);
    for (int16_t& x : v) {
      switch (fill) {
        case Fill::Random:
          x = static_cast<int16_t>(any(rng_));
          break;
        case Fill::AllMin:
          x = -32768;
          break;
        case Fill::AllMax:
          x = 32767;
          break;
        case Fill::NearWrap:
          // Adds a draw of -20..20 (near / 2) to an extreme in int, then casts, so values past
          // either end wrap round: 32767 + 5 becomes -32764.
          x = static_cast<int16_t>((rng_() & 1 ? 32767 : -32768) + (near(rng_) / 2));
          break;
        case Fill::SmallRandom:
          x = static_cast<int16_t>(small(rng_));
          break;
      }
    }
    return v;
  }
  // Returns bytes for the 8-bit inputs and outputs; Random and SmallRandom both fall to plain
  // random bytes here.
  std::vector<uint8_t> bytes(std::size_t n, Fill fill) {
    std::vector<uint8_t> v(n);
    for (uint8_t& x : v) {
      switch (fill) {
        case Fill::AllMin:
          x = 0;
          break;
        case Fill::AllMax:
          x = 255;
          break;
        case Fill::NearWrap:
          // Half the bytes are 254 or 255 and the other half 0 or 1, so values sit at both ends of
          // the byte range.
          x = static_cast<uint8_t>(rng_() & 1 ? 254 + (rng_() & 1) : (rng_() & 1));
          break;
        default:
          x = static_cast<uint8_t>(rng_());
      }
    }
    return v;
  }
  // Random bytes placed in an output before a kernel runs, so a byte that one kernel writes and
  // the other leaves shows as a difference.
  std::vector<uint8_t> dirty(std::size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& x : v) {
      x = static_cast<uint8_t>(rng_());
    }
    return v;
  }

  template <typename T>
  void expectSame(const std::vector<T>& want, const std::vector<T>& got, const std::string& what) {
    // In every call here want and got have the same size, which std::mismatch with three iterators
    // needs.
    const auto diff = std::mismatch(want.begin(), want.end(), got.begin());
    if (diff.first != want.end()) {
      // Unary + makes uint8_t values print as numbers rather than as characters.
      ADD_FAILURE() << what << ": first difference at element " << (diff.first - want.begin())
                    << " of " << want.size() << ": scalar " << +*diff.first << ", "
                    << kernelSetName(GetParam()) << " " << +*diff.second;
    }
  }

  // The fixed seed makes every run draw the same inputs, so a failure repeats.
  std::mt19937 rng_{20261212};
  // This is read when the fixture is built, before the test body calls selectKernels, so TearDown
  // puts back the start-up set.
  const veltra::KernelSet kDefaultSet = veltra::activeKernels();
};

// Shift counts sit at, next to and far past 16 and 32, up to the largest unsigned value, so the
// vector kernels must treat every count as the scalar kernel does.
constexpr unsigned kShifts[] = {0, 1, 3, 7, 15, 16, 17, 31, 32, 255, 0x80000000u, 0xFFFFFFFFu};
// Block counts on both sides of 4 and 8, plus 88 for a long run.
constexpr std::size_t kBlockCounts[] = {1, 2, 3, 4, 5, 7, 8, 9, 88};

TEST_P(KernelCheck, FirstStage) {
  for (Fill fill : kFills) {
    for (std::size_t count : {1u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 17u, 88u}) {
      const auto input = coefficients(count * 64, fill);
      auto want = input, got = input;
      ref().firstStage(want.data(), count);
      opt().firstStage(got.data(), count);
      expectSame(want, got,
                 std::string("firstStage ") + fillName(fill) + " blocks " + std::to_string(count));
    }
  }
}

TEST_P(KernelCheck, SecondStage) {
  for (Fill fill : kFills) {
    for (std::size_t count : kBlockCounts) {
      for (unsigned shift : kShifts) {
        // Eight coefficients past the last block are part of the compared buffer too.
        const auto input = coefficients(count * 64 + 8, fill);
        auto want = input, got = input;
        ref().secondStage(want.data(), count, shift);
        opt().secondStage(got.data(), count, shift);
        expectSame(want, got,
                   std::string("secondStage ") + fillName(fill) + " blocks " +
                       std::to_string(count) + " shift " + std::to_string(shift));
      }
    }
  }
}

TEST_P(KernelCheck, LastStageRows) {
  struct Kernel {
    const char* name;
    // Pointer to a WaveletKernels member. All four row kernels share lumaIntra's type, so one loop
    // calls each of them on ref() and opt().
    decltype(WaveletKernels::lumaIntra) WaveletKernels::*member;
    std::size_t columnsPerBlock;
  };
  const Kernel kernels[] = {{"lumaIntra", &WaveletKernels::lumaIntra, 8},
                            {"lumaInter", &WaveletKernels::lumaInter, 8},
                            {"chromaIntra", &WaveletKernels::chromaIntra, 4},
                            {"chromaInter", &WaveletKernels::chromaInter, 4}};
  for (const Kernel& k : kernels) {
    for (Fill fill : kFills) {
      for (std::size_t count : kBlockCounts) {
        for (unsigned shift : kShifts) {
          const auto blocks = coefficients(count * 64, fill);
          // Eight output rows of count * columnsPerBlock bytes: 8 per block for luma, 4 for
          // chroma. With 3 luma blocks the stride is 29, and bytes 24..28 of each row must come
          // out the same.
          const std::size_t stride = count * k.columnsPerBlock + 5;  // padding stays untouched
          // Fills other than Random also prefill the output with that fill's bytes, so the output
          // holds extreme values beforehand.
          auto want = fill == Fill::Random ? dirty(stride * 8) : bytes(stride * 8, fill);
          auto got = want;
          (ref().*k.member)(blocks.data(), count, want.data(), stride, shift);
          (opt().*k.member)(blocks.data(), count, got.data(), stride, shift);
          expectSame(want, got,
                     std::string(k.name) + " " + fillName(fill) + " blocks " +
                         std::to_string(count) + " shift " + std::to_string(shift));
        }
      }
    }
  }
}

TEST_P(KernelCheck, ColourRow) {
  for (Fill fill : kFills) {
    for (std::size_t width : {8u, 16u, 24u, 32u, 40u, 48u, 56u, 72u, 704u}) {
      const auto y = bytes(width, fill);
      // For AllMin, chroma is all 255 while luma is all 0, pairing opposite extremes.
      const auto u = bytes(width / 2, fill == Fill::AllMin ? Fill::AllMax : fill);
      const auto v = bytes(width / 2, fill);
      // The 16 bytes past the width * 4 bytes of the row must keep their dirtied values on both
      // paths.
      auto want = dirty(width * 4 + 16), got = want;
      ref().colourRow(y.data(), u.data(), v.data(), want.data(), width);
      opt().colourRow(y.data(), u.data(), v.data(), got.data(), width);
      expectSame(want, got,
                 std::string("colourRow ") + fillName(fill) + " width " + std::to_string(width));
    }
  }
}

TEST_P(KernelCheck, ResamplingRows) {
  for (Fill fill : kFills) {
    for (std::size_t width : {8u, 16u, 24u, 32u, 40u, 56u, 680u}) {
      const auto a = bytes(width, fill);
      // For AllMin the second row is random, so averages against 0 are covered too.
      const auto b = bytes(width, fill == Fill::AllMin ? Fill::Random : fill);
      auto want = dirty(width * 4 + 16), got = want;
      ref().greyRow(a.data(), want.data(), width);
      opt().greyRow(a.data(), got.data(), width);
      expectSame(want, got,
                 std::string("greyRow ") + fillName(fill) + " width " + std::to_string(width));
      // averageRow runs on the buffers greyRow left, which are equal on both sides once the
      // previous check passes.
      ref().averageRow(a.data(), b.data(), want.data(), width);
      opt().averageRow(a.data(), b.data(), got.data(), width);
      expectSame(want, got,
                 std::string("averageRow ") + fillName(fill) + " width " + std::to_string(width));
    }
  }
}

// The exports give the same pictures whichever set is selected.
TEST_P(KernelCheck, WholeDecodeIsTheSameOnBothPaths) {
  constexpr unsigned kW = 64, kH = 48;
  constexpr std::size_t kBlocks = (kW / 8) * (kH / 8);
  // Random bytes of the full worst-case length for 64 x 48, so the decoder may read as far as the
  // documented bound.
  const auto stream = bytes(VELTRA_MAX_STREAM_BYTES(kW, kH), Fill::Random);
  // The Y, U and V planes in one buffer: 64 * 48 bytes of Y, then half that for each of U and V,
  // as the pointers below split it.
  const auto previous = bytes(kW * kH * 2, Fill::Random);
  auto decode = [&](veltra::KernelSet set, int inter) {
    EXPECT_TRUE(veltra::selectKernels(set));
    EXPECT_EQ(veltra::activeKernels(), set);
    std::vector<int16_t> y(kBlocks * 64), u(y.size()), v(y.size());
    std::vector<uint8_t> planes(previous.begin(), previous.end());
    uint8_t* yPlane = planes.data();
    uint8_t* uPlane = yPlane + kW * kH;
    uint8_t* vPlane = uPlane + kW * kH / 2;
    // Holds the RGB output of 64 * 48 four-byte pixels, then room for the 680 x 512 resampled
    // picture.
    std::vector<uint8_t> out(kW * kH * 4 + 680 * 512 * 4);
    UnDoStream(stream.data(), y.data(), u.data(), v.data(), 1, 1, kW, kH, 0);
    UnDoWaveletFirstStage(y.data(), u.data(), v.data(), 1, kW, kH);
    UnDoWaveletSecondStage(y.data(), u.data(), v.data(), 1, kW, kH, 2);
    UnDoWaveletLastStageY(y.data(), yPlane, kW, kH, 3, inter);
    UnDoWaveletLastStageCbCr(u.data(), v.data(), uPlane, vPlane, kW, kH, 3, inter);
    YmCrCb2RGB(yPlane, uPlane, vPlane, out.data(), kW, kH);
    // A 680 x 256 grey source cycled from the decoded planes, so the resampling runs on data the
    // selected set produced.
    std::vector<uint8_t> grey(680 * 256);
    for (std::size_t i = 0; i < grey.size(); ++i) {
      grey[i] = planes[i % planes.size()];
    }
    Aproximate_to_680_512(grey.data(), out.data() + kW * kH * 4);
    // The planes are appended so they are compared as well.
    out.insert(out.end(), planes.begin(), planes.end());
    return out;
  };
  // Each mode is decoded first with the scalar set, then with the set under test.
  for (int inter : {0, 1}) {
    const auto want = decode(veltra::KernelSet::Scalar, inter);
    const auto got = decode(GetParam(), inter);
    expectSame(want, got, "whole decode inter " + std::to_string(inter));
  }
}

INSTANTIATE_TEST_SUITE_P(VectorSets, KernelCheck,
                         ::testing::Values(veltra::KernelSet::Sse2, veltra::KernelSet::Avx2),
                         [](const ::testing::TestParamInfo<veltra::KernelSet>& param) {
                           return std::string(kernelSetName(param.param));
                         });

// The library starts on the widest set the processor can run.
TEST(KernelSelection, StartsOnTheWidestAvailableSet) {
  // Avx2 if its kernels exist, otherwise Sse2, otherwise Scalar. This holds only if every
  // KernelCheck TearDown has put the start-up set back.
  const auto want = veltra::avx2Kernels() != nullptr   ? veltra::KernelSet::Avx2
                    : veltra::sse2Kernels() != nullptr ? veltra::KernelSet::Sse2
                                                       : veltra::KernelSet::Scalar;
  EXPECT_EQ(veltra::activeKernels(), want);
}

}  // namespace
