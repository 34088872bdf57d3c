// Binding of the decoder library and the call sequence that decodes one frame.
#include "pipeline/decoder_binding.h"

#include <algorithm>
#include <cstring>

#include "pipeline/recording_format.h"

namespace ostrel {

namespace {

// Converts a resolved symbol to its entry-point type.
template <typename Fn>
Fn entryPoint(void* address) {
  return reinterpret_cast<Fn>(address);
}

}  // namespace

BindResult DecoderBinding::bind(const std::string& libraryFileName) {
  release();
  if (!library_.load(libraryFileName)) {
    return BindResult::LibraryNotLoaded;
  }
  std::array<void*, kDecoderEntryPointNames.size()> found{};
  for (size_t i = 0; i < kDecoderEntryPointNames.size(); ++i) {
    found[i] = library_.symbol(kDecoderEntryPointNames[i]);
    if (found[i] == nullptr) {
      release();
      return BindResult::EntryPointMissing;
    }
  }
  entries_.unDoStream = entryPoint<VeltraUnDoStreamFn>(found[0]);
  entries_.firstStage = entryPoint<VeltraFirstStageFn>(found[1]);
  entries_.secondStage = entryPoint<VeltraSecondStageFn>(found[2]);
  entries_.lastStageY = entryPoint<VeltraLastStageYFn>(found[3]);
  entries_.lastStageCbCr = entryPoint<VeltraLastStageCbCrFn>(found[4]);
  entries_.ymCrCb2Rgb = entryPoint<VeltraYmCrCb2RgbFn>(found[5]);
  return BindResult::Bound;
}

void DecoderBinding::release() {
  entries_ = DecoderEntryPoints{};
  library_.release();
}

size_t maxStreamBytes(uint32_t width, uint32_t height) {
  return VELTRA_MAX_STREAM_BYTES(width, height);
}

namespace {

// Grows a buffer to at least `size` elements, keeping its content; never shrinks.
template <typename T>
void growTo(std::vector<T>& buffer, size_t size) {
  if (buffer.size() < size) {
    buffer.resize(size);
  }
}

}  // namespace

void DecodeBuffers::fit(uint32_t width, uint32_t height) {
  const size_t pixels = size_t{width} * height;
  // One CoefficientBlock (64 values) per macroblock of 64 pixels, for each component.
  growTo(yBlocks_, pixels);
  growTo(uBlocks_, pixels);
  growTo(vBlocks_, pixels);
  growTo(yPlane_, pixels);
  growTo(uPlane_, pixels / 2);
  growTo(vPlane_, pixels / 2);
  growTo(picture_, pixels * 4);
  // The stream buffer holds any frame the reader can cut out and, behind it, zero bytes
  // up to the worst case of the picture size.
  growTo(stream_, std::max(kAssemblyCapacity + kFramePadding, maxStreamBytes(width, height)) +
                      VELTRA_STREAM_PADDING);
}

const uint8_t* DecodeBuffers::stageFrame(const uint8_t* frame, size_t size) {
  if (stream_.empty()) {
    fit(0, 0);
  }
  // Keep at least the word fetched ahead as zeros behind the copy.
  size = std::min(size, stream_.size() - VELTRA_STREAM_PADDING);
  if (size > 0) {
    std::memcpy(stream_.data(), frame, size);
  }
  if (streamDirtyEnd_ > size) {
    std::memset(stream_.data() + size, 0, streamDirtyEnd_ - size);
  }
  streamDirtyEnd_ = size;
  return stream_.data();
}

void decodePicture(const DecoderEntryPoints& decoder, DecodeBuffers& buffers,
                   const DecodeParameters& p) {
  buffers.fit(p.width, p.codedHeight);
  const uint8_t* stream = buffers.stageFrame(p.frame, p.frameSize);
  const int colour = p.colour ? 1 : 0;
  const int frameType = p.frameType;
  decoder.unDoStream(stream, buffers.yBlocks(), buffers.uBlocks(), buffers.vBlocks(), colour,
                     colour, p.width, p.codedHeight, frameType);
  decoder.firstStage(buffers.yBlocks(), buffers.uBlocks(), buffers.vBlocks(), colour, p.width,
                     p.codedHeight);
  decoder.secondStage(buffers.yBlocks(), buffers.uBlocks(), buffers.vBlocks(), colour, p.width,
                      p.codedHeight, p.secondStageShift);
  decoder.lastStageY(buffers.yBlocks(), buffers.yPlane(), p.width, p.codedHeight, p.lastStageShift,
                     frameType);
  if (p.colour) {
    decoder.lastStageCbCr(buffers.uBlocks(), buffers.vBlocks(), buffers.uPlane(), buffers.vPlane(),
                          p.width, p.codedHeight, p.lastStageShift, frameType);
    decoder.ymCrCb2Rgb(buffers.yPlane(), buffers.uPlane(), buffers.vPlane(), buffers.picture(),
                       p.width, p.codedHeight);
  }
}

}  // namespace ostrel
