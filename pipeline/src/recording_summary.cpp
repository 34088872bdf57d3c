#include "pipeline/recording_summary.h"

#include <memory>
#include <utility>

#include "media/wav_header.h"
#include "pipeline/conversion_walk.h"
#include "pipeline/frame_output.h"
#include "pipeline/reader_context.h"
#include "pipeline/recording_reader.h"
#include "pipeline/recording_source.h"

namespace ostrel {
namespace {

// A conversion reduced to counting: the reader's context (blocks, sound and bad frames
// counted, the sound's rate and the stamp followed) and the worker's walk with counting in
// place of decoding and writing. The walk makes the same calls into the reader in the same
// order as a conversion does (output files begun and finished where the worker begins and
// finishes them), so each SectionSummary is one output file of the conversion. The summary
// assumes that every output file can be made and written and that the compression of the
// first one is accepted.
//
// The sample rate follows the temporary WAV file's header: it starts at the file's initial
// rate and changes only when the reader or a new output file sets it, so a rate code that
// names no rate keeps the previous one.
class SummaryRun final : public ReaderContext, private WalkSteps {
 public:
  SummaryRun(RecordingSummary& summary, TraceSink& trace, SummaryObserver& observer)
      : summary_(summary), observer_(observer), reader_(*this, trace), walk_(*this) {}

  RecordingReader& reader() { return reader_; }
  void run() { walk_.run(); }

  // ReaderContext
  bool sectionPending() const override { return walk_.sectionPending(); }
  void appendAudio(const uint8_t* /*samples*/, size_t count) override { audioBytes_ += count; }
  void countBadFrame() override { ++badFrames_; }
  uint32_t picturesInFile() const override { return 0; }
  uint32_t audioReferencePosition() const override { return 0; }
  void setWavSampleRate(uint32_t samplesPerSecond) override { sampleRate_ = samplesPerSecond; }
  void clearSyncCountdown() override {}
  void restartStamp(const PictureHeader& header) override { stamp_.restart(header); }
  void blockRead(const BlockFacts& facts) override;

 private:
  // WalkSteps
  ReadResult read() override {
    observer_.beforeRead(reader_, walk_.sectionPending());
    return reader_.readPicture(progress_);
  }
  // The worker decodes the frame just cut out; when it begins an output file, the file is
  // named from the picture header (which also sets the sound's rate) and the reader begins
  // the file.
  void makePicture(bool beginsOutputFile) override {
    if (beginsOutputFile) {
      beginSection(reader_.pictureHeader());
    }
    if (!summary_.sections.empty() && reader_.frameType() == kIntraFrame) {
      ++summary_.sections.back().intraFrames;
    }
    observer_.pictureProduced(reader_, beginsOutputFile);
  }
  FileStart beginFirstFile() override { return FileStart::Begun; }
  bool beginNextFile() override { return true; }
  bool writePicture(bool decoded) override;
  void walkEnding(ReadResult result) override {
    if (result == ReadResult::ReadError) {
      summary_.status = SummaryStatus::ReadError;
    }
  }
  // What finishing an output file does to the reader and the counts; the audio and bad
  // frames collected since the previous file ended belong to this one.
  bool finishFile(bool closeFile) override;

  void beginSection(const PictureHeader& header);

  RecordingSummary& summary_;
  SummaryObserver& observer_;
  RecordingReader reader_;
  ConversionWalk walk_;
  OutputSettings settings_;
  StampTime stamp_;
  int32_t progress_ = 0;
  uint32_t sampleRate_ = kWavInitialSampleRate;
  uint64_t badFrames_ = 0;
  uint64_t audioBytes_ = 0;
  bool lastWasRepeat_ = false;
  uint64_t audioAtFileEnd_ = 0;
  uint64_t badAtFileEnd_ = 0;
};

void SummaryRun::blockRead(const BlockFacts& facts) {
  BlockTally& blocks = summary_.blocks;
  blocks.sectionMarksBadCheck += facts.markCheckFailed ? 1 : 0;
  switch (facts.kind) {
    case BlockKind::SectionMark:
      ++blocks.sectionMarks;
      break;
    case BlockKind::VideoBlock:
      ++blocks.video;
      blocks.videoBadCheck += facts.videoCheckFailed ? 1 : 0;
      break;
    case BlockKind::AudioBlock:
      ++blocks.audio;
      blocks.zero += facts.zeroBlock ? 1 : 0;
      break;
    case BlockKind::UnknownBlock:
      ++blocks.unknown;
      break;
  }
}

void SummaryRun::beginSection(const PictureHeader& header) {
  const uint32_t rate = audioRateFromCode(header.audioRateCode());
  if (rate != 0) {
    sampleRate_ = rate;
  }
  reader_.beginOutputFile();
  settings_.takeFrom(header);
  ++settings_.fileNumber;
  summary_.sections.push_back({});
  SectionSummary& section = summary_.sections.back();
  section.fileSuffix = outputFileSuffix(settings_, settings_.fileNumber);
  section.width = settings_.width;
  section.height = settings_.height;
  section.pictureHeight = settings_.pictureHeight();
  section.colourMode = settings_.colourMode;
  section.firstStamp = stamp_;
  lastWasRepeat_ = false;
}

bool SummaryRun::writePicture(bool decoded) {
  SectionSummary& section = summary_.sections.back();
  observer_.pictureWritten(decoded, !decoded && reader_.badFlag(), stamp_);
  if (decoded) {
    ++section.frames;
    lastWasRepeat_ = false;
  } else {
    ++section.repeats;
    // Repeats during a bad-picture period (a failed check or a broken sequence) are not
    // a gap in the picture counter.
    if (!lastWasRepeat_ && !reader_.badFlag()) {
      ++section.counterGaps;
    }
    lastWasRepeat_ = true;
  }
  section.lastStamp = stamp_;
  stamp_.advance();
  return true;
}

bool SummaryRun::finishFile(bool /*closeFile*/) {
  if (!summary_.sections.empty()) {
    SectionSummary& section = summary_.sections.back();
    section.audioBytes = audioBytes_ - audioAtFileEnd_;
    section.badFrames = badFrames_ - badAtFileEnd_;
    section.audioRate = sampleRate_;
  }
  audioAtFileEnd_ = audioBytes_;
  badAtFileEnd_ = badFrames_;
  reader_.resetForOutputFile();
  return true;
}

}  // namespace

double SectionSummary::durationSeconds() const {
  return static_cast<double>(frames + repeats) / kStampFractionsPerSecond;
}

RecordingSummary summariseRecording(const std::string& path, const StopImages& stopImages,
                                    TraceSink& trace) {
  std::string openError;
  std::unique_ptr<RecordingSource> file = openRecordingFile(path, &openError);
  if (!file) {
    RecordingSummary summary;
    summary.status = SummaryStatus::SourceNotOpened;
    summary.openError = openError;
    return summary;
  }
  return summariseRecording(std::move(file), stopImages, trace);
}

RecordingSummary summariseRecording(std::unique_ptr<RecordingSource> file,
                                    const StopImages& stopImages, TraceSink& trace) {
  SummaryObserver nobody;
  return summariseRecording(std::move(file), stopImages, trace, nobody);
}

RecordingSummary summariseRecording(std::unique_ptr<RecordingSource> file,
                                    const StopImages& stopImages, TraceSink& trace,
                                    SummaryObserver& observer) {
  RecordingSummary summary;
  summary.sourceLength = file->length();
  summary.blocks.trailingBytes = summary.sourceLength % kBlockSize;

  SummaryRun run(summary, trace, observer);
  run.reader().setStopImages(stopImages);
  run.reader().attachSource(std::move(file));
  run.run();
  return summary;
}

}  // namespace ostrel
