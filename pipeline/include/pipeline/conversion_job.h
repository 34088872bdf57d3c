// The settings of one conversion, filled by a front end (the main dialog or the command
// line) before it starts the worker, and the seam through which the worker talks to that
// front end: message boxes, the progress dialog, the owner window and the compressor choice.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/avi_output.h"
#include "pipeline/decoder_binding.h"
#include "pipeline/recording_source.h"
#include "pipeline/trace.h"

namespace ostrel {

// Frame duration of the output video: 40 ms, 25 pictures per second.
inline constexpr uint32_t kFramePeriodMs = 40;

// The worker's replaceable message texts (the front end copies them from its UiTexts).
struct ConversionMessages {
  std::string errAuOpen = "Error open audio file";
  std::string errSysFile = "Error open system file ";
  std::string errOpenFile = "Error open file";
  std::string errOpenLib = "Error open library";
  std::string errLibType = "Error in loaded library";
  std::string breakByUser = "Break by user";
  std::string readError = "Error open resource file";
  std::string success = "File successfully created";
  std::string noVideo = "There are no video data in source file";
};

// Shown when an output file cannot be created or written; fixed, not localised (blanks
// included). The worker's message adds one line naming the file and the reason.
inline constexpr const char* kSystemErrorMessage = " System error ";
// Caption of the preparation errors that have no owner window.
inline constexpr const char* kErrorCaption = "Error";

struct ConversionJob {
  std::string sourcePath;  // the recording
  std::string resultPath;  // rewritten by the worker as it names output files
  // Where the temporary WAV file goes: its folder and label ("out/~avi.wav"); the file itself
  // gets a name of its own run there.
  std::string tempWavPath;
  std::string startFolder;  // holds the system files and mask.bmp; ends in the separator
  bool addMark = false;     // draw the recording time into every picture
  uint32_t framePeriodMs = kFramePeriodMs;
  ConversionMessages messages;
  // Compression of the first output file, kept for the later ones. The preset is "divx".
  CompressOptions compressOptions{kHandlerDivx, 0, 0, 0};
  // File name of the decoder library, loaded with the platform's usual search.
  std::string decoderLibrary = decoderLibraryFileName();
  // Opens the recording named by sourcePath; null when it cannot be opened. The recording
  // file unless a test puts a scripted source in its place.
  std::function<std::unique_ptr<RecordingSource>(const std::string&)> openSource =
      [](const std::string& path) { return openRecordingFile(path); };
};

// The two flags that the progress dialog's Cancel sets. Both are plain atomic stores, so any
// thread, and a signal handler, may set them; the worker reads them without locks.
struct CancelFlags {
  std::atomic<bool> cancelRequested{false};  // sampled by the worker, cleared at a run's start
  std::atomic<bool> readerAbort{false};      // polled and cleared by the reader at every call
  // Set when the user insists while an output file is being finished: the file is given up
  // (removed, never marked nor named) instead of completed. Cleared at a run's start.
  std::atomic<bool> abandonFile{false};

  void requestCancel() noexcept {
    cancelRequested.store(true, std::memory_order_relaxed);
    readerAbort.store(true, std::memory_order_relaxed);
  }
};

enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// What the worker needs of the front end. Called from the worker thread; an implementation
// carries the calls to its user-interface thread as it must.
class ConversionUi {
 public:
  virtual ~ConversionUi() = default;
  // Plain message box: owned by the main dialog when `owned`, else without owner.
  virtual MessageAnswer messageBox(bool owned, const std::string& text, const std::string& caption,
                                   MessageButtons buttons) = 0;
  // Application message box: no owner, the program's path as caption, exclamation icon.
  virtual MessageAnswer applicationMessage(const std::string& text, MessageButtons buttons) = 0;
  // The progress dialog: bar position (0..100), bad-frame counter text, shown or hidden.
  virtual void setProgress(int percent) = 0;
  virtual void setBadFrameText(const std::string& text) = 0;
  virtual void showProgress(bool visible) = 0;
  // Disables or re-enables the owner window (re-enabling also makes it the active window).
  virtual void enableOwner(bool enabled) = 0;
  // The progress dialog's cancel flags: cancelRequested is read and cleared by the worker,
  // readerAbort is handed to the recording reader for the length of the run.
  virtual CancelFlags& cancelFlags() = 0;
  // Stands in for the compression options dialog of the first output file.
  virtual CompressorChooser& compressorChooser() = 0;
  // Pictures written so far in this run, repeats included (for a front end's progress line;
  // the progress dialog shows no such count).
  virtual void setPicturesWritten(uint64_t /*count*/) {}
  // Asked before an output file replaces an existing file of that name; false keeps the
  // existing file and ends the run. The dialog programs replace without asking.
  virtual bool confirmOverwrite(const std::string& /*path*/) { return true; }
};

// How a run ended. The first four are the outcomes of a run that got through preparation;
// the message each one shows is in ConversionMessages.
enum class ConversionOutcome {
  Success,            // "File successfully created"
  NoVideo,            // "There are no video data in source file"
  Cancelled,          // "Break by user"
  ReadError,          // "Error open resource file"
  OutputNotCreated,   // " System error ": an output file could not be created or written
  ResultRefused,      // an output would replace the source, or replacing a file was declined
  PreparationFailed,  // a system file, the source, the decoder or the mask failed
  PipelineBusy,       // another run holds the pipeline; nothing was shown
};

// What a run leaves behind for its front end.
struct ConversionReport {
  ConversionOutcome outcome = ConversionOutcome::PreparationFailed;
  std::vector<std::string> files;  // output files finished, in order
  uint64_t picturesWritten = 0;    // repeats included
  // For OutputNotCreated and ResultRefused: the file concerned and why, in one line.
  std::string failure;
};

// The one conversion pipeline of a program: the decoder library is not re-entrant and the
// worker's state is the run's, so only one run may hold it. The claim is one atomic step.
class ConversionPipeline {
 public:
  // True when the caller now holds the pipeline; false when another run holds it.
  bool claim() noexcept {
    bool expected = false;
    return held_.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
  }
  void release() noexcept { held_.store(false, std::memory_order_release); }
  bool held() const noexcept { return held_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> held_{false};
};

// The worker: runs one whole conversion of `job` on the calling thread (prepare, convert,
// finish, report) and leaves the pipeline free again. `job.resultPath` holds the name of
// the last output file afterwards. Every message goes through `ui`; diagnostics go to
// `trace`. Temporary files (the WAV file, the writer's spool, an unfinished output) never
// outlive the call, and the debris of dead runs in the result folder is cleared first.
ConversionReport runConversion(ConversionPipeline& pipeline, ConversionJob& job, ConversionUi& ui,
                               TraceSink& trace);

}  // namespace ostrel
