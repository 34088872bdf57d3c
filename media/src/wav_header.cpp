/*
 * Builds, writes and reads a fixed-size WAV header for 8-bit mono PCM. creationValues fills the
 * fields with fixed tags, PCM values and placeholder sizes. serialise pushes the fields in file
 * order through ByteWriter, which stores four-byte tags and little-endian integers at an advancing
 * cursor. parse pulls them back in the same order through ByteReader. Both orders must stay
 * identical, and neither helper checks bounds, so the fields must never outgrow kWavHeaderSize.
 */
#include "media/wav_header.h"

#include <cstddef>

namespace ostrel {
namespace {

constexpr uint16_t kPcmFormatTag = 1;
constexpr uint16_t kMonoChannels = 1;
constexpr uint32_t kPcmFormatChunkSize = 16;
constexpr uint16_t kSampleBytes = 1;  // 8-bit mono: one byte per sample
constexpr uint16_t kSampleBits = 8;

// Writes into the caller's array at a cursor that starts at 0 and advances by each value's width;
// nothing stops it from running past kWavHeaderSize.
class ByteWriter {
 public:
  explicit ByteWriter(std::array<uint8_t, kWavHeaderSize>& out) : out_(out) {}
  void tag(const std::array<char, 4>& t) {
    for (char c : t) {
      out_[pos_++] = static_cast<uint8_t>(c);
    }
  }
  void bytes(const std::array<uint8_t, 4>& b) {
    for (uint8_t v : b) {
      out_[pos_++] = v;
    }
  }
  // Little-endian, low byte first: 0x0102 is stored as 02 01.
  void u16(uint16_t v) {
    out_[pos_++] = static_cast<uint8_t>(v);
    out_[pos_++] = static_cast<uint8_t>(v >> 8);
  }
  void u32(uint32_t v) {
    // Shifts 0, 8, 16 and 24 store the lowest byte first, so 16 becomes 10 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
      out_[pos_++] = static_cast<uint8_t>(v >> shift);
    }
  }

 private:
  std::array<uint8_t, kWavHeaderSize>& out_;
  size_t pos_ = 0;
};

// Reads with its own cursor from 0, undoing each ByteWriter call when both are called in the same
// order.
class ByteReader {
 public:
  explicit ByteReader(const std::array<uint8_t, kWavHeaderSize>& in) : in_(in) {}
  std::array<char, 4> tag() {
    std::array<char, 4> t{};
    for (char& c : t) {
      c = static_cast<char>(in_[pos_++]);
    }
    return t;
  }
  std::array<uint8_t, 4> bytes() {
    std::array<uint8_t, 4> b{};
    for (uint8_t& v : b) {
      v = in_[pos_++];
    }
    return b;
  }
  uint16_t u16() {
    // The low byte is or-ed with the next byte shifted up 8, so bytes 10 00 give 16.
    const uint16_t v = static_cast<uint16_t>(in_[pos_] | (in_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t u32() {
    uint32_t v = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      v |= static_cast<uint32_t>(in_[pos_++]) << shift;
    }
    return v;
  }

 private:
  const std::array<uint8_t, kWavHeaderSize>& in_;
  size_t pos_ = 0;
};

}  // namespace

// The RIFF and data sizes are placeholders, to be replaced once the sample count is known.
WavHeader WavHeader::creationValues() {
  WavHeader h{};
  h.riffTag = {'R', 'I', 'F', 'F'};
  h.riffSize = kWavRiffSizePlaceholder;
  h.formType = {'W', 'A', 'V', 'E'};
  h.formatTag4cc = {'f', 'm', 't', ' '};
  h.formatChunkSize = kPcmFormatChunkSize;
  h.formatTag = kPcmFormatTag;
  h.channels = kMonoChannels;
  h.samplesPerSecond = kWavInitialSampleRate;
  // One channel of one-byte samples makes the byte rate equal to the sample rate.
  h.bytesPerSecond = kWavInitialSampleRate;
  h.blockAlign = kSampleBytes;
  h.bitsPerSample = kSampleBits;
  h.dataTag = {'d', 'a', 't', 'a'};
  h.dataSize = kWavDataSizePlaceholder;
  // These four bytes follow the data size, so they are the first bytes of the data chunk.
  h.dataLead = {0, 0, 0, 0};
  return h;
}

// The write order is the file layout and must match parse field for field.
std::array<uint8_t, kWavHeaderSize> WavHeader::serialise() const {
  std::array<uint8_t, kWavHeaderSize> out{};
  ByteWriter w(out);
  w.tag(riffTag);
  w.u32(riffSize);
  w.tag(formType);
  w.tag(formatTag4cc);
  w.u32(formatChunkSize);
  w.u16(formatTag);
  w.u16(channels);
  w.u32(samplesPerSecond);
  w.u32(bytesPerSecond);
  w.u16(blockAlign);
  w.u16(bitsPerSample);
  w.tag(dataTag);
  w.u32(dataSize);
  w.bytes(dataLead);
  return out;
}

// Fields are taken as read; no tag, format or size is checked.
WavHeader WavHeader::parse(const std::array<uint8_t, kWavHeaderSize>& bytes) {
  ByteReader r(bytes);
  WavHeader h{};
  h.riffTag = r.tag();
  h.riffSize = r.u32();
  h.formType = r.tag();
  h.formatTag4cc = r.tag();
  h.formatChunkSize = r.u32();
  h.formatTag = r.u16();
  h.channels = r.u16();
  h.samplesPerSecond = r.u32();
  h.bytesPerSecond = r.u32();
  h.blockAlign = r.u16();
  h.bitsPerSample = r.u16();
  h.dataTag = r.tag();
  h.dataSize = r.u32();
  h.dataLead = r.bytes();
  return h;
}

}  // namespace ostrel
