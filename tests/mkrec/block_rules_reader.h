// A small reader written from the recording rules alone, for checking what the maker
// writes: it walks the blocks the way the converter does (assembly buffer, end search
// with its reach-back, the one-block step back after a frame), and reports every frame
// it cuts out with its trailer fields, plus counts of everything it met on the way.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ostrel::mkrec::testing {

struct FoundFrame {
  bool intra = false;
  std::size_t size = 0;  // S
  bool checkOk = false;
  uint8_t counter = 0;
  uint32_t length = 0;
  uint32_t sequence = 0;
  // Intra only:
  uint8_t colourMode = 0, widthCode = 0, heightCode = 0, lastShift = 0, secondShift = 0;
  uint8_t seconds = 0, minutes = 0, hours = 0, rateCode = 0;
  std::array<uint8_t, 3> extra{};
  std::vector<uint8_t> data;  // the record without its trailer fields
  std::size_t section = 0;
  std::size_t audioBefore = 0;  // audio samples read before this frame's marker
};

struct RulesReadout {
  std::vector<FoundFrame> frames;
  std::size_t videoBlocks = 0, badVideoBlocks = 0, audioBlocks = 0, zeroBlocks = 0;
  std::size_t unknownBlocks = 0, sectionMarks = 0;
  std::size_t seekErrors = 0, overflows = 0, readsBeyondPayload = 0;
  std::size_t audioSamples = 0;
};

// Computes the CRC-8 bit by bit, least significant bit first, with the reflected polynomial 0x8C,
// starting at zero and with no final XOR. This is the 1-Wire CRC, so "123456789" gives 0xA1.
inline uint8_t rulesCrc8(const uint8_t* p, std::size_t n) {
  uint8_t crc = 0;
  for (std::size_t k = 0; k < n; ++k) {
    uint8_t d = p[k];
    for (int b = 0; b < 8; ++b) {
      const bool mix = ((crc ^ d) & 1) != 0;
      crc = static_cast<uint8_t>(crc >> 1);
      if (mix)
        crc ^= 0x8C;
      d = static_cast<uint8_t>(d >> 1);
    }
  }
  return crc;
}

// Walks the file in whole 512-byte blocks and ignores any shorter tail. Payloads are appended to
// one assembly buffer, and after each append the buffer is searched once for a frame end marker.
inline RulesReadout readByRules(const std::vector<uint8_t>& file) {
  constexpr std::size_t kBuffer = 500000;
  RulesReadout out;
  // The 1024 bytes past kBuffer let the marker search read up to 510 bytes beyond the write
  // position. They also give room for the record move below.
  std::vector<uint8_t> buf(kBuffer + 1024, 0x33);  // stale bytes are not zero
  std::size_t wp = 0;
  // Holds the distance from the start of the last payload to just past the marker found in it. A
  // value from 1 to 512 makes the next pass re-read that same block.
  int rewind = 0;
  std::size_t block = 0;
  const std::size_t blocks = file.size() / 512;
  std::size_t section = 0;
  auto u24 = [&](std::size_t at) { return buf[at] | buf[at + 1] << 8 | buf[at + 2] << 16; };
  auto u32 = [&](std::size_t at) {
    return static_cast<uint32_t>(u24(at)) | static_cast<uint32_t>(buf[at + 3]) << 24;
  };
  while (block < blocks) {
    bool reread = false;
    // A rewind above 512 is simply dropped. Any smaller positive rewind steps back one block, so
    // the block just handled is read again.
    if (rewind > 512) {
      rewind = 0;
    } else if (rewind > 0) {
      --block;
      reread = true;
    }
    const uint8_t* b = file.data() + block * 512;
    ++block;
    // A section mark needs both the 0xAE type byte and a CRC-8 of the first 511 bytes equal to
    // byte 511. An 0xAE block whose CRC fails falls through and is read as video.
    const bool markCrc = rulesCrc8(b, 511) == b[511];
    if (b[0] == 0xAE && markCrc) {
      ++out.sectionMarks;
      ++section;
      wp = 0;
      continue;
    }
    // Audio (0x81) and zero blocks each add 510 samples. They are never copied into the assembly
    // buffer, so a frame can continue across them.
    if (b[0] == 0x81 || b[0] == 0x00) {
      (b[0] == 0x00 ? out.zeroBlocks : out.audioBlocks) += 1;
      out.audioSamples += 510;
      continue;
    }
    if (b[0] != 0x01 && b[0] != 0xAE) {
      ++out.unknownBlocks;
      continue;
    }
    // On a re-read, the block is not counted or checked again, so each video block is counted
    // once. Its check is the XOR of payload bytes 1..510 with 0x5A, compared against byte 511.
    if (!reread) {
      ++out.videoBlocks;
      uint8_t x = 0;
      for (int k = 1; k <= 510; ++k)
        x ^= b[k];
      if ((x ^ 0x5A) != b[511])
        ++out.badVideoBlocks;
    }
    std::memcpy(buf.data() + wp, b + 1, 510);
    // The payload was copied to the front of the buffer, because a found frame empties it.
    // Everything up to the end of the marker is dropped, keeping 510 - rewind bytes. For example,
    // a marker ending at payload offset 107 gives rewind 108 and leaves 402 bytes.
    if (reread) {
      std::memmove(buf.data(), buf.data() + rewind, 512);
      wp = 510 - static_cast<std::size_t>(rewind);
      if (rewind >= 510) {
        ++out.seekErrors;
        wp = 0;
      }
      rewind = 0;
      continue;
    }
    // The search reaches 8 bytes back into the previous payload when more than 10 bytes are
    // buffered, so a marker split across two blocks is still found. The marker is seven 0xFF bytes
    // followed by 0xF0 (intra) or 0xF1.
    const std::size_t p = wp;
    const std::size_t start = p > 10 ? p - 8 : p;
    bool found = false;
    for (std::size_t i = start; i < p + 504; ++i) {
      bool fill = true;
      for (int k = 0; k < 7 && fill; ++k)
        fill = buf[i + k] == 0xFF;
      if (!fill || (buf[i + 7] != 0xF0 && buf[i + 7] != 0xF1))
        continue;
      // When the marker starts at p + 503, its last byte sits at p + 510. That is the first byte
      // past this block's payload.
      if (i == p + 503)
        ++out.readsBeyondPayload;
      rewind = static_cast<int>(i) - static_cast<int>(p) + 8;
      if (rewind < 0)
        rewind = 0;
      FoundFrame f;
      f.intra = buf[i + 7] == 0xF0;
      // The 24-bit little-endian length lies 9 bytes before the marker. The record size S is this
      // length plus 27 for intra frames or plus 15 otherwise.
      f.length = static_cast<uint32_t>(u24(i - 9));
      f.size = f.length + (f.intra ? 27 : 15);
      f.section = section;
      f.audioBefore = out.audioSamples;
      // Trailer fields are only read when the whole record lies before the marker. Otherwise the
      // frame is reported with just its kind, length and size, and checkOk stays false.
      if (i - 1 > f.size) {
        // Moves the record to the front of the buffer. The record is taken to end two bytes before
        // the marker, so m is where the marker now starts and every field below sits at a fixed
        // distance before it. The check byte is at m - 2.
        std::memmove(buf.data(), buf.data() + (i - f.size - 2), f.size + 12);
        const std::size_t m = f.size + 2;
        uint8_t x = 0;
        for (std::size_t k = 0; k < f.size; ++k)
          x ^= buf[k];
        f.checkOk = (x ^ 0x5A) == buf[f.size];
        f.counter = buf[m - 10];
        f.sequence = u32(m - 6);
        if (f.intra) {
          f.colourMode = buf[m - 22];
          f.widthCode = buf[m - 21];
          f.heightCode = buf[m - 20];
          f.lastShift = buf[m - 19];
          f.secondShift = buf[m - 18];
          f.seconds = buf[m - 17];
          f.minutes = buf[m - 16];
          f.hours = buf[m - 15];
          f.extra = {buf[m - 14], buf[m - 13], buf[m - 12]};
          f.rateCode = buf[m - 11];
        }
        const std::size_t fields = f.intra ? 24 : 8;
        f.data.assign(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(f.size - fields));
      }
      out.frames.push_back(std::move(f));
      found = true;
      break;
    }
    // Once the write position reaches 499488, the buffer is counted as an overflow and emptied.
    wp += 510;
    if (wp >= 499488) {
      ++out.overflows;
      wp = 0;
    }
    if (found)
      wp = 0;  // the next call of the reader starts with an empty buffer
  }
  return out;
}

}  // namespace ostrel::mkrec::testing
