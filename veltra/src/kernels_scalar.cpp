// Scalar kernels: the readable statement of each rule, and the reference for the vector
// ones. The build compiles this file without auto-vectorisation.
#include "veltra_format.h"
#include "veltra_kernels.h"

namespace veltra {
namespace {

// The 2 x 2 square of the Haar merge of L with the details h, v, d.
struct Square {
  int16_t topLeft, topRight, bottomLeft, bottomRight;
};

// Expanded, the square is L+h+v+d, L-h+v-d, L+h-v-d, L-h-v+d, each sum wrapped to 16 bits as the
// vector adds do. Example: L 10, h 2, v 4, d 1 give a 12, b 5, c 8, e 3, so 17, 11, 7, 5.
Square haarMerge(int16_t low, int16_t h, int16_t v, int16_t d) {
  const int16_t a = wrapAdd(low, h);
  const int16_t b = wrapAdd(v, d);
  const int16_t c = wrapSub(low, h);
  const int16_t e = wrapSub(v, d);
  return {wrapAdd(a, b), wrapAdd(c, e), wrapSub(a, b), wrapSub(c, e)};
}

constexpr unsigned kLevel2Side = 2;
constexpr unsigned kLevel1Side = 4;

// Replaces L, h, v, d at indices 0..3 in place with the square row by row; secondStage reads those
// four as its 2 x 2 low band, so this stage must run first.
void firstStage(int16_t* blocks, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n) {
    int16_t* block = blocks + n * kBlockCoefficients;
    const Square s = haarMerge(block[0], block[1], block[2], block[3]);
    block[0] = s.topLeft;
    block[1] = s.topRight;
    block[2] = s.bottomLeft;
    block[3] = s.bottomRight;
  }
}

void secondStage(int16_t* blocks, std::size_t count, unsigned shift) {
  for (std::size_t n = 0; n < count; ++n) {
    int16_t* block = blocks + n * kBlockCoefficients;
    // The 4 x 4 result covers indices 0..15, which overlap the level-2 details at 4..15 still
    // being read, so it is built aside and copied back once every position is done.
    int16_t out[kLevel1Side * kLevel1Side];
    for (unsigned r = 0; r < kLevel2Side; ++r) {
      for (unsigned c = 0; c < kLevel2Side; ++c) {
        const unsigned p = r * kLevel2Side + c;
        const Square s = haarMerge(block[p], scaleDetail(block[kLevel2Horizontal + p], shift),
                                   scaleDetail(block[kLevel2Vertical + p], shift),
                                   scaleDetail(block[kLevel2Diagonal + p], shift));
        // Band position (r, c) fills rows 2r, 2r+1 and columns 2c, 2c+1 of the 4 x 4 band; p = 3
        // (r 1, c 1) writes out 10, 11, 14 and 15.
        out[(2 * r) * kLevel1Side + 2 * c] = s.topLeft;
        out[(2 * r) * kLevel1Side + 2 * c + 1] = s.topRight;
        out[(2 * r + 1) * kLevel1Side + 2 * c] = s.bottomLeft;
        out[(2 * r + 1) * kLevel1Side + 2 * c + 1] = s.bottomRight;
      }
    }
    for (unsigned i = 0; i < kLevel1Side * kLevel1Side; ++i) {
      block[i] = out[i];
    }
  }
}

// Intra: the sample saturated. Inter: (sample - 128 + old byte) in 16 bits, saturated.
uint8_t intraByte(int16_t sample, uint8_t) {
  return saturateByte(sample);
}
// A sample of 128 leaves the old byte as it was; sample 130 over old 250 gives 252, and sample 200
// over 250 gives 322, saturated to 255.
uint8_t interByte(int16_t sample, uint8_t old) {
  return saturateByte(wrapAdd(wrapSub(sample, kByteCentre), old));
}

// Store picks intra or inter at compile time; each block covers 8 x 8 pixels, so block n starts 8n
// columns along the row.
template <uint8_t (*Store)(int16_t, uint8_t)>
void lumaRow(const int16_t* blocks, std::size_t count, uint8_t* plane, std::size_t stride,
             unsigned shift) {
  for (std::size_t n = 0; n < count; ++n) {
    const int16_t* block = blocks + n * kBlockCoefficients;
    uint8_t* origin = plane + n * kMacroblockSide;
    for (unsigned r = 0; r < kLevel1Side; ++r) {
      for (unsigned c = 0; c < kLevel1Side; ++c) {
        const unsigned p = r * kLevel1Side + c;
        const Square s = haarMerge(block[p], scaleDetail(block[kLevel1Horizontal + p], shift),
                                   scaleDetail(block[kLevel1Vertical + p], shift),
                                   scaleDetail(block[kLevel1Diagonal + p], shift));
        // Position (r, c) of the 4 x 4 band writes plane rows 2r and 2r+1, columns 2c and 2c+1;
        // the inter Store reads each old byte before overwriting it.
        uint8_t* top = origin + (2 * r) * stride + 2 * c;
        uint8_t* bottom = top + stride;
        top[0] = Store(s.topLeft, top[0]);
        top[1] = Store(s.topRight, top[1]);
        bottom[0] = Store(s.bottomLeft, bottom[0]);
        bottom[1] = Store(s.bottomRight, bottom[1]);
      }
    }
  }
}

template <uint8_t (*Store)(int16_t, uint8_t)>
void chromaRow(const int16_t* blocks, std::size_t count, uint8_t* plane, std::size_t stride,
               unsigned shift) {
  for (std::size_t n = 0; n < count; ++n) {
    const int16_t* block = blocks + n * kBlockCoefficients;
    uint8_t* origin = plane + n * kChromaBlockWidth;
    for (unsigned r = 0; r < kLevel1Side; ++r) {
      for (unsigned c = 0; c < kLevel1Side; ++c) {
        const unsigned p = r * kLevel1Side + c;
        const int16_t low = block[p];
        // Only L and the vertical detail are read: each band position yields one column and two
        // rows, so a block covers 4 x 8 chroma samples.
        const int16_t v = scaleDetail(block[kLevel1Vertical + p], shift);
        uint8_t* top = origin + (2 * r) * stride + c;
        uint8_t* bottom = top + stride;
        *top = Store(wrapAdd(low, v), *top);
        *bottom = Store(wrapSub(low, v), *bottom);
      }
    }
  }
}

void colourRow(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* bgra,
               std::size_t width) {
  // One U, V pair serves pixels 2k and 2k+1. Example: y 100, u 138, v 118 give ud 10, vd -10, so
  // blue 120, green 100 + 10 - 5 = 105, red 90.
  for (std::size_t k = 0; k < width / 2; ++k) {
    const int ud = u[k] - kByteCentre;
    const int vd = v[k] - kByteCentre;
    for (std::size_t x = 2 * k; x < 2 * k + 2; ++x) {
      const int luma = y[x];
      bgra[4 * x + 0] = saturateByte(luma + 2 * ud);
      bgra[4 * x + 1] = saturateByte(luma - vd - (ud >> 1));
      bgra[4 * x + 2] = saturateByte(luma + vd);
      bgra[4 * x + 3] = 0;
    }
  }
}

void writeGrey(uint8_t* pixel, uint8_t g) {
  pixel[0] = g;
  pixel[1] = g;
  pixel[2] = g;
  pixel[3] = 0;
}

void greyRow(const uint8_t* grey, uint8_t* pixels, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    writeGrey(pixels + 4 * x, grey[x]);
  }
}

// Halving each byte before adding keeps the sum at most 254; 255 and 255 give 254, while 1 and 1
// give 0 because the low bits are dropped.
void averageRow(const uint8_t* above, const uint8_t* below, uint8_t* pixels, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    writeGrey(pixels + 4 * x, static_cast<uint8_t>((above[x] >> 1) + (below[x] >> 1)));
  }
}

// The entries follow the field order of WaveletKernels, with decodeFrameStaged as this set's
// parser.
constexpr WaveletKernels kScalar = {
    firstStage,           secondStage,          lumaRow<intraByte>, lumaRow<interByte>,
    chromaRow<intraByte>, chromaRow<interByte>, colourRow,          greyRow,
    averageRow,           decodeFrameStaged,
};

}  // namespace

const WaveletKernels& scalarKernels() {
  return kScalar;
}

}  // namespace veltra
