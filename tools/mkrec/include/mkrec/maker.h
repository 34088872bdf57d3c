// Makes a whole recording: pictures from a scene or a y4m file, coded by a FrameCoder,
// laid out by the RecordingBuilder with audio, section marks and the requested faults,
// and optionally the pictures a converter will show, for comparison.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mkrec/picture.h"
#include "mkrec/recording_builder.h"

namespace ostrel::mkrec {

struct MakerOptions {
  std::string output;
  std::string y4mPath;  // empty: use the pattern
  std::string pattern = "clock";
  unsigned width = 0;  // coded picture size; 0: from the y4m file, else 352 x 288
  unsigned height = 0;
  bool colour = true;
  unsigned frames = 0;  // 0: every picture of the y4m file, or 50 for a scene
  unsigned intraEvery = 25;
  int quality = 80;  // 0..100; 100 codes every detail it can
  unsigned sections = 1;
  unsigned rate = kRateHigh;
  std::string wavPath;
  std::optional<double> toneHz;
  StampFields start;  // time of the first picture and the three further bytes
  uint32_t seed = 1;
  std::set<unsigned> dropFrames;     // frame numbers left out, counted in the counter
  std::set<unsigned> badFrameCheck;  // frame numbers written with a wrong check byte
  unsigned badBlockCheck = 0;
  unsigned zeroBlocks = 0;
  unsigned unknownBlocks = 0;
  std::optional<uint64_t> truncate;  // keep only this many bytes
  std::string reconPath;             // empty: no reconstruction output
};

// One coded picture as the builder needs it.
struct CodedFrame {
  bool intra = true;
  std::vector<uint8_t> bytes;
  uint8_t secondStageShift = 0;
  uint8_t lastStageShiftCode = 0;
};

// The video coder seam: the real one wraps the wavelet encoder; tests use a stand-in.
class FrameCoder {
 public:
  virtual ~FrameCoder() = default;
  // Codes `picture` as an intra frame or as a difference to the last reconstruction.
  // `extraDeadZone` coarsens the coding (used to code a frame differently).
  virtual bool code(const Picture& picture, bool intra, int extraDeadZone, CodedFrame& out) = 0;
  // The decoder's picture after the last coded frame: width x height pixels of blue,
  // green, red, rows bottom line first.
  virtual void reconstructionBgr(std::vector<uint8_t>& out) = 0;
};

struct SectionSummary {
  unsigned firstFrame = 0;
  unsigned frames = 0;    // frame numbers in the section, dropped ones included
  unsigned written = 0;   // frames written (the first section's lead-in not counted)
  unsigned pictures = 0;  // pictures a converter shows, repeats included
};

struct MakeSummary {
  uint64_t bytes = 0;
  std::vector<SectionSummary> sections;
  unsigned pictures = 0;
  unsigned recodedFrames = 0;  // frames coded again to keep a false end marker out
};

// Dead zone used for a quality value.
int deadZoneForQuality(int quality);

// Checks option values that do not depend on the input; empty when they are fine.
std::string validateOptions(const MakerOptions& options);

// Writes the recording (and reconstruction files when asked). False with `error` set on
// any failure.
bool makeRecording(const MakerOptions& options, FrameCoder& coder, MakeSummary& summary,
                   std::string& error);

}  // namespace ostrel::mkrec
