// The pictures of a recording: the list made by one summary walk, and the decoding of one
// of them by reading on from its intra frame.
#include "pipeline/recording_pictures.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "pipeline/recording_source.h"

namespace ostrel {
namespace {

constexpr uint64_t kTicksPerMinute = 60ull * kStampFractionsPerSecond;
constexpr uint64_t kTicksPerHour = 60ull * kTicksPerMinute;

// Reads exactly `digits` decimal digits at `text[at]`.
std::optional<uint32_t> digitsAt(const std::string& text, size_t at, size_t digits) {
  if (at + digits > text.size()) {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
      return std::nullopt;
    }
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  return value;
}

// A digest of an intra frame's bytes, to tell a frame read again from the one the walk saw:
// eight bytes at a time, multiplied and folded.
uint64_t frameDigest(const uint8_t* data, size_t size) {
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  uint64_t digest = size;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, data + i, 8);
    digest = (digest ^ word) * kMultiplier;
    digest ^= digest >> 29;
  }
  for (; i < size; ++i) {
    digest = (digest ^ data[i]) * kMultiplier;
  }
  return digest;
}

uint64_t digestOf(const RecordingReader& reader) {
  const CutFrame frame = cutFrameOf(reader);
  return frameDigest(frame.data, frame.size);
}

}  // namespace

std::optional<uint64_t> parseRecordingTime(const std::string& text) {
  if (text.size() != 8 && text.size() != 11) {
    return std::nullopt;
  }
  if (text[2] != ':' || text[5] != ':' || (text.size() == 11 && text[8] != '.')) {
    return std::nullopt;
  }
  const auto hours = digitsAt(text, 0, 2);
  const auto minutes = digitsAt(text, 3, 2);
  const auto seconds = digitsAt(text, 6, 2);
  const auto fraction = text.size() == 11 ? digitsAt(text, 9, 2) : std::optional<uint32_t>(0);
  if (!hours || !minutes || !seconds || !fraction || *minutes >= 60 || *seconds >= 60 ||
      *fraction >= kStampFractionsPerSecond) {
    return std::nullopt;
  }
  return *hours * kTicksPerHour + *minutes * kTicksPerMinute +
         uint64_t{*seconds} * kStampFractionsPerSecond + *fraction;
}

uint64_t stampTicks(const StampTime& stamp) {
  return stamp.hours * kTicksPerHour + stamp.minutes * kTicksPerMinute +
         uint64_t{stamp.seconds} * kStampFractionsPerSecond + stamp.fraction;
}

std::optional<PictureAddress> findPictureAt(const std::vector<SectionPictures>& sections,
                                            uint64_t ticks, std::optional<size_t> onlySection) {
  for (size_t s = 0; s < sections.size(); ++s) {
    if (onlySection && *onlySection != s) {
      continue;
    }
    const std::vector<IndexedPicture>& pictures = sections[s].pictures;
    for (size_t i = 0; i < pictures.size(); ++i) {
      if (stampTicks(pictures[i].stamp) == ticks) {
        return PictureAddress{s, i};
      }
    }
    // No picture has that time: the one before the first later picture is still on screen.
    std::optional<size_t> before;
    for (size_t i = 0; i < pictures.size(); ++i) {
      const uint64_t t = stampTicks(pictures[i].stamp);
      if (t > ticks && before) {
        return PictureAddress{s, *before};
      }
      if (t < ticks) {
        before = i;
      }
    }
  }
  return std::nullopt;
}

// --- The walk's list --------------------------------------------------------------------

// Fills the list from the summary walk's steps.
class IndexObserver final : public SummaryObserver {
 public:
  explicit IndexObserver(RecordingPictures& pictures) : p_(pictures) {}

  void beforeRead(const RecordingReader& reader, bool sectionPending) override {
    position_ = reader.position();
    pending_ = sectionPending;
  }

  void pictureProduced(const RecordingReader& reader, bool beginsOutputFile) override {
    if (beginsOutputFile) {
      SectionPictures section;
      section.settings.takeFrom(reader.pictureHeader());
      section.settings.fileNumber = static_cast<uint32_t>(p_.sections_.size() + 1);
      p_.sections_.push_back(std::move(section));
    }
    IndexedDecode decode;
    decode.intra = reader.frameType() == kIntraFrame;
    decode.beginsOutputFile = beginsOutputFile;
    decode.bad = reader.badFlag();
    decode.frameSize = reader.frameSize();
    decode.blockAfter = reader.blockNumber();
    const auto number = static_cast<uint32_t>(p_.decodes_.size());
    if (decode.intra) {
      p_.intraStarts_.push_back(IntraStart{position_, pending_, number});
      decode.digest = digestOf(reader);
    }
    decode.root = p_.intraStarts_.empty() ? 0 : static_cast<uint32_t>(p_.intraStarts_.size() - 1);
    p_.decodes_.push_back(decode);
    p_.sectionOfDecode_.push_back(static_cast<uint32_t>(p_.sections_.size() - 1));
  }

  void pictureWritten(bool produced, bool badRepeat, const StampTime& stamp) override {
    if (p_.decodes_.empty() || p_.sections_.empty()) {
      return;
    }
    IndexedPicture picture;
    picture.stamp = stamp;
    picture.repeat = !produced;
    picture.decode = static_cast<uint32_t>(p_.decodes_.size() - 1);
    picture.bad = produced ? p_.decodes_.back().bad : badRepeat;
    if (produced) {
      p_.decodes_.back().stamp = stamp;
    }
    p_.sections_.back().pictures.push_back(picture);
  }

 private:
  RecordingPictures& p_;
  RecordingReader::Position position_;
  bool pending_ = false;
};

// --- Reading on from an intra frame --------------------------------------------------------

// A reader of its own over the recording, with the run's reactions that matter while it
// reads through one section: the section state the walk had, and the reader's counts reset
// when a frame begins an output file. Sound, audio timing and trace counts go nowhere.
class RecordingPictures::Replay final : public ReaderContext, public FrameOutputHost {
 public:
  explicit Replay(TraceSink& trace) : reader(*this, trace) {}

  RecordingReader reader;
  bool pending = false;
  int32_t progress = 0;
  std::string resultPath;  // the names frame output gives are not used

  bool sectionPending() const override { return pending; }
  void appendAudio(const uint8_t* /*samples*/, size_t /*count*/) override {}
  void countBadFrame() override {}
  uint32_t picturesInFile() const override { return 0; }
  uint32_t audioReferencePosition() const override { return 0; }
  void setWavSampleRate(uint32_t /*samplesPerSecond*/) override {}
  void clearSyncCountdown() override {}
  void restartStamp(const PictureHeader& /*header*/) override {}

  void resetReaderCounts() override { reader.beginOutputFile(); }
  void correctAudioSync() override {}
};

RecordingPictures::RecordingPictures(const StopImages& stopImages, TraceSink& trace)
    : stopImages_(stopImages), trace_(trace) {}

RecordingPictures::~RecordingPictures() = default;

bool RecordingPictures::index(const std::string& path, std::string& error) {
  std::unique_ptr<RecordingSource> source = openRecordingFile(path, &error);
  if (!source) {
    return false;
  }
  path_ = path;
  sections_.clear();
  decodes_.clear();
  intraStarts_.clear();
  sectionOfDecode_.clear();
  replay_.reset();
  lastDecoded_.reset();
  IndexObserver observer(*this);
  summary_ = summariseRecording(std::move(source), stopImages_, trace_, observer);
  return true;
}

bool RecordingPictures::showsIntraFrame(const PictureAddress& at) const {
  return decodes_[sections_[at.section].pictures[at.index].decode].intra;
}

const Bitmap24* RecordingPictures::picture(const PictureAddress& at, bool addMark) {
  if (at.section >= sections_.size() || at.index >= sections_[at.section].pictures.size() ||
      !decoder_.complete()) {
    return nullptr;
  }
  const uint32_t decode = sections_[at.section].pictures[at.index].decode;
  if (!readOnTo(decode, addMark)) {
    lastDecoded_.reset();
    return nullptr;
  }
  return &output_.picture();
}

bool RecordingPictures::readOnTo(uint32_t target, bool addMark) {
  const uint32_t root = decodes_[target].root;
  uint32_t next = intraStarts_[root].decode;
  // The reader stands after an earlier frame of the same chain: read on from there.
  const bool goOn =
      replay_ && lastDecoded_ && decodes_[*lastDecoded_].root == root && *lastDecoded_ < target;
  if (goOn) {
    next = *lastDecoded_ + 1;
  } else {
    if (!replay_) {
      replay_ = std::make_unique<Replay>(trace_);
      replay_->reader.setStopImages(stopImages_);
      if (!replay_->reader.openSource(path_)) {
        replay_.reset();
        return false;
      }
    }
    replay_->reader.resumeAt(intraStarts_[root].position);
    replay_->pending = intraStarts_[root].sectionPending;
  }
  Replay& r = *replay_;
  while (next <= target) {
    const ReadResult result = r.reader.readPicture(r.progress);
    const bool produced =
        result == ReadResult::PictureReady || (r.pending && result == ReadResult::RepeatPicture);
    if (!produced) {
      if (result == ReadResult::NoPicture || result == ReadResult::RepeatPicture) {
        continue;
      }
      return false;  // the walk met this frame before any end, error or section mark
    }
    const IndexedDecode& d = decodes_[next];
    if (r.reader.blockNumber() != d.blockAfter || r.reader.frameSize() != d.frameSize ||
        (d.intra && digestOf(r.reader) != d.digest)) {
      return false;
    }
    const SectionPictures& section = sections_[sectionOfDecode_[next]];
    output_.settings() = section.settings;
    if (d.beginsOutputFile) {
      // Frame output names the file and takes the settings from the header, as it did.
      output_.settings().fileNumber = section.settings.fileNumber - 1;
    }
    output_.stamp() = d.stamp;
    const CutFrame frame = cutFrameOf(r.reader);
    output_.producePicture(
        PictureRequest{decoder_, frame, d.beginsOutputFile, addMark, r.resultPath, r});
    r.pending = false;
    lastDecoded_ = next;
    ++framesDecoded_;
    ++next;
  }
  return true;
}

}  // namespace ostrel
