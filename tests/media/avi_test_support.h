// Helpers shared by the AVI writer tests: a scratch folder, pictures and WAV images built in
// code, and a reader that decodes an AVI file with libavformat/libavcodec.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "media/avi_output.h"
#include "media/bitmap24.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

namespace ostrel::test {

inline constexpr std::int32_t kFramePeriodMs = 40;

// A fresh folder per test, removed afterwards, with the names of the files in it.
class ScratchFolder {
 public:
  std::string file(const std::string& name) const { return (dir_.path() / name).string(); }
  // Names of everything left in the folder.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

 private:
  testing::ScratchDir dir_;
};

// A bitmap whose every byte depends on the frame number, the row and the column, so a
// flipped, shifted or swapped picture never compares equal.
inline Bitmap24 patternPicture(std::int32_t width, std::int32_t height, unsigned frame,
                               bool bottomUp = true) {
  Bitmap24 b = Bitmap24::bottomUp(width, height);
  if (!bottomUp) {
    b.height = -height;
  }
  for (std::size_t y = 0; y < b.rows(); ++y) {
    std::uint8_t* row = b.displayRow(y);
    for (std::size_t x = 0; x < b.rowBytes(); ++x) {
      row[x] = static_cast<std::uint8_t>(y * 7 + x * 13 + frame * 29 + (x % 3) * 85);
    }
  }
  return b;
}

// A smooth moving gradient that lossy compressors handle well.
inline Bitmap24 gradientPicture(std::int32_t width, std::int32_t height, unsigned frame) {
  Bitmap24 b = Bitmap24::bottomUp(width, height);
  for (std::size_t y = 0; y < b.rows(); ++y) {
    std::uint8_t* row = b.displayRow(y);
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      row[x * 3 + 0] = static_cast<std::uint8_t>(x + frame * 4);
      row[x * 3 + 1] = static_cast<std::uint8_t>(y * 2);
      row[x * 3 + 2] = static_cast<std::uint8_t>(128 + frame);
    }
  }
  return b;
}

struct WavFields {
  std::uint16_t formatTag = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 15500;
  std::uint16_t bits = 8;
};

// The canonical 44-byte header, `dataBytes` samples counted, `trailing` bytes beyond them.
inline std::vector<std::uint8_t> wavImage(const WavFields& f, std::uint32_t dataBytes,
                                          std::uint32_t trailing = 0) {
  std::vector<std::uint8_t> w(44 + dataBytes + trailing);
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    w[at] = static_cast<std::uint8_t>(v);
    w[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  std::copy_n("RIFF", 4, w.begin());
  put32(4, 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, w.begin() + 8);
  put32(16, 16);
  put16(20, f.formatTag);
  put16(22, f.channels);
  put32(24, f.rate);
  const std::uint32_t align = f.channels * f.bits / 8;
  put32(28, f.rate * align);
  put16(32, align);
  put16(34, f.bits);
  std::copy_n("data", 4, w.begin() + 36);
  put32(40, dataBytes);
  for (std::size_t i = 44; i < w.size(); ++i) {
    w[i] = static_cast<std::uint8_t>(i * 31);
  }
  return w;
}

using testing::readAll;
using testing::writeAll;

// What libavformat and libavcodec see in a file.
struct ReadBack {
  bool opened = false;
  bool hasVideo = false;
  AVCodecID videoCodec = AV_CODEC_ID_NONE;
  unsigned videoTag = 0;
  int width = 0;
  int height = 0;
  AVRational frameRate{0, 1};
  AVRational videoTimeBase{0, 1};
  int decodedFrames = 0;
  int decodeErrors = 0;
  std::vector<std::vector<std::uint8_t>> bgrFrames;  // top row first, width*3 per row
  bool hasAudio = false;
  AVCodecID audioCodec = AV_CODEC_ID_NONE;
  int sampleRate = 0;
  int channels = 0;
  std::vector<std::uint8_t> audioBytes;
};

// Opens `path`, decodes every video packet and collects the audio bytes. With `keepPixels`
// the decoded pictures are kept (they must be BGR24, i.e. uncompressed files).
inline ReadBack readBack(const std::string& path, bool keepPixels) {
  ReadBack rb;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
    return rb;
  }
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    avformat_close_input(&fmt);
    return rb;
  }
  rb.opened = true;
  const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVCodecContext* dec = nullptr;
  if (v >= 0) {
    const AVStream* st = fmt->streams[v];
    rb.hasVideo = true;
    rb.videoCodec = st->codecpar->codec_id;
    rb.videoTag = st->codecpar->codec_tag;
    rb.width = st->codecpar->width;
    rb.height = st->codecpar->height;
    rb.frameRate = st->r_frame_rate;
    rb.videoTimeBase = st->time_base;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    if (avcodec_open2(dec, codec, nullptr) < 0) {
      rb.decodeErrors++;
    }
  }
  if (a >= 0) {
    const AVStream* st = fmt->streams[a];
    rb.hasAudio = true;
    rb.audioCodec = st->codecpar->codec_id;
    rb.sampleRate = st->codecpar->sample_rate;
    rb.channels = st->codecpar->ch_layout.nb_channels;
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    while (avcodec_receive_frame(dec, frame) == 0) {
      rb.decodedFrames++;
      if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
        rb.decodeErrors++;
      }
      if (keepPixels) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frame->width) * 3 *
                                        static_cast<std::size_t>(frame->height));
        for (int y = 0; y < frame->height; ++y) {
          std::copy_n(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                      static_cast<std::size_t>(frame->width) * 3,
                      bytes.begin() + static_cast<std::ptrdiff_t>(y) * frame->width * 3);
        }
        rb.bgrFrames.push_back(std::move(bytes));
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == v && dec != nullptr) {
      if (avcodec_send_packet(dec, pkt) < 0) {
        rb.decodeErrors++;
      }
      drain();
    } else if (pkt->stream_index == a) {
      rb.audioBytes.insert(rb.audioBytes.end(), pkt->data, pkt->data + pkt->size);
    }
    av_packet_unref(pkt);
  }
  if (dec != nullptr) {
    avcodec_send_packet(dec, nullptr);
    drain();
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return rb;
}

}  // namespace ostrel::test
