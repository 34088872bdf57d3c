// Frame output: names the output files, has each cut-out frame decoded, makes the 24-bit
// picture (grey for black-and-white recordings, colour otherwise), draws the recording time
// into it when asked, and hands it on as a bottom-up Bitmap24. Also the running time stamp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "media/bitmap24.h"
#include "media/dib_image.h"
#include "pipeline/decoder_binding.h"
#include "pipeline/recording_format.h"
#include "pipeline/stamp_time.h"

namespace ostrel {

class RecordingReader;

// --- Output settings and names ---------------------------------------------------------------
inline constexpr uint32_t kColourRowsDropped = 8;  // colour mode 2 codes 8 rows fewer

// The picture settings of one output file, taken from the picture header when the stream
// starts and again when each output file is named; fixed within an output file.
struct OutputSettings {
  uint32_t fileNumber = 0;  // 0 at the start of a run; +1 for every output file named
  uint8_t colourMode = 0;
  uint32_t width = 0;   // (width code + 1) * 8
  uint32_t height = 0;  // (height code + 1) * 8, as declared

  // Colour mode, width and height from the header (the file number is left alone).
  void takeFrom(const PictureHeader& header);
  // Rows decoded: height - 8 in colour mode 2 (0 for a declared height of 8), else height.
  uint32_t codedHeight() const;
  // Rows of the picture handed on: the coded height, or the declared height when the coded
  // height is 0 (that picture is black; nothing is decoded).
  uint32_t pictureHeight() const;
};

// "_C_%dx%d_N%d.avi" when the colour mode is not 0, else "_BW_%dx%d_N%d.avi", filled with
// the settings' width and height and `number`.
std::string outputFileSuffix(const OutputSettings& settings, uint32_t number);

// Names the next output file: increases the file number n; removes the previous suffix
// (n > 1) or, for the first file, the first ".avi" in the path (case-sensitive) and
// everything after it; takes the new settings from the header; appends the new suffix.
// The rule works on the text only, whatever the separator.
void nameNextOutputFile(std::string& resultPath, OutputSettings& settings,
                        const PictureHeader& header);

// --- Overlay -------------------------------------------------------------------------------
inline constexpr uint32_t kGlyphCount = 12;  // "0".."9", ":" and ";"
inline constexpr uint32_t kGlyphRows = 8;
inline constexpr uint32_t kMaskWidth = 8;
inline constexpr uint32_t kMaskHeight = kGlyphCount * kGlyphRows;  // 96
inline constexpr uint32_t kOverlayFromRight = 150;                 // start column = W - 150
inline constexpr uint32_t kOverlayFromTop = 10;  // start row = H' - 10 (buffer order)
inline constexpr uint32_t kOverlayBoxRows = 9;
inline constexpr uint32_t kOverlayBoxPixels = 100;
inline constexpr uint8_t kOverlayDarken = 100;
inline constexpr uint32_t kOverlayCharPixels = 5;   // character pitch
inline constexpr uint32_t kOverlayExtraStart = 11;  // character position of the further bytes

// 96 row entries made once per run from the mask picture: entry k is the complement of the
// 8 pixels of mask row k from the top, leftmost pixel in bit 7. Glyph g is entries 8g..8g+7.
struct StampGlyphs {
  std::array<uint8_t, kMaskHeight> rows{};
  // Nullopt when the mask is not 8 x 96 with 1 bit per pixel.
  static std::optional<StampGlyphs> fromMask(const DibImage& mask);
};

// The characters of the stamp with their positions: "hh:mm:ss" (a leading "0" for
// one-digit values, three digits for values above 99, shifting what follows), then from
// position 11 the further bytes as "aa;bb;cc". Returns the glyph index per position, or -1
// for an empty position; `count` receives the number of positions used.
std::array<int8_t, 32> stampCharacters(const StampTime& stamp, size_t& count);

// Draws the stamp into a picture of width x rows pixels of 3 bytes, stride width * 3, in
// buffer row order: darkens the 9 x 100 box at row rows - 10, column width - 150 and sets
// the glyph pixels to white. Pixels outside the picture are skipped (narrow or low
// pictures get the visible part only).
void drawStamp(uint8_t* picture, uint32_t width, uint32_t rows, const StampTime& stamp,
               const StampGlyphs& glyphs);

// --- The 24-bit picture ---------------------------------------------------------------------
// The decoder library's 4-byte pixels (blue, green, red, unused) as 3-byte ones, `pixels`
// of them. With the fastest instruction set the processor has; every form gives the bytes of
// the plain one.
void packPixels24(const uint8_t* bgrx, uint8_t* bgr, size_t pixels);
// The plain form, the reference of the faster ones.
void packPixels24Plain(const uint8_t* bgrx, uint8_t* bgr, size_t pixels);

// --- producePicture ------------------------------------------------------------------------
// What the frame just cut out by the reader is, as frame output reads it.
struct CutFrame {
  const PictureHeader* header = nullptr;  // latest intra trailer
  uint8_t frameType = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool streamStarted = false;
};
CutFrame cutFrameOf(const RecordingReader& reader);

// What producePicture changes outside itself; the job implements it.
class FrameOutputHost {
 public:
  virtual ~FrameOutputHost() = default;
  // The WAV header's sample rate (7500 or 15500) from a new output file's header.
  virtual void setWavSampleRate(uint32_t samplesPerSecond) = 0;
  // A new output file was named: the reader's start skip and repeat count become 0.
  virtual void resetReaderCounts() = 0;
  // Runs correctAudioSync once (called only when the reader's stream has started).
  virtual void correctAudioSync() = 0;
};

struct PictureRequest {
  const DecoderEntryPoints& decoder;
  const CutFrame& frame;
  bool beginsOutputFile = false;  // the worker's firstFile or sectionPending
  bool addMark = false;           // the job's add-mark flag
  std::string& resultPath;        // rewritten when an output file is named
  FrameOutputHost& host;
};

// One per job; kept for the program's life (settings, stamp and decode buffers survive
// between runs, the file number is reset by startRun).
class FrameOutput {
 public:
  // Start of a run: the output file number becomes 0.
  void startRun() { settings_.fileNumber = 0; }
  // The glyph table from the mask picture, once per run; false when the mask has the wrong
  // shape (the job then reports "Error open system file ").
  bool setMask(const DibImage& mask);

  // Names the output file when asked, decodes the frame, makes the 24-bit picture, draws
  // the stamp, runs the audio alignment when the stream has started, and returns the
  // picture. The bitmap stays valid (and unchanged) until the next producePicture call, so
  // repeats reuse it; its storage is reused from picture to picture.
  const Bitmap24& producePicture(const PictureRequest& request);
  // After every picture written, repeats included.
  void advanceStampTime() { stamp_.advance(); }

  const Bitmap24& picture() const { return picture_; }
  OutputSettings& settings() { return settings_; }
  const OutputSettings& settings() const { return settings_; }
  StampTime& stamp() { return stamp_; }
  const StampTime& stamp() const { return stamp_; }

 private:
  OutputSettings settings_;
  StampTime stamp_;
  std::optional<StampGlyphs> glyphs_;
  DecodeBuffers buffers_;
  Bitmap24 picture_;
};

}  // namespace ostrel
