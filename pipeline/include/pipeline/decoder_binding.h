// The decoder library binding: loads the wavelet decoder library for one run, resolves its
// six decoding entry points, and runs the fixed call sequence that decodes one compressed
// frame into buffers the program owns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/shared_library.h"
#include "veltra.h"

namespace ostrel {

// The decoder library's file name on this platform, as SharedLibrary::load opens it:
// "libveltra.so" (POSIX), "veltra.dll" (Windows).
const char* decoderLibraryFileName();

// --- Entry points --------------------------------------------------------------------------
// The six decoding entry points, in the order they are bound. Filled by DecoderBinding; a
// test may fill it directly (with the statically linked library or with recording fakes).
struct DecoderEntryPoints {
  VeltraUnDoStreamFn unDoStream = nullptr;
  VeltraFirstStageFn firstStage = nullptr;
  VeltraSecondStageFn secondStage = nullptr;
  VeltraLastStageYFn lastStageY = nullptr;
  VeltraLastStageCbCrFn lastStageCbCr = nullptr;
  VeltraYmCrCb2RgbFn ymCrCb2Rgb = nullptr;

  bool complete() const {
    return unDoStream && firstStage && secondStage && lastStageY && lastStageCbCr && ymCrCb2Rgb;
  }
};

// Export names in binding order. The library's other exports are not bound.
inline constexpr std::array<const char*, 6> kDecoderEntryPointNames = {"UnDoStream",
                                                                       "UnDoWaveletFirstStage",
                                                                       "UnDoWaveletSecondStage",
                                                                       "UnDoWaveletLastStageY",
                                                                       "UnDoWaveletLastStageCbCr",
                                                                       "YmCrCb2RGB"};

enum class BindResult {
  Bound,              // library loaded, all six entry points resolved
  LibraryNotLoaded,   // the job shows "Error open library" (no owner, caption "Error")
  EntryPointMissing,  // the job shows "Error in loaded library" (same kind of box)
};

// One per run, owned by the job: bound at the start of each run, released at its end.
class DecoderBinding {
 public:
  // Loads libraryFileName ("libveltra.so" / "veltra.dll") and resolves the six entry points
  // in order, stopping at the first missing one. On any failure nothing stays loaded.
  BindResult bind(const std::string& libraryFileName);
  // Unloads the library and forgets the entry points (also done by the destructor).
  void release();
  bool bound() const { return library_.loaded(); }
  const DecoderEntryPoints& entryPoints() const { return entries_; }

 private:
  SharedLibrary library_;
  DecoderEntryPoints entries_;
};

// --- Decode buffers ------------------------------------------------------------------------
// Compressed frames are handed to the decoder from a copy followed only by zero bytes, as
// far as any bit string of the declared picture size can make the decoder read: at most
// VELTRA_MAX_MACROBLOCK_BITS (2184 bits, 273 bytes) per 8 x 8 macroblock, plus the one
// 32-bit word fetched ahead (VELTRA_STREAM_PADDING). For the largest declarable picture
// (2048 x 2048, 65536 macroblocks) that is 17891336 bytes.
size_t maxStreamBytes(uint32_t width, uint32_t height);

// Largest picture a recording can declare: width and height codes go up to 255.
inline constexpr uint32_t kMaxPictureSide = 2048;

// The buffers of the decoding calls, owned by the job for the program's life and never
// cleared between pictures, output files or runs: the planes carry the previous picture
// into the next difference frame. They grow (keeping their content) when a larger picture
// is first declared and never shrink; nothing is allocated for a picture of a size already
// seen.
class DecodeBuffers {
 public:
  // Makes every buffer large enough for a width x height picture (coded height).
  void fit(uint32_t width, uint32_t height);
  // Copies the frame to the start of the stream buffer and zeroes what an earlier, longer
  // frame left behind it. `size` is limited to what the stream buffer holds beyond the
  // worst case of the fitted picture size. Returns the stream to hand to UnDoStream.
  const uint8_t* stageFrame(const uint8_t* frame, size_t size);

  int16_t* yBlocks() { return yBlocks_.data(); }
  int16_t* uBlocks() { return uBlocks_.data(); }
  int16_t* vBlocks() { return vBlocks_.data(); }
  uint8_t* yPlane() { return yPlane_.data(); }
  uint8_t* uPlane() { return uPlane_.data(); }
  uint8_t* vPlane() { return vPlane_.data(); }
  // RGB output of YmCrCb2RGB (4 bytes per pixel), then the 24-bit picture made from it.
  uint8_t* picture() { return picture_.data(); }
  size_t pictureCapacity() const { return picture_.size(); }
  size_t streamCapacity() const { return stream_.size(); }

 private:
  std::vector<int16_t> yBlocks_, uBlocks_, vBlocks_;
  std::vector<uint8_t> yPlane_, uPlane_, vPlane_, picture_;
  std::vector<uint8_t> stream_;
  size_t streamDirtyEnd_ = 0;  // bytes from the start that may be non-zero
};

// Everything one decoding call sequence needs besides the buffers.
struct DecodeParameters {
  const uint8_t* frame = nullptr;  // compressed frame (the reader's assembly buffer)
  size_t frameSize = 0;            // bytes of it to copy
  uint32_t width = 0;              // W of the output file
  uint32_t codedHeight = 0;        // H: the output file's height, minus 8 in colour mode 2
  bool colour = false;             // colour flag: chroma decoded and converted to RGB
  uint8_t frameType = 0;           // 0 intra, 1 inter (a difference to the planes)
  uint8_t secondStageShift = 0;    // byte m-18 of the latest intra trailer
  uint8_t lastStageShift = 0;      // PictureHeader::lastStageShift() of that trailer
};

// One library call sequence: UnDoStream, the first and second stages, the luma last stage,
// and with the colour flag the chroma last stage and YmCrCb2RGB. Results are not examined.
// Fits the buffers to the picture first (no allocation for a size already seen).
void decodePicture(const DecoderEntryPoints& decoder, DecodeBuffers& buffers,
                   const DecodeParameters& parameters);

}  // namespace ostrel
