// The worker: one conversion from preparation to the outcome message.
#include "pipeline/conversion_job.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "media/dib_image.h"
#include "media/temp_wav_file.h"
#include "media/work_file.h"
#include "pipeline/audio_sync.h"
#include "pipeline/caught_failure.h"
#include "pipeline/conversion_walk.h"
#include "pipeline/decoder_binding.h"
#include "pipeline/frame_output.h"
#include "pipeline/reader_context.h"
#include "pipeline/recording_reader.h"
#include "pipeline/stop_images.h"
#include "pipeline/user_notifier.h"

namespace ostrel {
namespace {

inline constexpr const char* kMaskFileName = "mask.bmp";
inline constexpr const char* kOutcomeCaption = "";

// The state of one run: everything the worker, the reader and frame output share while the
// run holds the pipeline. Made for the run and gone with it, so nothing leaks into the next.
class ConversionRun final : public ReaderContext,
                            public FrameOutputHost,
                            public UserNotifier,
                            private WalkSteps {
 public:
  // `report` is the caller's, so that what the run finished survives the run.
  ConversionRun(ConversionJob& job, ConversionUi& ui, TraceSink& trace, ConversionReport& report)
      : job_(job), ui_(ui), trace_(trace), report_(report), reader_(*this, trace), walk_(*this) {
    reader_.useAbortFlag(ui_.cancelFlags().readerAbort);
    audioTrace_ = [this](const std::string& line) { trace_.traceText(line.c_str()); };
  }
  ~ConversionRun() override { endConversion(); }
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  // Acquires the system files, the source, the decoder, the mask and the temporary WAV
  // file. Shows the message of the first failure and returns false.
  bool prepareConversion();
  // The walk through the recording, the finishing of the last output file, the clean-up
  // and the outcome message.
  void convert();
  // Releases what preparation acquired; the temporary WAV file is deleted.
  void endConversion();

  // ReaderContext
  bool sectionPending() const override { return walk_.sectionPending(); }
  void appendAudio(const uint8_t* samples, size_t count) override {
    if (wav_) {
      wav_->write(samples, count);  // a failure stays in wav_->error(), checked per picture
    }
  }
  void countBadFrame() override { ++badFrames_; }
  uint32_t picturesInFile() const override { return picturesInFile_; }
  uint32_t audioReferencePosition() const override {
    return static_cast<uint32_t>(sync_.audioReference);
  }
  void setWavSampleRate(uint32_t samplesPerSecond) override {
    if (wav_) {
      wav_->header().samplesPerSecond = samplesPerSecond;
    }
  }
  void clearSyncCountdown() override { sync_.endRest(); }
  void restartStamp(const PictureHeader& header) override { output_.stamp().restart(header); }

  // FrameOutputHost
  void resetReaderCounts() override { reader_.beginOutputFile(); }
  void correctAudioSync() override {
    if (wav_) {
      ostrel::correctAudioSync(sync_, badFrames_, {picturesInFile_, reader_.repeatCount()},
                               wav_->header().samplesPerSecond, *wav_, audioTrace_);
    }
  }

  // UserNotifier (the system files' messages)
  void applicationMessage(const std::string& text) override {
    ui_.applicationMessage(text, MessageButtons::Ok);
  }

 private:
  // WalkSteps: what the worker does at each step of the walk.
  // The reader's next answer. A cancel that reaches the reader inside the call ends it like
  // the end of the recording; the run reports it as the cancel it is.
  ReadResult read() override {
    const ReadResult result = reader_.readPicture(progress_);
    return result == ReadResult::EndOfRecording && reader_.stoppedByAbort() ? ReadResult::Cancelled
                                                                            : result;
  }
  // Progress bar, cancel sample, bad-frame counter, in this order.
  void updateProgress() override;
  bool cancelSeen() const override { return cancelSeen_; }
  void makePicture(bool beginsOutputFile) override { bitmap_ = &producePicture(beginsOutputFile); }
  // Opens the first file and asks for its compression; only then the progress dialog shows.
  FileStart beginFirstFile() override;
  void prepareNextFile() override;
  bool beginNextFile() override;
  bool writePicture(bool decoded) override;
  bool picturesStored() override;
  // A failed write of the sound ends the run once the picture is written.
  bool pictureDone() override;
  // "Break by user" and "Error open resource file" appear while the last file is open.
  void walkEnding(ReadResult result) override;
  // Completes the temporary WAV file, adds its audio when kept, closes the output file.
  // False when the run has ended on an output failure.
  bool finishFile(bool closeFile) override;

  const Bitmap24& producePicture(bool beginsOutputFile);
  // The outcome message of a walk that ended by itself, after the clean-up.
  void reportOutcome(const WalkEnd& end);
  bool closeOutputFile();
  // Opens the output file named by the result path. When it cannot be created, would
  // replace the source or replacing a file is declined: ends the run and returns false.
  bool openOutputFile();
  // Ends the run on an output that cannot be completed: the unfinished file is removed,
  // the user gets " System error " and the file's name and the reason.
  void failOutput(const OutputFailure& failure);
  // A picture failed on its way into the output file; `givenBefore` is the file's picture
  // count before the call that learnt it. The pictures given after the failed one were not
  // written and are taken off the count.
  void failPicture(AviResult code, uint32_t givenBefore);
  // Ends the run without a new file: `outcome` is OutputNotCreated or ResultRefused.
  void endRunEarly(ConversionOutcome value);
  // A write of the temporary WAV file failed: the current output cannot get its sound.
  bool soundFailed() const { return wav_ && wav_->error() != 0; }
  OutputFailure soundFailure() const {
    return OutputFailure{avi_ != nullptr ? job_.resultPath : wav_->path(),
                         "the sound could not be stored: " + errorText(wav_->error())};
  }
  // Hides the progress dialog and gives the owner window back.
  void releaseOwner();
  void outcome(ConversionOutcome value) { report_.outcome = value; }
  void showOutcome(const std::string& text) {
    ui_.messageBox(true, text, kOutcomeCaption, MessageButtons::Ok);
  }

  ConversionJob& job_;
  ConversionUi& ui_;
  TraceSink& trace_;
  ConversionReport& report_;
  AudioTraceSink audioTrace_;
  RecordingReader reader_;
  DecoderBinding decoder_;
  FrameOutput output_;
  DibImage mask_;
  ConversionWalk walk_;
  std::unique_ptr<TempWavFile> wav_;
  std::optional<FileIdentity> source_;  // never written, replaced or removed
  SyncState sync_;
  // The output file being written. Gone with the run: an exception that ends the run gives
  // it up on the way.
  std::unique_ptr<AviOutput> avi_;
  const Bitmap24* bitmap_ = nullptr;  // the current picture, kept for repeats

  bool prepared_ = false;
  bool cancelSeen_ = false;
  int32_t progress_ = 0;
  uint32_t picturesInFile_ = 0;
  uint32_t badFrames_ = 0;
};

bool ConversionRun::prepareConversion() {
  const ConversionMessages& text = job_.messages;
  StopImages stopImages;
  if (!loadStopImages(job_.startFolder, stopImages, *this, text.errSysFile)) {
    return false;
  }
  reader_.setStopImages(stopImages);
  std::unique_ptr<RecordingSource> source = job_.openSource(job_.sourcePath);
  if (!source) {
    ui_.applicationMessage(text.errOpenFile + job_.sourcePath, MessageButtons::Ok);
    return false;
  }
  reader_.attachSource(std::move(source));
  switch (decoder_.bind(job_.decoderLibrary)) {
    case BindResult::Bound:
      break;
    case BindResult::LibraryNotLoaded:
      ui_.messageBox(false, text.errOpenLib, kErrorCaption, MessageButtons::Ok);
      return false;
    case BindResult::EntryPointMissing:
      ui_.messageBox(false, text.errLibType, kErrorCaption, MessageButtons::Ok);
      return false;
  }
  if (mask_.load(job_.startFolder + kMaskFileName) != kImageOk || !output_.setMask(mask_)) {
    ui_.messageBox(false, text.errSysFile, kErrorCaption, MessageButtons::Ok);
    return false;
  }
  prepared_ = true;
  badFrames_ = 0;
  output_.startRun();
  source_ = fileIdentityOf(job_.sourcePath, true);
  for (const std::string& name : clearDeadRunDebris(folderPartOf(job_.resultPath), source_)) {
    trace_.traceText(("removed the temporary file of an ended run: " + name).c_str());
  }
  wav_ = std::make_unique<TempWavFile>(job_.tempWavPath);
  if (!wav_->create()) {
    // The run goes on without sound; the answer changes nothing.
    ui_.messageBox(true, text.errAuOpen, kErrorCaption, MessageButtons::OkCancel);
  }
  return true;
}

void ConversionRun::endConversion() {
  if (!prepared_) {
    reader_.resetRun();  // a failed preparation may have opened the source
    decoder_.release();
    return;
  }
  reader_.resetRun();
  if (wav_) {
    wav_->remove();
  }
  decoder_.release();
  prepared_ = false;
}

void ConversionRun::updateProgress() {
  ui_.setProgress(progress_);
  cancelSeen_ = ui_.cancelFlags().cancelRequested.load(std::memory_order_relaxed);
  ui_.setBadFrameText(std::to_string(badFrames_));
}

const Bitmap24& ConversionRun::producePicture(bool beginsOutputFile) {
  const CutFrame frame = cutFrameOf(reader_);
  return output_.producePicture(PictureRequest{decoder_.entryPoints(), frame, beginsOutputFile,
                                               job_.addMark, job_.resultPath, *this});
}

bool ConversionRun::finishFile(bool closeFile) {
  if (!picturesStored()) {
    return false;
  }
  OutputFileReset reset{badFrames_, sync_, [this] {
                          picturesInFile_ = 0;
                          reader_.resetForOutputFile();
                        }};
  const PictureCount count{picturesInFile_, reader_.repeatCount()};
  bool audioKept = false;
  if (wav_) {
    audioKept = finishTempWav(*wav_, count, reset, audioTrace_);
    if (soundFailed()) {
      failOutput(soundFailure());
      return false;
    }
    if (wav_->soundCut() && avi_ != nullptr) {
      ui_.applicationMessage(job_.resultPath +
                                 ": the sound ends after 4 GiB, the most a WAV header can "
                                 "count; the pictures go on to the end",
                             MessageButtons::Ok);
    }
  } else {
    reset.resetOthers();
  }
  if (audioKept && avi_ != nullptr) {
    avi_->addWave(WaveFilePath{wav_->path()});
  }
  return !closeFile || closeOutputFile();
}

bool ConversionRun::closeOutputFile() {
  if (avi_ == nullptr) {
    return true;
  }
  OutputFailure failure;
  const AviResult closed = avi_->close(&failure);
  avi_.reset();
  if (closed == kAviOk) {
    report_.files.push_back(job_.resultPath);
    return true;
  }
  if (closed == AVIERR_USERABORT) {
    trace_.traceText(("abandoned unfinished: " + job_.resultPath).c_str());
    return true;  // the run ends as cancelled; the file is gone
  }
  failOutput(failure);
  return false;
}

void ConversionRun::failOutput(const OutputFailure& failure) {
  if (avi_ != nullptr) {
    avi_->discard();
    avi_.reset();
  }
  report_.failure = failure.path + ": " + failure.reason;
  trace_.traceText(report_.failure.c_str());
  ui_.applicationMessage(std::string(kSystemErrorMessage) + "\n" + report_.failure,
                         MessageButtons::Ok);
  endRunEarly(ConversionOutcome::OutputNotCreated);
}

void ConversionRun::endRunEarly(ConversionOutcome value) {
  // The files already finished are kept; the run ends here.
  outcome(value);
  endConversion();
  releaseOwner();
}

bool ConversionRun::openOutputFile() {
  const std::string& path = job_.resultPath;
  if (const std::optional<FileIdentity> existing = fileIdentityOf(path)) {
    if (source_ && (*existing == *source_ || fileIdentityOf(path, true) == source_)) {
      report_.failure = path + ": this is the source recording; it is never replaced";
      ui_.applicationMessage(report_.failure, MessageButtons::Ok);
      endRunEarly(ConversionOutcome::ResultRefused);
      return false;
    }
    if (!ui_.confirmOverwrite(path)) {
      report_.failure = path + ": exists and was kept";
      endRunEarly(ConversionOutcome::ResultRefused);
      return false;
    }
  }
  OutputFailure failure;
  avi_ = AviOutput::open(path, static_cast<int32_t>(job_.framePeriodMs), nullptr, &failure);
  if (avi_ == nullptr) {
    failOutput(failure);
    return false;
  }
  avi_->watchAbandonFlag(&ui_.cancelFlags().abandonFile);
  return true;
}

void ConversionRun::releaseOwner() {
  ui_.showProgress(false);
  ui_.enableOwner(true);
}

FileStart ConversionRun::beginFirstFile() {
  if (!openOutputFile()) {
    return FileStart::RunEnded;
  }
  job_.compressOptions = CompressOptions{kHandlerDivx, 0, 0, 0};
  const AviResult chosen =
      avi_->chooseVideoCompression(bitmap_, &job_.compressOptions, true, &ui_.compressorChooser());
  picturesInFile_ = 1;
  if (chosen != kAviOk) {
    return closeOutputFile() ? FileStart::Declined : FileStart::RunEnded;
  }
  ui_.enableOwner(false);
  ui_.showProgress(true);
  return FileStart::Begun;
}

void ConversionRun::prepareNextFile() {
  if (wav_ && !wav_->reopen()) {
    ui_.applicationMessage(job_.messages.errAuOpen, MessageButtons::Ok);
  }
}

bool ConversionRun::beginNextFile() {
  if (!openOutputFile()) {
    return false;
  }
  // The later files keep the compression chosen for the first.
  avi_->chooseVideoCompression(bitmap_, &job_.compressOptions, false, nullptr);
  picturesInFile_ = 1;
  return true;
}

bool ConversionRun::writePicture(bool /*decoded*/) {
  const uint32_t givenBefore = avi_->frameCount();
  if (const AviResult written = avi_->writeFrame(bitmap_); written != kAviOk) {
    failPicture(written, givenBefore);
    return false;
  }
  output_.advanceStampTime();
  ++picturesInFile_;
  ++report_.picturesWritten;
  ui_.setPicturesWritten(report_.picturesWritten);
  return true;
}

bool ConversionRun::picturesStored() {
  if (avi_ == nullptr || avi_->failed()) {
    return true;  // no pictures, or a failure the run has already acted on
  }
  const uint32_t givenBefore = avi_->frameCount();
  if (const AviResult stored = avi_->flushPictures(); stored != kAviOk) {
    failPicture(stored, givenBefore);
    return false;
  }
  return true;
}

void ConversionRun::failPicture(AviResult code, uint32_t givenBefore) {
  if (const uint32_t lost = givenBefore - avi_->frameCount(); lost > 0) {
    report_.picturesWritten -= lost;
    ui_.setPicturesWritten(report_.picturesWritten);
  }
  failOutput(avi_->failure(code));
}

bool ConversionRun::pictureDone() {
  if (soundFailed()) {
    failOutput(soundFailure());
    return false;
  }
  return true;
}

void ConversionRun::walkEnding(ReadResult result) {
  if (result == ReadResult::EndOfRecording) {
    ui_.setProgress(progress_);  // the last block is read: the bar ends full
  }
  if (result == ReadResult::ReadError) {
    showOutcome(job_.messages.readError);
  } else if (result == ReadResult::Cancelled) {
    showOutcome(job_.messages.breakByUser);
  }
}

void ConversionRun::convert() {
  ui_.cancelFlags().cancelRequested.store(false, std::memory_order_relaxed);
  ui_.cancelFlags().abandonFile.store(false, std::memory_order_relaxed);
  const WalkEnd end = walk_.run();
  if (end.stoppedByStep) {
    return;  // the step that ended the run has cleaned up and said why
  }
  endConversion();
  reportOutcome(end);
  releaseOwner();
}

void ConversionRun::reportOutcome(const WalkEnd& end) {
  const ConversionMessages& text = job_.messages;
  if (end.result == ReadResult::EndOfRecording) {
    showOutcome(end.noFileBegun ? text.noVideo : text.success);
    outcome(end.noFileBegun ? ConversionOutcome::NoVideo : ConversionOutcome::Success);
    return;
  }
  if (end.noFileBegun && end.result != ReadResult::Cancelled) {
    showOutcome(text.noVideo);
  }
  outcome(end.result == ReadResult::Cancelled ? ConversionOutcome::Cancelled
                                              : ConversionOutcome::ReadError);
}

// One claimed run, from preparation to the outcome message.
void runClaimed(ConversionJob& job, ConversionUi& ui, TraceSink& trace, ConversionReport& report) {
  ConversionRun run(job, ui, trace, report);
  if (!run.prepareConversion()) {
    run.endConversion();
    report = ConversionReport{ConversionOutcome::PreparationFailed, {}, 0, {}};
    return;
  }
  run.convert();
}

// An exception ended the run. The run is gone: it gave its unfinished output file up and
// removed its temporary files, and the files it finished stay. The user learns it as a
// failed write: " System error ", the file and the reason.
void endOnException(const ConversionJob& job, ConversionUi& ui, TraceSink& trace,
                    ConversionReport& report, const std::string& reason) {
  report.outcome = ConversionOutcome::OutputNotCreated;
  report.failure = job.resultPath + ": " + reason;
  trace.traceText(report.failure.c_str());
  ui.applicationMessage(std::string(kSystemErrorMessage) + "\n" + report.failure,
                        MessageButtons::Ok);
  ui.showProgress(false);
  ui.enableOwner(true);
}

}  // namespace

ConversionReport runConversion(ConversionPipeline& pipeline, ConversionJob& job, ConversionUi& ui,
                               TraceSink& trace) {
  if (!pipeline.claim()) {
    return ConversionReport{ConversionOutcome::PipelineBusy, {}, 0, {}};
  }
  struct Hold {
    ConversionPipeline& pipeline;
    ~Hold() { pipeline.release(); }
  } hold{pipeline};

  job.framePeriodMs = kFramePeriodMs;
  ConversionReport report;
  if (const std::optional<std::string> reason =
          runCatching([&] { runClaimed(job, ui, trace, report); })) {
    endOnException(job, ui, trace, report, *reason);
  }
  return report;
}

}  // namespace ostrel
