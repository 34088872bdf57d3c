/*
 * Makes a recording from options. makeRecording validates the options, opens a picture source (a
 * y4m file or a scene) that may fill in the frame count and size, then validates again. Each
 * section's frames are coded through the FrameCoder, retried while a record holds a false end
 * marker or is too large, and given trailer fields. Each frame goes to the RecordingBuilder with
 * its share of audio, while ShownPictures counts and optionally writes what a converter shows. The
 * frame counter and sequence run on across sections. After the last section, faults are applied in
 * a fixed order from one seeded generator, and the file and optional manifest are written.
 */
#include "mkrec/maker.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "mkrec/audio.h"
#include "mkrec/scene.h"
#include "mkrec/y4m.h"

namespace ostrel::mkrec {
namespace {

constexpr unsigned kDefaultWidth = 352;
constexpr unsigned kDefaultHeight = 288;
constexpr unsigned kDefaultSceneFrames = 50;
constexpr int kQualityMax = 100;
constexpr int kQualityPerDeadZoneStep = 10;
// Zero bytes after the bit stream: the decoder fetches whole words past its last bit.
constexpr std::size_t kStreamTailZeros = 8;
// One frame gets at most 17 coding attempts, counting both false-marker and too-large retries.
constexpr int kMaxRecodes = 16;
constexpr int kTooLargeDeadZoneStep = 4;
// A counter jump of this much or more makes the reader repeat nothing.
constexpr unsigned kCounterJumpLimit = 128;
constexpr unsigned kCounterModulus = 256;
constexpr unsigned kSecondsPerMinute = 60;
constexpr unsigned kSecondsPerDay = 24 * 3600;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Where the pictures come from.
class PictureSource {
 public:
  virtual ~PictureSource() = default;
  virtual bool next(unsigned index, Picture& out) = 0;
};

class SceneSource final : public PictureSource {
 public:
  explicit SceneSource(std::unique_ptr<Scene> scene) : scene_(std::move(scene)) {}
  bool next(unsigned index, Picture& out) override {
    scene_->render(index, out);
    return true;
  }

 private:
  std::unique_ptr<Scene> scene_;
};

class Y4mSource final : public PictureSource {
 public:
  explicit Y4mSource(Y4mReader reader) : reader_(std::move(reader)) {}
  bool next(unsigned /*index*/, Picture& out) override { return reader_.read(out); }

 private:
  Y4mReader reader_;
};

// Advances the start time by one second per 25 frames and wraps at a day. Start 23:59:59 and frame
// 50 give 86401 % 86400 = 1, so 00:00:01. The extra bytes are copied unchanged.
StampFields stampAt(const StampFields& start, unsigned frameIndex) {
  const unsigned startSeconds =
      (start.hours * kSecondsPerMinute + start.minutes) * kSecondsPerMinute + start.seconds;
  const unsigned t = (startSeconds + frameIndex / kPicturesPerSecond) % kSecondsPerDay;
  StampFields s = start;
  s.hours = static_cast<uint8_t>(t / 3600);
  s.minutes = static_cast<uint8_t>(t / kSecondsPerMinute % kSecondsPerMinute);
  s.seconds = static_cast<uint8_t>(t % kSecondsPerMinute);
  return s;
}

// Inserts `count` blocks made by `make` at random block boundaries.
template <typename Make>
void insertBlocks(std::vector<uint8_t>& bytes, unsigned count, std::mt19937& rng, Make make) {
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t blocks = bytes.size() / kBlockSize;
    // The position ranges over 0..blocks inclusive, so a block can land before the first block or
    // after the last. Later insertions can fall between earlier ones.
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, blocks)(rng);
    const auto block = make(rng);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at * kBlockSize), block.begin(),
                 block.end());
  }
}

// What a converter shows, picture by picture: decoded pictures, repeats for counter gaps,
// and the previous picture again while frames are lost to a failed check.
class ShownPictures {
 public:
  // `out` may be null. The pictures are then only counted, and the coder's reconstruction is never
  // fetched.
  ShownPictures(FrameCoder& coder, std::FILE* out) : coder_(coder), out_(out) {}

  // Called after frame `intra` was coded; returns how many pictures it adds.
  unsigned frameWritten(bool firstOfSection, bool firstSection, bool intra, bool badCheck,
                        unsigned droppedBefore) {
    if (firstOfSection) {
      // The first frame of a section is decoded even with a wrong check byte; after a
      // section mark the failed check still stops the difference frames that follow.
      frozen_ = badCheck && !firstSection;
      return showDecoded(1);
    }
    if (frozen_) {
      if (intra && !badCheck) {
        frozen_ = false;
        return showDecoded(1);  // the reader takes the counter afresh: no repeats
      }
      // While frozen, each frame adds one repeat of the last shown picture, including intra frames
      // with a bad check.
      return showPrevious();
    }
    if (badCheck) {
      frozen_ = true;
      return showPrevious();
    }
    // Dropped frames show the next picture again in their place. Three dropped give 4 copies. 130
    // dropped give a jump of 130, at or above the limit, so 1 copy; 256 dropped wrap to 0, also 1.
    const unsigned jump = droppedBefore % kCounterModulus;
    return showDecoded(1 + (jump < kCounterJumpLimit ? jump : 0));
  }

  bool failed() const { return failed_; }

 private:
  unsigned showDecoded(unsigned times) {
    if (out_ != nullptr) {
      coder_.reconstructionBgr(last_);
    }
    for (unsigned i = 0; i < times; ++i) {
      write();
    }
    return times;
  }
  unsigned showPrevious() {
    write();
    return 1;
  }
  void write() {
    // A failed write only sets the flag; makeRecording checks it once all sections are done.
    if (out_ != nullptr && std::fwrite(last_.data(), 1, last_.size(), out_) != last_.size()) {
      failed_ = true;
    }
  }

  FrameCoder& coder_;
  std::FILE* out_;
  std::vector<uint8_t> last_;
  bool frozen_ = false;
  bool failed_ = false;
};

// Writes JSON describing the reconstruction file. heightField adds 8 rows in colour, and
// frameBytes is width x height x 3, so 352 x 288 gives 304128. Write errors show through ferror.
bool writeManifest(const std::string& path, const MakerOptions& o, const MakeSummary& s) {
  File f(std::fopen(path.c_str(), "w"));
  if (!f) {
    return false;
  }
  std::fprintf(f.get(), "{\n  \"format\": \"bgr24-bottom-up\",\n");
  std::fprintf(f.get(), "  \"width\": %u,\n  \"height\": %u,\n  \"heightField\": %u,\n", o.width,
               o.height, o.colour ? o.height + kColourHeightExtra : o.height);
  std::fprintf(f.get(), "  \"colour\": %s,\n  \"rate\": %u,\n  \"frameBytes\": %zu,\n",
               o.colour ? "true" : "false", o.rate,
               static_cast<std::size_t>(o.width) * o.height * 3);
  std::fprintf(f.get(), "  \"pictures\": %u,\n  \"sections\": [\n", s.pictures);
  for (std::size_t i = 0; i < s.sections.size(); ++i) {
    const SectionSummary& sec = s.sections[i];
    std::fprintf(f.get(),
                 "    {\"firstFrame\": %u, \"frames\": %u, \"written\": %u, \"pictures\": %u}%s\n",
                 sec.firstFrame, sec.frames, sec.written, sec.pictures,
                 i + 1 < s.sections.size() ? "," : "");
  }
  std::fprintf(f.get(), "  ]\n}\n");
  return std::ferror(f.get()) == 0;
}

// Fills in o.frames and the size from the y4m file or from the scene defaults. An explicit size
// must match the y4m file.
std::unique_ptr<PictureSource> openSource(MakerOptions& o, std::string& error) {
  if (!o.y4mPath.empty()) {
    auto reader = Y4mReader::open(o.y4mPath, error);
    if (!reader) {
      return nullptr;
    }
    if (o.frames == 0) {
      // Counts from the reader's current position, which countPictures leaves in place, so reading
      // starts at the first picture.
      o.frames = reader->countPictures();
    }
    if (o.width == 0) {
      o.width = reader->width();
      o.height = reader->height();
    } else if (o.width != reader->width() || o.height != reader->height()) {
      error = "--size differs from the y4m picture size " + std::to_string(reader->width()) + "x" +
              std::to_string(reader->height());
      return nullptr;
    }
    return std::make_unique<Y4mSource>(std::move(*reader));
  }
  auto scene = makeScene(o.pattern, o.seed);
  if (!scene) {
    error = "unknown pattern '" + o.pattern + "' (known: " + std::string(kSceneNames) + ")";
    return nullptr;
  }
  if (o.frames == 0) {
    o.frames = kDefaultSceneFrames;
  }
  if (o.width == 0) {
    o.width = kDefaultWidth;
    o.height = kDefaultHeight;
  }
  return std::make_unique<SceneSource>(std::move(scene));
}

std::string checkSize(const MakerOptions& o) {
  // In colour the height field is 8 rows larger, so a colour picture may be at most 2040 high. For
  // example, 352 x 288 in colour gives a field of 296.
  const unsigned heightField = o.colour ? o.height + kColourHeightExtra : o.height;
  if (o.width == 0 || o.height == 0 || o.width % kSizeStep != 0 || o.height % kSizeStep != 0) {
    return "picture size must be non-zero multiples of 8";
  }
  if (o.width > kMaxCodedSide || heightField > kMaxCodedSide) {
    return "picture too large: width at most 2048, height at most 2048 (2040 in colour)";
  }
  return {};
}

}  // namespace

// Integer division: quality 80 gives 2, 85 gives 1, 100 gives 0 and 0 gives 10.
int deadZoneForQuality(int quality) {
  return (kQualityMax - std::clamp(quality, 0, kQualityMax)) / kQualityPerDeadZoneStep;
}

std::string validateOptions(const MakerOptions& o) {
  if (o.output.empty()) {
    return "no output file given";
  }
  if (o.intraEvery == 0) {
    return "--intra-every must be at least 1";
  }
  // A frame count of 0 is settled by the input; the checks that need it run again then.
  if (o.sections == 0 || (o.frames != 0 && o.sections > o.frames)) {
    return "--sections must be between 1 and the number of frames";
  }
  if (o.rate != kRateLow && o.rate != kRateHigh) {
    return "--rate must be 7500 or 15500";
  }
  if (o.quality < 0 || o.quality > kQualityMax) {
    return "--quality must be between 0 and 100";
  }
  if (!o.wavPath.empty() && o.toneHz) {
    return "--audio and --tone exclude each other";
  }
  // At 7500 samples per second the tone may be at most 3750 Hz.
  if (o.toneHz && (*o.toneHz <= 0 || *o.toneHz * 2 > o.rate)) {
    return "--tone must lie between 0 and half the sample rate";
  }
  if (o.start.hours > 23 || o.start.minutes > 59 || o.start.seconds > 59) {
    return "--start-time must be HH:MM:SS within a day";
  }
  for (const auto* list : {&o.dropFrames, &o.badFrameCheck}) {
    // The sets are ordered, so rbegin is the largest number in each list.
    if (o.frames != 0 && !list->empty() && *list->rbegin() >= o.frames) {
      return "a frame number in a fault list lies beyond --frames";
    }
  }
  return {};
}

bool makeRecording(const MakerOptions& options, FrameCoder& coder, MakeSummary& summary,
                   std::string& error) {
  // Works on a copy so that openSource can fill in frames and size without changing the caller's
  // options.
  MakerOptions o = options;
  error = validateOptions(o);
  if (!error.empty()) {
    return false;
  }
  auto source = openSource(o, error);
  if (!source) {
    return false;
  }
  error = checkSize(o);
  if (error.empty()) {
    // Runs the checks again now that the frame count is known, mainly --sections and the fault
    // lists against --frames.
    error = o.frames == 0 ? "the y4m file holds no picture" : validateOptions(o);
  }
  if (!error.empty()) {
    return false;
  }

  AudioTrack audio = AudioTrack::silence();
  if (!o.wavPath.empty()) {
    auto pcm = readWav(o.wavPath, error);
    if (!pcm) {
      return false;
    }
    audio = AudioTrack::fromSamples(toRecorderSamples(*pcm, o.rate));
  } else if (o.toneHz) {
    audio = AudioTrack::tone(*o.toneHz, o.rate);
  }

  File recon;
  if (!o.reconPath.empty()) {
    recon.reset(std::fopen(o.reconPath.c_str(), "wb"));
    if (!recon) {
      error = "cannot create " + o.reconPath;
      return false;
    }
  }

  const unsigned heightField = o.colour ? o.height + kColourHeightExtra : o.height;
  TrailerFields fields;
  fields.colourMode = o.colour ? kColourModeColour : kColourModeGrey;
  // Codes are size / 8 - 1: width 352 gives 43, and a colour height field of 296 gives 36.
  fields.widthCode = static_cast<uint8_t>(o.width / kSizeStep - 1);
  fields.heightCode = static_cast<uint8_t>(heightField / kSizeStep - 1);
  fields.rateCode = o.rate == kRateLow ? kRateCodeLow : kRateCodeHigh;
  // 15500 / 25 = 620 samples per picture, and 7500 / 25 = 300.
  const unsigned samplesPerPicture = o.rate / kPicturesPerSecond;

  RecordingBuilder builder;
  ShownPictures shown(coder, recon.get());
  Picture picture = makePicture(o.width, o.height, o.colour);
  std::vector<uint8_t> samples;
  CodedFrame coded;
  uint8_t counter = 0;
  uint32_t sequence = 0;
  summary = MakeSummary{};

  for (unsigned s = 0; s < o.sections; ++s) {
    SectionSummary sec;
    // Splits the frames evenly with 64-bit products. 50 frames in 3 sections start at 0, 16 and
    // 33, giving 16, 17 and 17 frames.
    sec.firstFrame = static_cast<unsigned>(static_cast<uint64_t>(s) * o.frames / o.sections);
    const auto end = static_cast<unsigned>(static_cast<uint64_t>(s + 1) * o.frames / o.sections);
    sec.frames = end - sec.firstFrame;
    // The last written frame of a section that another follows is an intra frame, so the
    // counters the reader takes from the latest intra trailer at the section change match.
    unsigned lastKept = end;
    // Searches down from the section's end. When every frame is dropped, lastKept stays `end`,
    // matches nothing, and the section fails below with written == 0.
    for (unsigned k = end; k-- > sec.firstFrame;) {
      if (!o.dropFrames.contains(k)) {
        lastKept = k;
        break;
      }
    }
    unsigned dropped = 0;
    bool first = true;
    for (unsigned k = sec.firstFrame; k < end; ++k) {
      // Pictures and audio are taken even for dropped frames, so both stay in step with frame
      // numbers.
      if (!source->next(k, picture)) {
        error = "the y4m file ends before frame " + std::to_string(k);
        return false;
      }
      samples.clear();
      audio.produce(samplesPerPicture, samples);
      // A dropped frame advances the counter but not the sequence. Its audio is still written, and
      // no video is.
      if (o.dropFrames.contains(k)) {
        ++counter;
        ++dropped;
        builder.appendAudio(samples);
        continue;
      }
      // Intra for the section's first written frame, every intraEvery frames counted from the
      // section start, and the last kept frame before another section.
      bool intra = first || (k - sec.firstFrame) % o.intraEvery == 0 ||
                   (k == lastKept && s + 1 < o.sections);
      const bool badCheck = o.badFrameCheck.contains(k);
      int extra = 0;
      // On a false marker the first remedy is to switch a difference frame to intra; later
      // attempts raise the dead zone by 1. A record that is too large switches to intra and raises
      // the dead zone by 4.
      for (int attempt = 0;; ++attempt) {
        if (attempt > kMaxRecodes) {
          error = "frame " + std::to_string(k) + " cannot be coded without a false end marker";
          return false;
        }
        if (!coder.code(picture, intra, extra, coded)) {
          error = "the coder refused frame " + std::to_string(k);
          return false;
        }
        // The zeros are added before the record is built, so the marker check and the frame size
        // cover them.
        coded.bytes.resize(coded.bytes.size() + kStreamTailZeros, 0);
        fields.intra = coded.intra;
        if (coded.intra) {
          fields.secondStageShift = coded.secondStageShift;
          fields.lastStageShiftCode = coded.lastStageShiftCode;
          fields.stamp = stampAt(o.start, k);
        }
        fields.counter = counter;
        fields.sequence = sequence;
        // The whole record is checked, trailer and check byte included, because those bytes can
        // also complete a run of seven 0xFF.
        if (holdsMarkerFill(buildFrameRecord(coded.bytes, fields, badCheck))) {
          ++summary.recodedFrames;
          if (!intra) {
            intra = true;  // an intra frame does not depend on the damaged reference
          } else {
            ++extra;
          }
          continue;
        }
        // The lead-in copy always carries a correct check byte.
        if (s == 0 && first) {
          // The reader passes over the first good intra frame of a recording: a copy of
          // the first frame goes ahead of it.
          if (builder.appendFrame(coded.bytes, fields, false) != FrameStatus::Written) {
            error = "frame 0 is too large for the reader";
            return false;
          }
        }
        const FrameStatus st = builder.appendFrame(coded.bytes, fields, badCheck);
        if (st == FrameStatus::Written) {
          break;
        }
        // Too large: code it as a coarser intra frame.
        intra = true;
        extra += kTooLargeDeadZoneStep;
        ++summary.recodedFrames;
      }
      // counter is 8 bits and wraps from 255 to 0, matching the modulus ShownPictures applies to
      // gaps.
      ++counter;
      ++sequence;
      ++sec.written;
      // Passes the type the coder actually produced, and the drops since the last written frame.
      sec.pictures += shown.frameWritten(first, s == 0, coded.intra, badCheck, dropped);
      dropped = 0;
      first = false;
      builder.appendAudio(samples);
    }
    if (sec.written == 0) {
      error = "every frame of section " + std::to_string(s + 1) + " is dropped";
      return false;
    }
    summary.pictures += sec.pictures;
    summary.sections.push_back(sec);
    if (s + 1 < o.sections) {
      // Only between sections; the last section is closed by finish below.
      builder.endSection();
    }
  }
  builder.finish();
  if (shown.failed()) {
    error = "cannot write " + o.reconPath;
    return false;
  }

  std::vector<uint8_t>& bytes = builder.bytes();
  // One generator seeded by --seed drives the shuffle, then the zero blocks, then the unknown
  // blocks, so the same options give the same faults.
  std::mt19937 rng(o.seed);
  {
    // Damaged checks are applied before any block is inserted, because insertions would shift the
    // recorded video block indices.
    std::vector<std::size_t> video = builder.videoBlocks();
    if (o.badBlockCheck > video.size()) {
      error = "--bad-block-check asks for more blocks than the recording has";
      return false;
    }
    std::shuffle(video.begin(), video.end(), rng);
    for (unsigned i = 0; i < o.badBlockCheck; ++i) {
      // XOR with a non-zero value always changes the check byte.
      bytes[video[i] * kBlockSize + kCheckOffset] ^= 0xA5;
    }
  }
  insertBlocks(bytes, o.zeroBlocks, rng,
               [](std::mt19937&) { return std::vector<uint8_t>(kBlockSize, kZeroMarker); });
  // Random contents with the first byte forced to the marker the reader skips.
  insertBlocks(bytes, o.unknownBlocks, rng, [](std::mt19937& r) {
    std::vector<uint8_t> b(kBlockSize);
    for (auto& x : b) {
      x = static_cast<uint8_t>(r());
    }
    b[0] = kUnknownMarker;
    return b;
  });
  // Truncation may cut inside a block.
  if (o.truncate && *o.truncate < bytes.size()) {
    bytes.resize(static_cast<std::size_t>(*o.truncate));
  }

  File out(std::fopen(o.output.c_str(), "wb"));
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size() ||
      std::fflush(out.get()) != 0) {
    error = "cannot write " + o.output;
    return false;
  }
  summary.bytes = bytes.size();
  if (recon) {
    // Closes the reconstruction file, flushing it, before the manifest describing it is written.
    recon.reset();
    if (!writeManifest(o.reconPath + ".json", o, summary)) {
      error = "cannot write " + o.reconPath + ".json";
      return false;
    }
  }
  return true;
}

}  // namespace ostrel::mkrec
