/*
 * Implements the Encoder. analyse splits a frame into 8 x 8 macroblocks and runs the forward
 * wavelet, quantise applies a dead zone, and the same writeFrame template both counts bits
 * (BitCounter) and writes them (BitWriter). Under a bit budget, the dead zone is searched by
 * doubling and bisection, and leftover bits go to single macroblocks. Each written frame is
 * decoded again by the veltra stages, so the reconstruction planes that difference frames are
 * measured against match the decoder.
 */
#include "codec/encoder.h"

#include <algorithm>

#include "block_coder.h"
#include "codec/bit_writer.h"
#include "forward_wavelet.h"
#include "macroblock.h"
#include "veltra.h"

namespace ostrel::codec {
namespace {

// The decoder reads the whole 32-bit word after the word that holds a frame's last bit.
constexpr std::size_t kDecoderReadAhead = 8;
// A dead zone at which every detail coefficient, even of a difference of full-scale
// pixels, becomes zero: the frame then carries block means only.
constexpr int kDeadZoneAll = 1024;
// The difference-frame offset: the decoder adds (s - 128) to the previous byte.
constexpr float kDifferenceOffset = 128.0f;

bool validSide(unsigned side) {
  // 2048 passes, while 2056, a multiple of 8, fails the size bound.
  return side != 0 && side % kMacroblockSide == 0 && side <= kMaxDimension;
}

}  // namespace

Planes makePlanes(unsigned width, unsigned height, bool colour, uint8_t fill) {
  Planes planes;
  planes.y.assign(static_cast<std::size_t>(width) * height, fill);
  if (colour) {
    // Chroma planes are half width and full height (4:2:2).
    planes.u.assign(static_cast<std::size_t>(width / 2) * height, fill);
    planes.v.assign(static_cast<std::size_t>(width / 2) * height, fill);
  }
  return planes;
}

struct Encoder::State {
  EncoderSettings settings;
  // Set only by create and by Intra frames, so difference frames keep the shifts of the intra
  // trailer before them.
  uint8_t activeSecondShift = 0;  // shifts of the latest intra frame
  uint8_t activeLastShiftCode = 0;
  std::size_t macroblocksPerRow = 0;
  std::size_t macroblockRows = 0;
  std::size_t macroblocks = 0;
  // All zeros until the first frame is decoded into it.
  Planes reconstruction;
  // Real coefficients of the frame being coded, one block of 64 per macroblock.
  std::vector<float> analysisY, analysisU, analysisV;
  // Quantised blocks and, for difference frames, which macroblocks carry records.
  std::vector<int16_t> quantY, quantU, quantV;
  // One byte per macroblock: 1 when it carries records, 0 when a difference frame leaves it
  // unchanged.
  std::vector<uint8_t> coded;
  // The decoder's coefficient buffers and the padded stream, for the reconstruction.
  std::vector<int16_t> decoderY, decoderU, decoderV;
  // Frame bytes followed by kDecoderReadAhead zero bytes for the decoder's word reads.
  std::vector<uint8_t> stream;

  bool planesMatch(const Planes& p) const;
  void analyse(const Planes& picture, FrameType type);
  void quantiseMacroblock(std::size_t mb, int deadZone, FrameType type);
  void quantise(int deadZone, FrameType type);
  void skipAll();
  template <class Sink>
  void writeMacroblock(Sink& sink, std::size_t mb, FrameType type) const;
  template <class Sink>
  void writeFrame(Sink& sink, FrameType type) const;
  std::size_t countBits(FrameType type) const;
  std::size_t macroblockBits(std::size_t mb, FrameType type) const;
  std::size_t spendRemainder(int finer, int coarser, std::size_t budget, FrameType type);
  bool reconstruct(const std::vector<uint8_t>& bytes, FrameType type);
};

bool Encoder::State::planesMatch(const Planes& p) const {
  const std::size_t lumaSize = static_cast<std::size_t>(settings.width) * settings.height;
  // Black-and-white settings require empty u and v planes.
  const std::size_t chromaSize = settings.colour ? lumaSize / 2 : 0;
  return p.y.size() == lumaSize && p.u.size() == chromaSize && p.v.size() == chromaSize;
}

void Encoder::State::analyse(const Planes& picture, FrameType type) {
  const unsigned width = settings.width;
  const unsigned chromaWidth = width / 2;
  const bool difference = type == FrameType::Difference;
  float samples[kBlockCoefficients];
  for (std::size_t by = 0; by < macroblockRows; ++by) {
    for (std::size_t bx = 0; bx < macroblocksPerRow; ++bx) {
      const std::size_t mb = by * macroblocksPerRow + bx;
      for (unsigned r = 0; r < kMacroblockSide; ++r) {
        const std::size_t at = (by * kMacroblockSide + r) * width + bx * kMacroblockSide;
        for (unsigned c = 0; c < kMacroblockSide; ++c) {
          float s = picture.y[at + c];
          if (difference) {
            // Difference sample = source - previous + 128, so an unchanged pixel becomes 128, the
            // flat mean; source 90 over previous 100 gives 118.
            s += kDifferenceOffset - reconstruction.y[at + c];
          }
          samples[r * kMacroblockSide + c] = s;
        }
      }
      forwardLuma(samples, &analysisY[mb * kBlockCoefficients]);
      if (!settings.colour) {
        continue;
      }
      const std::vector<uint8_t>* sources[2] = {&picture.u, &picture.v};
      const std::vector<uint8_t>* previous[2] = {&reconstruction.u, &reconstruction.v};
      std::vector<float>* targets[2] = {&analysisU, &analysisV};
      for (unsigned plane = 0; plane < 2; ++plane) {
        for (unsigned r = 0; r < kMacroblockSide; ++r) {
          // Chroma rows are half as wide; each macroblock covers kChromaBlockWidth chroma columns.
          const std::size_t at = (by * kMacroblockSide + r) * chromaWidth + bx * kChromaBlockWidth;
          for (unsigned c = 0; c < kChromaBlockWidth; ++c) {
            float s = (*sources[plane])[at + c];
            if (difference) {
              s += kDifferenceOffset - (*previous[plane])[at + c];
            }
            samples[r * kChromaBlockWidth + c] = s;
          }
        }
        // Chroma coefficients use the same 64-slot block per macroblock as luma.
        forwardChroma(samples, &(*targets[plane])[mb * kBlockCoefficients]);
      }
    }
  }
}

void Encoder::State::quantiseMacroblock(std::size_t mb, int deadZone, FrameType type) {
  // Uses the active shifts, not the settings, so a shift change that is still pending cannot alter
  // a difference frame.
  const QuantiserSettings q{activeSecondShift, lastStageShift(activeLastShiftCode), deadZone};
  const std::size_t at = mb * kBlockCoefficients;
  quantiseBlock(&analysisY[at], Component::Luma, q, &quantY[at]);
  // A difference macroblock whose records all equal the flat block means no change and is skipped;
  // intra macroblocks are always coded.
  bool flat = isFlatBlock(&quantY[at], Component::Luma);
  if (settings.colour) {
    quantiseBlock(&analysisU[at], Component::Chroma, q, &quantU[at]);
    quantiseBlock(&analysisV[at], Component::Chroma, q, &quantV[at]);
    flat = flat && isFlatBlock(&quantU[at], Component::Chroma) &&
           isFlatBlock(&quantV[at], Component::Chroma);
  }
  coded[mb] = (type == FrameType::Intra || !flat) ? 1 : 0;
}

void Encoder::State::quantise(int deadZone, FrameType type) {
  for (std::size_t mb = 0; mb < macroblocks; ++mb) {
    quantiseMacroblock(mb, deadZone, type);
  }
}

void Encoder::State::skipAll() {
  // Every macroblock unchanged: the difference frame then costs one bit per macroblock.
  std::fill(coded.begin(), coded.end(), uint8_t{0});
}

template <class Sink>
void Encoder::State::writeMacroblock(Sink& sink, std::size_t mb, FrameType type) const {
  // Only difference frames prefix a macroblock with its coded bit.
  if (type == FrameType::Difference) {
    sink.put(coded[mb], 1);
    if (coded[mb] == 0) {
      return;
    }
  }
  const std::size_t at = mb * kBlockCoefficients;
  // Luma record, then U, then V, the order the decoder reads them in.
  writeRecord(sink, &quantY[at], Component::Luma);
  if (settings.colour) {
    writeRecord(sink, &quantU[at], Component::Chroma);
    writeRecord(sink, &quantV[at], Component::Chroma);
  }
}

template <class Sink>
void Encoder::State::writeFrame(Sink& sink, FrameType type) const {
  for (std::size_t mb = 0; mb < macroblocks; ++mb) {
    writeMacroblock(sink, mb, type);
  }
}

std::size_t Encoder::State::countBits(FrameType type) const {
  // Runs the same writer path as the real output, so the count equals writer.bitCount().
  BitCounter counter;
  writeFrame(counter, type);
  return counter.bitCount();
}

std::size_t Encoder::State::macroblockBits(std::size_t mb, FrameType type) const {
  BitCounter counter;
  writeMacroblock(counter, mb, type);
  return counter.bitCount();
}

// The frame fits with the dead zone `coarser` but not with `finer`. Records are
// independent of each other, so macroblocks can be coded with the finer dead zone, in
// raster order, as long as the budget allows; the rest keep the coarser one.
std::size_t Encoder::State::spendRemainder(int finer, int coarser, std::size_t budget,
                                           FrameType type) {
  // Starts from a state known to fit, with every macroblock at the coarser dead zone.
  quantise(coarser, type);
  std::size_t total = countBits(type);
  for (std::size_t mb = 0; mb < macroblocks; ++mb) {
    const std::size_t coarseBits = macroblockBits(mb, type);
    quantiseMacroblock(mb, finer, type);
    const std::size_t fineBits = macroblockBits(mb, type);
    // Subtracting coarseBits cannot underflow, since it is part of total. For example, with total
    // 9000 and budget 9100, a macroblock going from 300 to 450 bits would give 9150 and stays
    // coarse, while one going from 300 to 380 gives 9080 and is kept.
    if (total - coarseBits + fineBits <= budget) {
      total = total - coarseBits + fineBits;
    } else {
      // Restores this macroblock's coarser values and its coded flag, because later counts depend
      // on them.
      quantiseMacroblock(mb, coarser, type);
    }
  }
  return total;
}

bool Encoder::State::reconstruct(const std::vector<uint8_t>& bytes, FrameType type) {
  // The padding is zero filled, so the decoder's read past the last bit sees zeros.
  stream.assign(bytes.size() + kDecoderReadAhead, 0);
  std::copy(bytes.begin(), bytes.end(), stream.begin());
  const unsigned w = settings.width;
  const unsigned h = settings.height;
  const int colour = settings.colour ? 1 : 0;
  // FrameType values are the decoder's mode: 0 intra, 1 difference.
  const int mode = static_cast<int>(type);
  const unsigned lastShift = lastStageShift(activeLastShiftCode);
  int16_t* u = settings.colour ? decoderU.data() : nullptr;
  int16_t* v = settings.colour ? decoderV.data() : nullptr;
  // Stream parse into the coefficient buffers, two inverse wavelet stages, then the last stages
  // write pixels into reconstruction; mode makes a difference frame apply to the bytes already
  // there.
  int status = UnDoStream(stream.data(), decoderY.data(), u, v, colour, colour, w, h, mode);
  // Later stages still run after an earlier one fails; only the combined status is checked.
  status |= UnDoWaveletFirstStage(decoderY.data(), u, v, colour, w, h);
  status |= UnDoWaveletSecondStage(decoderY.data(), u, v, colour, w, h, activeSecondShift);
  status |= UnDoWaveletLastStageY(decoderY.data(), reconstruction.y.data(), w, h, lastShift, mode);
  if (settings.colour) {
    status |= UnDoWaveletLastStageCbCr(u, v, reconstruction.u.data(), reconstruction.v.data(), w, h,
                                       lastShift, mode);
  }
  return status == VELTRA_OK;
}

std::optional<Encoder> Encoder::create(const EncoderSettings& settings) {
  // A negative dead zone is rejected here, whereas setDeadZone clamps it.
  if (!validSide(settings.width) || !validSide(settings.height) || settings.deadZone < 0) {
    return std::nullopt;
  }
  auto state = std::make_unique<State>();
  state->settings = settings;
  state->activeSecondShift = settings.secondStageShift;
  state->activeLastShiftCode = settings.lastStageShiftCode;
  state->macroblocksPerRow = settings.width / kMacroblockSide;
  state->macroblockRows = settings.height / kMacroblockSide;
  state->macroblocks = state->macroblocksPerRow * state->macroblockRows;
  const std::size_t blockValues = state->macroblocks * kBlockCoefficients;
  // All-zero start: the reference for a Difference frame coded before any Intra frame.
  state->reconstruction = makePlanes(settings.width, settings.height, settings.colour);
  state->analysisY.resize(blockValues);
  state->quantY.resize(blockValues);
  state->decoderY.resize(blockValues);
  if (settings.colour) {
    state->analysisU.resize(blockValues);
    state->analysisV.resize(blockValues);
    state->quantU.resize(blockValues);
    state->quantV.resize(blockValues);
    state->decoderU.resize(blockValues);
    state->decoderV.resize(blockValues);
  }
  // One coded flag per macroblock.
  state->coded.resize(state->macroblocks);
  return Encoder(std::move(state));
}

Encoder::Encoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Encoder::Encoder(Encoder&&) noexcept = default;
Encoder& Encoder::operator=(Encoder&&) noexcept = default;
Encoder::~Encoder() = default;

std::optional<EncodedFrame> Encoder::encode(const Planes& picture, FrameType type) {
  State& s = *state_;
  // Only plane sizes are checked, not their contents.
  if (!s.planesMatch(picture)) {
    return std::nullopt;
  }
  // Only an Intra frame writes a trailer, so only it takes up shifts set by setShifts.
  if (type == FrameType::Intra) {
    s.activeSecondShift = s.settings.secondStageShift;
    s.activeLastShiftCode = s.settings.lastStageShiftCode;
  }
  s.analyse(picture, type);

  const std::size_t budget = s.settings.bitBudget;
  // A budget of 0 lets any size fit.
  auto fits = [&](std::size_t bits) { return budget == 0 || bits <= budget; };
  int deadZone = s.settings.deadZone;
  s.quantise(deadZone, type);
  std::size_t bits = s.countBits(type);
  if (!fits(bits)) {
    // The coded size shrinks as the dead zone grows: widen it in doubling steps until the
    // frame fits, then narrow it down by halving the interval.
    int failing = deadZone;
    // -1 means no fitting dead zone has been found yet.
    int passing = -1;
    // Candidates are deadZone + 1, 2, 4, ... capped at kDeadZoneAll. For example, starting from 0
    // with 5 the smallest that fits: 1, 2 and 4 fail, 8 passes, then bisection tries 6 and then 5,
    // ending at failing 4 and passing 5.
    for (int step = 1; failing < kDeadZoneAll; step *= 2) {
      const int candidate = std::min(deadZone + step, kDeadZoneAll);
      s.quantise(candidate, type);
      if (fits(s.countBits(type))) {
        passing = candidate;
        break;
      }
      failing = candidate;
    }
    if (passing >= 0) {
      // Keeps failing too big and passing fitting until they are adjacent.
      while (passing - failing > 1) {
        const int middle = failing + (passing - failing) / 2;
        s.quantise(middle, type);
        (fits(s.countBits(type)) ? passing : failing) = middle;
      }
      deadZone = passing;
      // failing is passing - 1 here, so macroblocks are upgraded by one dead-zone step where bits
      // allow.
      s.spendRemainder(failing, passing, budget, type);
    } else {
      // Nothing fits: an intra frame keeps the quantisation of the last pass and reports being
      // over budget; a difference frame skips every macroblock.
      deadZone = kDeadZoneAll;
      if (type == FrameType::Difference) {
        s.skipAll();
      }
    }
    // Recount after the search; withinBudget is taken from this value.
    bits = s.countBits(type);
  }

  BitWriter writer;
  s.writeFrame(writer, type);
  EncodedFrame frame;
  frame.type = type;
  // Padded to whole bytes; bitCount keeps the exact number of bits.
  frame.bytes = writer.bytes();
  frame.bitCount = writer.bitCount();
  frame.secondStageShift = s.activeSecondShift;
  frame.lastStageShiftCode = s.activeLastShiftCode;
  frame.deadZoneUsed = deadZone;
  frame.withinBudget = fits(bits);
  // Counts macroblocks with coded flag 1, which is all of them for intra.
  frame.macroblocksCoded =
      static_cast<std::size_t>(std::count(s.coded.begin(), s.coded.end(), uint8_t{1}));
  // The frame is returned only when every decoder stage reports success.
  if (!s.reconstruct(frame.bytes, type)) {
    return std::nullopt;
  }
  return frame;
}

const Planes& Encoder::reconstruction() const {
  return state_->reconstruction;
}

const EncoderSettings& Encoder::settings() const {
  return state_->settings;
}

void Encoder::setDeadZone(int deadZone) {
  // Negative values are stored as 0.
  state_->settings.deadZone = std::max(deadZone, 0);
}

void Encoder::setBitBudget(std::size_t bits) {
  state_->settings.bitBudget = bits;
}

void Encoder::setShifts(uint8_t secondStageShift, uint8_t lastStageShiftCode) {
  // Stored only in settings; encode copies them into the active shifts on the next Intra frame.
  state_->settings.secondStageShift = secondStageShift;
  state_->settings.lastStageShiftCode = lastStageShiftCode;
}

}  // namespace ostrel::codec
