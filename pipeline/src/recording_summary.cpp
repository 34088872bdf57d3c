#include "pipeline/recording_summary.h"

#include <memory>
#include <utility>

#include "media/wav_header.h"
#include "pipeline/frame_output.h"
#include "pipeline/reader_context.h"
#include "pipeline/recording_reader.h"
#include "pipeline/recording_source.h"

namespace ostrel {
namespace {

// What the reader reaches of a run, reduced to counting. The sample rate follows the
// temporary WAV file's header: it starts at the file's initial rate and changes only when
// the reader or a new output file sets it, so a rate code that names no rate keeps the
// previous one.
class SummaryContext final : public ReaderContext {
 public:
  explicit SummaryContext(BlockTally& tally) : blocks(tally) {}

  BlockTally& blocks;
  bool pending = false;
  uint64_t badFrames = 0;
  uint64_t audioBytes = 0;
  uint32_t sampleRate = kWavInitialSampleRate;
  StampTime stamp;

  bool sectionPending() const override { return pending; }
  void appendAudio(const uint8_t* /*samples*/, size_t count) override { audioBytes += count; }
  void countBadFrame() override { ++badFrames; }
  uint32_t picturesInFile() const override { return 0; }
  uint32_t audioReferencePosition() const override { return 0; }
  void setWavSampleRate(uint32_t samplesPerSecond) override { sampleRate = samplesPerSecond; }
  void clearSyncCountdown() override {}
  void restartStamp(const PictureHeader& header) override { stamp.restart(header); }
  void blockRead(const BlockFacts& facts) override {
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
};

// The worker's reactions to the reader's answers, with counting in place of decoding and
// writing: the same calls into the reader in the same order (output files begun and
// finished where the worker begins and finishes them, the reader's counters reset where
// the worker resets them), so each SectionSummary is one output file of the conversion.
class SummaryWalk {
 public:
  SummaryWalk(RecordingReader& reader, SummaryContext& context, RecordingSummary& summary,
              SummaryObserver& observer)
      : reader_(reader), context_(context), summary_(summary), observer_(observer) {}

  void run() {
    ReadResult result = read();
    while (result == ReadResult::NoPicture) {
      result = read();
    }
    while (result == ReadResult::PictureReady || result == ReadResult::RepeatPicture ||
           result == ReadResult::NewSection || result == ReadResult::NoPicture) {
      if (result == ReadResult::NoPicture) {  // after a section mark that ended in nothing
        result = read();
        continue;
      }
      bool produced = false;
      if (result != ReadResult::RepeatPicture && !context_.pending) {
        producePicture(firstFile_);
        produced = true;
      }
      if (context_.pending) {
        finishOutputFile();
        noFileOpen_ = true;
        result = read();
        while (result == ReadResult::NoPicture && context_.pending) {
          result = read();
          if (result == ReadResult::EndOfRecording) {
            context_.pending = false;
          }
        }
        if (result == ReadResult::EndOfRecording || result == ReadResult::ReadError) {
          context_.pending = false;
        } else if (context_.pending) {
          producePicture(true);
          produced = true;
          context_.pending = false;
          noFileOpen_ = false;
        }
      }
      if (firstFile_ && result != ReadResult::EndOfRecording) {
        noFileOpen_ = false;
        firstFile_ = false;
      }
      if (noFileOpen_) {
        if (result == ReadResult::EndOfRecording || result == ReadResult::ReadError) {
          break;
        }
        continue;
      }
      writePicture(produced);
      result = read();
      if (result == ReadResult::NewSection) {
        context_.pending = true;
      }
    }
    if (result == ReadResult::ReadError) {
      summary_.status = SummaryStatus::ReadError;
    }
    if (!noFileOpen_) {
      finishOutputFile();
    }
  }

 private:
  ReadResult read() {
    observer_.beforeRead(reader_, context_.pending);
    return reader_.readPicture(progress_);
  }

  // The worker decodes the frame just cut out; when it begins an output file, the file is
  // named from the picture header (which also sets the sound's rate) and the reader's
  // start skip and repeat count become 0.
  void producePicture(bool beginsOutputFile) {
    if (beginsOutputFile) {
      const PictureHeader& header = reader_.pictureHeader();
      const uint32_t rate = audioRateFromCode(header.audioRateCode());
      if (rate != 0) {
        context_.sampleRate = rate;
      }
      reader_.setStartSkip(0);
      reader_.setRepeatCount(0);
      settings_.takeFrom(header);
      ++settings_.fileNumber;
      summary_.sections.push_back({});
      SectionSummary& section = summary_.sections.back();
      section.fileSuffix = outputFileSuffix(settings_, settings_.fileNumber);
      section.width = settings_.width;
      section.height = settings_.height;
      section.pictureHeight = settings_.pictureHeight();
      section.colourMode = settings_.colourMode;
      section.firstStamp = context_.stamp;
      lastWasRepeat_ = false;
    }
    if (!summary_.sections.empty() && reader_.frameType() == kIntraFrame) {
      ++summary_.sections.back().intraFrames;
    }
    observer_.pictureProduced(reader_, beginsOutputFile);
  }

  void writePicture(bool produced) {
    SectionSummary& section = summary_.sections.back();
    observer_.pictureWritten(produced, !produced && reader_.badFlag(), context_.stamp);
    if (produced) {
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
    section.lastStamp = context_.stamp;
    context_.stamp.advance();
  }

  // What finishing an output file does to the reader and the counts; the audio and bad
  // frames collected since the previous file ended belong to this one.
  void finishOutputFile() {
    if (!summary_.sections.empty()) {
      SectionSummary& section = summary_.sections.back();
      section.audioBytes = context_.audioBytes - audioAtFileEnd_;
      section.badFrames = context_.badFrames - badAtFileEnd_;
      section.audioRate = context_.sampleRate;
    }
    audioAtFileEnd_ = context_.audioBytes;
    badAtFileEnd_ = context_.badFrames;
    reader_.resetForOutputFile();
  }

  RecordingReader& reader_;
  SummaryContext& context_;
  RecordingSummary& summary_;
  SummaryObserver& observer_;
  OutputSettings settings_;
  int32_t progress_ = 0;
  bool firstFile_ = true;
  bool noFileOpen_ = true;
  bool lastWasRepeat_ = false;
  uint64_t audioAtFileEnd_ = 0;
  uint64_t badAtFileEnd_ = 0;
};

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

  SummaryContext context(summary.blocks);
  RecordingReader reader(context, trace);
  reader.setStopImages(stopImages);
  reader.attachSource(std::move(file));
  SummaryWalk(reader, context, summary, observer).run();
  return summary;
}

}  // namespace ostrel
