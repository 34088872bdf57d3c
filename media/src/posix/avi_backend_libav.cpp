// The AVI writer's backend over libavformat (container), libavcodec (compressors) and
// libswscale (24-bit BGR pictures to the compressor's pixel format).
//
// libavformat needs every stream before it writes the header, and the audio arrives only
// when an output file ends, so the encoded pictures wait in a spool file beside the result.
// finish() writes the header, merges the spooled video and audio packets in time order,
// writes the index (libavformat switches to OpenDML segments beyond 1 GiB) and removes the
// spool. The container goes through an I/O context over the output's WorkFile, so every
// write the muxer makes is checked like the writer's own.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "../avi_backend.h"
#include "media/compressors.h"
#include "packet_spool.h"
#include "yuv420_conversion.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace ostrel {
namespace {

constexpr const char* kSpoolSuffix = ".spool";
// Size of the muxer's write buffer in front of the output file.
constexpr int kContainerBufferSize = 1 << 16;
constexpr std::int32_t kMillisecondsPerSecond = 1000;
// Uncompressed pictures: 24 bits per pixel, rows padded to 4 bytes, stored bottom-up; the
// muxer keeps the positive height when the stream's extra data ends with this marker.
constexpr int kUncompressedBits = 24;
constexpr std::size_t kDibRowAlignment = 4;
constexpr std::array<char, 9> kBottomUpMarker{'B', 'o', 't', 't', 'o', 'm', 'U', 'p', '\0'};
// The only audio the writer stores: PCM, 8 or 16 bits, one or two channels.
constexpr std::uint16_t kWaveFormatPcm = 1;
constexpr std::uint16_t kMaxAudioChannels = 2;
// Audio chunk length when there is no video stream to match.
constexpr std::int32_t kDefaultAudioChunkMs = 40;
// Quality when the options leave it at 0.
constexpr std::uint32_t kDefaultQuality = 7500;
// MPEG-4 part 2 and Motion JPEG quantiser range (best .. worst).
constexpr int kBestQuantiser = 2;
constexpr int kWorstQuantiser = 31;
// H.264 constant-rate-factor range used for quality 10000 .. 0.
constexpr double kBestCrf = 10.0;
constexpr double kWorstCrf = 40.0;

// Threads each compressor may run beside the writer's own, where it has them.
constexpr int kCompressorThreads = 2;

enum class RateControl { kNone, kQuantiser, kRateFactor };

// How each handler code is produced.
struct CompressorSetup {
  FourCc handler;
  const char* encoder;        // libavcodec encoder name; null: uncompressed
  FourCc tag;                 // the FourCC written into the stream header
  AVPixelFormat pixelFormat;  // AV_PIX_FMT_NONE: the encoder's least lossy format for BGR24
  RateControl rate;
};

const std::array<CompressorSetup, 6> kSetups{{
    {kHandlerUncompressed, nullptr, {0, 0, 0, 0}, AV_PIX_FMT_BGR24, RateControl::kNone},
    {kHandlerDivx, "mpeg4", makeFourCc("DIVX"), AV_PIX_FMT_YUV420P, RateControl::kQuantiser},
    {makeFourCc("xvid"), "mpeg4", makeFourCc("XVID"), AV_PIX_FMT_YUV420P, RateControl::kQuantiser},
    {makeFourCc("mjpg"), "mjpeg", makeFourCc("MJPG"), AV_PIX_FMT_YUVJ420P, RateControl::kQuantiser},
    {makeFourCc("ffv1"), "ffv1", makeFourCc("FFV1"), AV_PIX_FMT_NONE, RateControl::kNone},
    {makeFourCc("h264"), "libx264", makeFourCc("H264"), AV_PIX_FMT_YUV420P,
     RateControl::kRateFactor},
}};

const CompressorSetup* findSetup(const FourCc& handler) {
  for (const CompressorSetup& setup : kSetups) {
    if (sameHandler(setup.handler, handler)) {
      return &setup;
    }
  }
  return nullptr;
}

unsigned tagValue(const FourCc& tag) {
  return MKTAG(tag[0], tag[1], tag[2], tag[3]);
}

// libav writes informational lines (encoder banners) at its default level; the writer
// lowers that once to errors, leaving any level a program chose itself.
void quietLibavOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (av_log_get_level() == AV_LOG_INFO) {
      av_log_set_level(AV_LOG_ERROR);
    }
  });
}

struct FormatContextDeleter {
  void operator()(AVFormatContext* ctx) const { avformat_free_context(ctx); }
};
struct IoContextDeleter {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct CodecContextDeleter {
  void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleDeleter {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleDeleter>;

// The muxer's writes and seeks, carried to the output file.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using IoBytes = const std::uint8_t*;
#else
using IoBytes = std::uint8_t*;
#endif

int writeToOutput(void* opaque, IoBytes bytes, int size) {
  auto* file = static_cast<WorkFile*>(opaque);
  return file->write(bytes, static_cast<std::size_t>(size)) ? size : AVERROR(EIO);
}

std::int64_t seekInOutput(void* opaque, std::int64_t offset, int whence) {
  auto* file = static_cast<WorkFile*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return file->size();
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += file->position();
      break;
    case SEEK_END:
      offset += file->size();
      break;
    default:
      return AVERROR(EINVAL);
  }
  return file->seek(offset) ? offset : AVERROR(EIO);
}

class LibavAviBackend final : public AviBackend {
 public:
  LibavAviBackend(FormatContextPtr format, IoContextPtr io, std::unique_ptr<PacketSpool> spool)
      : io_(std::move(io)), format_(std::move(format)), spool_(std::move(spool)) {
    format_->pb = io_.get();
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  }

  AviResult createVideoStream(std::int32_t width, std::int32_t height,
                              std::int32_t framePeriodMs) override;
  AviResult setCompression(const CompressOptions& options) override;
  AviResult writeVideoFrame(const Bitmap24& picture, std::uint32_t index) override;
  AviResult createAudioStream(const WaveFormat& format) override;
  AviResult writeAudio(std::span<const std::uint8_t> data, std::uint32_t firstSample,
                       std::uint32_t samples) override;
  AviResult finish(const std::atomic<bool>* abandon) override;
  int systemError() const override { return spool_->error(); }

 private:
  AviResult openEncoder(const CompressorSetup& setup, const CompressOptions& options);
  AviResult spoolEncodedPackets();
  AviResult writeUncompressed(const Bitmap24& picture, std::uint32_t index);
  AviResult writeContainer(const std::atomic<bool>* abandon);

  IoContextPtr io_;
  FormatContextPtr format_;
  std::unique_ptr<PacketSpool> spool_;
  AVStream* video_ = nullptr;
  AVStream* audio_ = nullptr;
  AVRational videoTimeBase_{1, 1};
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t framePeriodMs_ = kDefaultAudioChunkMs;
  bool uncompressed_ = false;
  std::vector<std::uint8_t> dibFrame_;
  CodecContextPtr encoder_;
  ScalePtr scaler_;
  // Studio-range 4:2:0 is made by the writer's own conversion (fast and the same on every
  // machine), with this working space; other formats go through the scaler.
  bool ownConversion_ = false;
  std::vector<std::uint8_t> conversionScratch_;
  FramePtr frame_;
  PacketPtr packet_;
  std::uint32_t audioChunkSamples_ = 1;
  std::uint32_t audioBlockAlign_ = 1;
};

AviResult LibavAviBackend::createVideoStream(std::int32_t width, std::int32_t height,
                                             std::int32_t framePeriodMs) {
  AVStream* stream = avformat_new_stream(format_.get(), nullptr);
  if (stream == nullptr) {
    return AVIERR_MEMORY;
  }
  // Until a compressor is set the stream describes uncompressed 24-bit pictures, which is
  // what a file closed before its first frame keeps.
  AVCodecParameters* par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = AV_CODEC_ID_RAWVIDEO;
  par->codec_tag = 0;
  par->format = AV_PIX_FMT_BGR24;
  par->width = width;
  par->height = height;
  par->bits_per_coded_sample = kUncompressedBits;
  par->extradata =
      static_cast<std::uint8_t*>(av_mallocz(kBottomUpMarker.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (par->extradata == nullptr) {
    return AVIERR_MEMORY;
  }
  std::memcpy(par->extradata, kBottomUpMarker.data(), kBottomUpMarker.size());
  par->extradata_size = static_cast<int>(kBottomUpMarker.size());

  av_reduce(&videoTimeBase_.num, &videoTimeBase_.den, framePeriodMs, kMillisecondsPerSecond,
            INT32_MAX);
  stream->time_base = videoTimeBase_;
  stream->avg_frame_rate = av_inv_q(videoTimeBase_);
  stream->r_frame_rate = stream->avg_frame_rate;
  video_ = stream;
  width_ = width;
  height_ = height;
  framePeriodMs_ = framePeriodMs;
  return kAviOk;
}

AviResult LibavAviBackend::setCompression(const CompressOptions& options) {
  const CompressorSetup* setup = findSetup(options.handler);
  if (setup == nullptr || video_ == nullptr) {
    return AVIERR_NOCOMPRESSOR;
  }
  if (setup->encoder == nullptr) {
    uncompressed_ = true;
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * Bitmap24::kBytesPerPixel;
    const std::size_t paddedRow =
        (rowBytes + kDibRowAlignment - 1) / kDibRowAlignment * kDibRowAlignment;
    dibFrame_.assign(paddedRow * static_cast<std::size_t>(height_), 0);
    return kAviOk;
  }
  return openEncoder(*setup, options);
}

AviResult LibavAviBackend::openEncoder(const CompressorSetup& setup,
                                       const CompressOptions& options) {
  const AVCodec* codec = avcodec_find_encoder_by_name(setup.encoder);
  if (codec == nullptr) {
    return AVIERR_NOCOMPRESSOR;
  }
  CodecContextPtr ctx(avcodec_alloc_context3(codec));
  frame_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!ctx || !frame_ || !packet_) {
    return AVIERR_MEMORY;
  }
  AVPixelFormat pixelFormat = setup.pixelFormat;
  if (pixelFormat == AV_PIX_FMT_NONE) {
    pixelFormat = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr);
  }
  ctx->width = width_;
  ctx->height = height_;
  ctx->pix_fmt = pixelFormat;
  ctx->time_base = videoTimeBase_;
  ctx->framerate = av_inv_q(videoTimeBase_);
  ctx->codec_tag = tagValue(setup.tag);
  // No reordered frames: AVI keeps one timestamp per chunk.
  ctx->max_b_frames = 0;
  if (options.keyFrameEvery > 0) {
    ctx->gop_size = static_cast<int>(std::min<std::uint32_t>(options.keyFrameEvery, INT32_MAX));
  }
  const std::uint32_t quality =
      std::min(options.quality == 0 ? kDefaultQuality : options.quality, kCompressQualityMax);
  if (options.bytesPerSecond > 0 && setup.rate != RateControl::kNone) {
    ctx->bit_rate = static_cast<std::int64_t>(options.bytesPerSecond) * 8;
  } else if (setup.rate == RateControl::kQuantiser) {
    const int quantiser =
        kWorstQuantiser -
        static_cast<int>(quality * (kWorstQuantiser - kBestQuantiser) / kCompressQualityMax);
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = quantiser * FF_QP2LAMBDA;
  } else if (setup.rate == RateControl::kRateFactor) {
    const double crf =
        kWorstCrf - (kWorstCrf - kBestCrf) * quality / static_cast<double>(kCompressQualityMax);
    av_opt_set_double(ctx->priv_data, "crf", crf, 0);
  }
  // The compressor's own threads, a fixed number of them: the compressed bytes depend on
  // the number (slices), so the same on every machine.
  ctx->thread_count = kCompressorThreads;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
    return AVIERR_CANTCOMPRESS;
  }
  frame_->format = pixelFormat;
  frame_->width = width_;
  frame_->height = height_;
  if (av_frame_get_buffer(frame_.get(), 0) < 0) {
    return AVIERR_MEMORY;
  }
  if (pixelFormat == AV_PIX_FMT_YUV420P) {
    ownConversion_ = true;
    conversionScratch_.assign(6 * static_cast<std::size_t>(width_), 0);
  } else {
    scaler_.reset(sws_getContext(width_, height_, AV_PIX_FMT_BGR24, width_, height_, pixelFormat,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler_) {
      return AVIERR_CANTCOMPRESS;
    }
  }
  if (avcodec_parameters_from_context(video_->codecpar, ctx.get()) < 0) {
    return AVIERR_MEMORY;
  }
  video_->codecpar->codec_tag = tagValue(setup.tag);
  encoder_ = std::move(ctx);
  return kAviOk;
}

AviResult LibavAviBackend::writeVideoFrame(const Bitmap24& picture, std::uint32_t index) {
  if (picture.width != width_ || picture.rows() != static_cast<std::size_t>(height_)) {
    return AVIERR_BADSIZE;
  }
  if (uncompressed_) {
    return writeUncompressed(picture, index);
  }
  if (!encoder_) {
    return AVIERR_NOCOMPRESSOR;
  }
  if (av_frame_make_writable(frame_.get()) < 0) {
    return AVIERR_MEMORY;
  }
  // The compressor wants the top line first: start at the displayed top row and step
  // towards the bottom, whichever way the bitmap stores its rows.
  const std::uint8_t* top = picture.displayRow(0);
  const int step = height_ > 1 ? static_cast<int>(picture.displayRow(1) - top)
                               : static_cast<int>(picture.stride);
  if (ownConversion_) {
    convertBgr24ToYuv420(
        Bgr24Rows{top, step, width_, height_},
        Yuv420Planes{frame_->data[0], frame_->data[1], frame_->data[2], frame_->linesize[0],
                     frame_->linesize[1], frame_->linesize[2]},
        conversionScratch_.data());
  } else {
    const std::uint8_t* const source[1] = {top};
    const int sourceStride[1] = {step};
    sws_scale(scaler_.get(), source, sourceStride, 0, height_, frame_->data, frame_->linesize);
  }
  frame_->pts = index;
  frame_->quality = encoder_->global_quality;
  if (avcodec_send_frame(encoder_.get(), frame_.get()) < 0) {
    return AVIERR_CANTCOMPRESS;
  }
  return spoolEncodedPackets();
}

AviResult LibavAviBackend::writeUncompressed(const Bitmap24& picture, std::uint32_t index) {
  // Stored bottom-up with each row padded to 4 bytes, as a 24-bit DIB.
  const std::size_t rows = static_cast<std::size_t>(height_);
  const std::size_t paddedRow = dibFrame_.size() / rows;
  const std::size_t rowBytes = picture.rowBytes();
  for (std::size_t stored = 0; stored < rows; ++stored) {
    std::memcpy(dibFrame_.data() + stored * paddedRow, picture.displayRow(rows - 1 - stored),
                rowBytes);
  }
  SpoolRecord record;
  record.stream = SpoolStream::kVideo;
  record.keyFrame = true;
  record.pts = index;
  record.dts = index;
  record.duration = 1;
  record.size = static_cast<std::uint32_t>(dibFrame_.size());
  return spool_->append(record, dibFrame_) ? kAviOk : AVIERR_FILEWRITE;
}

AviResult LibavAviBackend::spoolEncodedPackets() {
  for (;;) {
    const int r = avcodec_receive_packet(encoder_.get(), packet_.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
      return kAviOk;
    }
    if (r < 0) {
      return AVIERR_CANTCOMPRESS;
    }
    SpoolRecord record;
    record.stream = SpoolStream::kVideo;
    record.keyFrame = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    record.pts = packet_->pts;
    record.dts = packet_->dts;
    record.duration = packet_->duration > 0 ? packet_->duration : 1;
    record.size = static_cast<std::uint32_t>(packet_->size);
    const bool written = spool_->append(
        record,
        std::span<const std::uint8_t>(packet_->data, static_cast<std::size_t>(packet_->size)));
    av_packet_unref(packet_.get());
    if (!written) {
      return AVIERR_FILEWRITE;
    }
  }
}

AviResult LibavAviBackend::createAudioStream(const WaveFormat& format) {
  const bool pcm = format.formatTag == kWaveFormatPcm &&
                   (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
                   format.channels >= 1 && format.channels <= kMaxAudioChannels &&
                   format.samplesPerSecond > 0 &&
                   format.blockAlign == format.channels * format.bitsPerSample / 8;
  if (!pcm || format.samplesPerSecond > static_cast<std::uint32_t>(INT32_MAX)) {
    return AVIERR_UNSUPPORTED;
  }
  AVStream* stream = avformat_new_stream(format_.get(), nullptr);
  if (stream == nullptr) {
    return AVIERR_MEMORY;
  }
  AVCodecParameters* par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = format.bitsPerSample == 8 ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE;
  par->sample_rate = static_cast<int>(format.samplesPerSecond);
  av_channel_layout_default(&par->ch_layout, format.channels);
  par->bits_per_coded_sample = format.bitsPerSample;
  par->block_align = format.blockAlign;
  par->bit_rate = static_cast<std::int64_t>(format.samplesPerSecond) * format.blockAlign * 8;
  stream->time_base = AVRational{1, par->sample_rate};
  audio_ = stream;
  audioBlockAlign_ = format.blockAlign;
  // One audio chunk per picture period keeps the two streams closely interleaved.
  audioChunkSamples_ = std::max<std::uint32_t>(
      1, static_cast<std::uint32_t>(static_cast<std::uint64_t>(format.samplesPerSecond) *
                                    static_cast<std::uint64_t>(framePeriodMs_) /
                                    kMillisecondsPerSecond));
  return kAviOk;
}

AviResult LibavAviBackend::writeAudio(std::span<const std::uint8_t> data, std::uint32_t firstSample,
                                      std::uint32_t samples) {
  if (audio_ == nullptr) {
    return AVIERR_UNSUPPORTED;
  }
  // Whole sample frames only; `samples` counts what the caller asked for.
  const std::size_t frames = std::min<std::size_t>(samples, data.size() / audioBlockAlign_);
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t chunk = std::min<std::size_t>(audioChunkSamples_, frames - done);
    SpoolRecord record;
    record.stream = SpoolStream::kAudio;
    record.keyFrame = true;
    record.pts = static_cast<std::int64_t>(firstSample) + static_cast<std::int64_t>(done);
    record.dts = record.pts;
    record.duration = static_cast<std::int64_t>(chunk);
    record.size = static_cast<std::uint32_t>(chunk * audioBlockAlign_);
    if (!spool_->append(record, data.subspan(done * audioBlockAlign_, record.size))) {
      return AVIERR_FILEWRITE;
    }
    done += chunk;
  }
  return kAviOk;
}

AviResult LibavAviBackend::finish(const std::atomic<bool>* abandon) {
  AviResult result = kAviOk;
  if (encoder_ && avcodec_send_frame(encoder_.get(), nullptr) >= 0) {
    result = spoolEncodedPackets();
  }
  if (result == kAviOk) {
    result = spool_->flush() ? writeContainer(abandon) : AVIERR_FILEWRITE;
  }
  encoder_.reset();
  scaler_.reset();
  frame_.reset();
  packet_.reset();
  format_.reset();
  io_.reset();  // the output file itself stays open with its owner
  spool_->discard();
  return result;
}

AviResult LibavAviBackend::writeContainer(const std::atomic<bool>* abandon) {
  if (format_->nb_streams == 0) {
    return kAviOk;  // nothing was ever added: the file stays empty
  }
  if (avformat_write_header(format_.get(), nullptr) < 0) {
    return AVIERR_FILEWRITE;
  }
  struct Source {
    AVStream* stream;
    AVRational timeBase;
    SpoolReader reader;
    SpoolRecord record;
    std::vector<std::uint8_t> data;
    bool ready;
  };
  std::vector<Source> sources;
  if (video_ != nullptr) {
    sources.push_back(
        {video_, videoTimeBase_, SpoolReader(spool_->path(), SpoolStream::kVideo), {}, {}, false});
  }
  if (audio_ != nullptr) {
    sources.push_back({audio_,
                       AVRational{1, audio_->codecpar->sample_rate},
                       SpoolReader(spool_->path(), SpoolStream::kAudio),
                       {},
                       {},
                       false});
  }
  for (Source& s : sources) {
    s.ready = s.reader.next(s.record, s.data);
  }
  PacketPtr packet(av_packet_alloc());
  bool ok = packet != nullptr;
  while (ok) {
    if (abandon != nullptr && abandon->load(std::memory_order_relaxed)) {
      return AVIERR_USERABORT;
    }
    // The earliest waiting packet goes next; video first on a tie.
    Source* next = nullptr;
    for (Source& s : sources) {
      if (s.ready && (next == nullptr || av_compare_ts(s.record.dts, s.timeBase, next->record.dts,
                                                       next->timeBase) < 0)) {
        next = &s;
      }
    }
    if (next == nullptr) {
      break;
    }
    // The packet borrows the record's bytes; av_write_frame does not take them over.
    packet->data = next->data.data();
    packet->size = static_cast<int>(next->data.size());
    packet->stream_index = next->stream->index;
    packet->pts = av_rescale_q(next->record.pts, next->timeBase, next->stream->time_base);
    packet->dts = av_rescale_q(next->record.dts, next->timeBase, next->stream->time_base);
    packet->duration = av_rescale_q(next->record.duration, next->timeBase, next->stream->time_base);
    packet->flags = next->record.keyFrame ? AV_PKT_FLAG_KEY : 0;
    packet->pos = -1;
    ok = av_write_frame(format_.get(), packet.get()) >= 0;
    next->ready = next->reader.next(next->record, next->data);
  }
  if (!ok || av_write_trailer(format_.get()) < 0) {
    return AVIERR_FILEWRITE;
  }
  avio_flush(io_.get());
  return io_->error < 0 ? AVIERR_FILEWRITE : kAviOk;
}

}  // namespace

bool acceptsPicture(const Bitmap24& picture) {
  return picture.holdsPicture();
}

bool compressorAvailable(const FourCc& handler) {
  const CompressorSetup* setup = findSetup(handler);
  return setup != nullptr &&
         (setup->encoder == nullptr || avcodec_find_encoder_by_name(setup->encoder) != nullptr);
}

std::unique_ptr<AviBackend> openAviBackend(WorkFile& output, const std::string& folder,
                                           const std::string& finalName, int& error) {
  quietLibavOnce();
  error = ENOMEM;
  auto spool = std::make_unique<PacketSpool>();
  if (!spool->create(folder, finalName + kSpoolSuffix)) {
    error = spool->error();
    return nullptr;
  }
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "avi", nullptr) < 0 || raw == nullptr) {
    return nullptr;
  }
  FormatContextPtr format(raw);
  auto* buffer = static_cast<unsigned char*>(av_malloc(kContainerBufferSize));
  if (buffer == nullptr) {
    return nullptr;
  }
  IoContextPtr io(avio_alloc_context(buffer, kContainerBufferSize, 1, &output, nullptr,
                                     &writeToOutput, &seekInOutput));
  if (!io) {
    av_free(buffer);
    return nullptr;
  }
  io->seekable = AVIO_SEEKABLE_NORMAL;
  error = 0;
  return std::make_unique<LibavAviBackend>(std::move(format), std::move(io), std::move(spool));
}

}  // namespace ostrel
