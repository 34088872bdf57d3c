/*
 * Carries out the convert, info, verify and codecs commands and turns each result into the
 * program's exit status. Convert checks the AVI writer, the compressor, the source and the result
 * path, in that order, then loads the locale texts. It then runs a ConversionJob with a console UI
 * on a worker thread, while Ctrl-C is routed to that UI's cancel flags. Info and verify print
 * either text or one JSON document on standard output, with problems on standard error.
 */
#include "commands.h"

#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "app/command_line.h"
#include "app/localisation.h"
#include "app/path_check.h"
#include "console_ui.h"
#include "json_output.h"
#include "media/avi_output.h"
#include "media/compressors.h"
#include "media/integrity_mark.h"
#include "media/program_folder.h"
#include "pipeline/caught_failure.h"
#include "pipeline/conversion_job.h"
#include "pipeline/recording_format.h"
#include "pipeline/recording_source.h"
#include "pipeline/recording_summary.h"
#include "pipeline/stop_images.h"
#include "pipeline/trace.h"
#include "pipeline/user_notifier.h"
#include "terminal.h"

namespace ostrel {
namespace {

// The compressor's quality scale is 1..10000; the command line takes percent.
constexpr uint32_t kQualityPerPercent = kCompressQualityMax / 100;

// The locale loader needs a dialog to write into; the command line has none, so every caption and
// control text it sets is dropped.
class NoDialog final : public DialogTexts {
 public:
  void setCaption(const std::string& /*text*/) override {}
  void setControlText(int /*controlId*/, const std::string& /*text*/) override {}
};

// Messages from loading the stop images go to standard error, one per line, so they never mix with
// the info output on standard output.
class StderrNotifier final : public UserNotifier {
 public:
  void applicationMessage(const std::string& text) override {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
};

// Adds the platform separator unless the folder already ends in it or in '/', so a file name can
// be appended directly: "sys" gains the separator, "sys/" is unchanged, and an empty string stays
// empty.
std::string withSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != kPathSeparator && folder.back() != '/') {
    folder += kPathSeparator;
  }
  return folder;
}

// A --system-dir value is used as given, only completed with a separator; without one,
// chooseStartFolder picks between the current start folder and the program's folder, using
// folderHoldsSystemFiles as its test.
std::string startFolderFor(const std::string& systemDir) {
  if (!systemDir.empty()) {
    return withSeparator(systemDir);
  }
  return chooseStartFolder(currentStartFolder(), programFolder(), folderHoldsSystemFiles);
}

// A result path without a folder is bad usage, each declined or failed folder step is a refusal,
// and a value outside the listed cases falls through to Failure.
ExitCode exitCodeForPathCheck(ResultPathCheck check) {
  switch (check) {
    case ResultPathCheck::Accepted:
      return ExitCode::Success;
    case ResultPathCheck::NoResultFolder:
      return ExitCode::BadUsage;
    case ResultPathCheck::SameFolderDeclined:
    case ResultPathCheck::CreateDeclined:
    case ResultPathCheck::FolderNotCreated:
      return ExitCode::PathRefused;
  }
  return ExitCode::Failure;
}

const char* colourName(uint8_t mode) {
  return mode == kColourModeGrey ? "black-and-white"
                                 : (mode == kColourModeColour ? "colour" : "other");
}

// Runs the conversion on a worker thread, as the dialog programs do, and waits for it.
// Nothing may end the program from the worker thread: a failure that escapes the run is one
// more failed output.
ConversionReport convertOnWorkerThread(ConversionJob& job, ConversionUi& ui) {
  ConversionPipeline pipeline;
  TraceChannel trace;
  ConversionReport report;
  // The lambda captures by reference, and the join below keeps pipeline, trace, job and ui alive
  // for the whole run. An exception leaving a std::thread's function would end the process through
  // std::terminate, so the run and the failure message both go through runCatching.
  std::thread worker([&] {
    if (const std::optional<std::string> reason =
            runCatching([&] { report = runConversion(pipeline, job, ui, trace); })) {
      // A run that throws never assigns the report, so only the outcome and the failure text set
      // here describe it, e.g. "out/video.avi: " followed by the reason.
      report.outcome = ConversionOutcome::OutputNotCreated;
      // A second runCatching means a failure while building or showing this message also stays on
      // the worker thread.
      runCatching([&] {
        report.failure = job.resultPath + ": " + *reason;
        ui.applicationMessage(std::string(kSystemErrorMessage) + "\n" + report.failure,
                              MessageButtons::Ok);
      });
    }
  });
  worker.join();
  return report;
}

}  // namespace

std::string commandStartFolder(const std::string& systemDir) {
  return startFolderFor(systemDir);
}

namespace {

// False, with the reason on stderr, when this installation cannot write AVI files.
bool aviWriterReady() {
  const std::string reason = aviWriterUnavailableReason();
  if (reason.empty()) {
    return true;
  }
  std::fprintf(stderr, "ostrel: the AVI writer cannot be loaded: %s\n", reason.c_str());
  return false;
}

}  // namespace

int runConvertCommand(const ConvertOptions& options) {
  if (!aviWriterReady()) {
    return exitStatus(ExitCode::PreparationFailed);
  }
  // A name parseCompressorName does not know gives no handler and is reported below as not
  // available.
  std::optional<FourCc> handler = parseCompressorName(options.codec);
  bool available = false;
  // With no --codec, the default's handler counts as available without a list lookup;
  // presetMissing only adds a note, and the conversion goes on.
  if (options.codec.empty()) {
    const DefaultCompressor preset = chooseDefaultCompressor(knownCompressors());
    handler = preset.handler;
    available = true;
    if (preset.presetMissing) {
      std::fprintf(stderr,
                   "ostrel: compressor \"divx\" is not installed, so the pictures are stored "
                   "uncompressed (\"dib\"); choose another with --codec NAME (see ostrel "
                   "codecs)\n");
    }
  } else if (handler) {
    // The name counts as available when any known entry with the same handler is installed.
    for (const CompressorInfo& info : knownCompressors()) {
      available = available || (sameHandler(info.handler, *handler) && info.available);
    }
  }
  // Only a named codec can fail here, so the message names what was typed. Past this check handler
  // always holds a value, which the chooser's dereference relies on.
  if (!available) {
    std::fprintf(stderr, "ostrel: compressor \"%s\" is not available (see ostrel codecs)\n",
                 options.codec.c_str());
    return exitStatus(ExitCode::BadUsage);
  }

  // A source that cannot be read fails before any result folder is made.
  const std::string unreadable = unreadableInputReason(options.source);
  if (!unreadable.empty()) {
    std::fprintf(stderr, "ostrel: cannot read %s: %s\n", options.source.c_str(),
                 unreadable.c_str());
    return exitStatus(ExitCode::PreparationFailed);
  }

  const std::string startFolder = startFolderFor(options.systemDir);
  UiTexts texts;
  LastPaths unusedPaths;
  NoDialog noDialog;
  // Paths the locale file may carry land in a throwaway LastPaths; only the texts feed the job's
  // messages.
  applyLocaleFile(noDialog, texts, unusedPaths, startFolder + std::string(kLocaleFileName));

  ConversionJob job;
  job.sourcePath = options.source;
  job.resultPath = options.result;
  job.startFolder = startFolder;
  job.addMark = options.addMark;
  job.messages = conversionMessagesFrom(texts);

  // One answer mode serves both the path check and the conversion's questions, so --yes or a
  // missing terminal applies to both.
  const AnswerMode answers = answerModeFor(options.assumeYes);
  ConsolePathQuestions questions(answers);
  // The path is checked before the worker starts; any outcome but Accepted ends the command with
  // nothing converted.
  const ResultPathCheck check =
      checkResultPath(job.sourcePath, job.resultPath, questions, localFolders(), job.tempWavPath);
  if (check != ResultPathCheck::Accepted) {
    if (check == ResultPathCheck::FolderNotCreated) {
      std::fprintf(stderr, "ostrel: the result folder cannot be created\n");
    }
    return exitStatus(exitCodeForPathCheck(check));
  }

  // The percent is scaled to the compressor's range: with the 1..10000 scale, 75 becomes 7500, and
  // an omitted --quality (0) stays 0.
  FixedCompressorChooser chooser(*handler, options.quality * kQualityPerPercent);
  // The progress line is drawn only when not quiet and standard error is a terminal, so redirected
  // output gets no redraws.
  ConsoleConversionUi ui(chooser, answers, !options.quiet && stderrIsTerminal());
  // The handlers hold a pointer to the UI's cancel flags, so they are installed only around the
  // run and removed before ui leaves scope; afterwards Ctrl-C ends the program as usual.
  cancelOnInterrupt(ui.cancelFlags());
  const ConversionReport report = convertOnWorkerThread(job, ui);
  stopCancelOnInterrupt();

  // Every file the run reports is listed, also after a cancel or failure; the exit status comes
  // from the outcome alone.
  for (const std::string& file : report.files) {
    std::printf("made %s\n", file.c_str());
  }
  return exitStatus(exitCodeFor(report.outcome));
}

namespace {

// The complete flag is true only for a fully read recording, and putFileName adds source_hex for a
// name that is not valid UTF-8.
JsonObject infoDocument(const std::string& source, const RecordingSummary& s) {
  const BlockTally& b = s.blocks;
  JsonObject doc;
  putFileName(doc, "source", source);
  doc["bytes"] = s.sourceLength;
  doc["complete"] = s.status == SummaryStatus::Complete;
  doc["blocks"] = {{"video", b.video},
                   {"video_bad_check", b.videoBadCheck},
                   {"audio", b.audio},
                   {"zero", b.zero},
                   {"section_marks", b.sectionMarks},
                   {"section_marks_bad_check", b.sectionMarksBadCheck},
                   {"unknown", b.unknown},
                   {"trailing_bytes", b.trailingBytes}};
  // Starting with an empty array makes a recording without sections give [] rather than null.
  doc["sections"] = JsonObject::array();
  for (size_t i = 0; i < s.sections.size(); ++i) {
    const SectionSummary& c = s.sections[i];
    doc["sections"].push_back({{"number", i + 1},
                               {"file_suffix", c.fileSuffix},
                               {"width", c.width},
                               {"height", c.height},
                               {"picture_height", c.pictureHeight},
                               {"colour_mode", c.colourMode},
                               {"audio_rate", c.audioRate},
                               {"pictures", c.pictures()},
                               {"frames", c.frames},
                               {"intra_frames", c.intraFrames},
                               {"repeats", c.repeats},
                               {"counter_gaps", c.counterGaps},
                               {"bad_frames", c.badFrames},
                               {"audio_bytes", c.audioBytes},
                               {"first_stamp", c.firstStamp.text()},
                               {"last_stamp", c.lastStamp.text()},
                               {"duration_s", c.durationSeconds()}});
  }
  return doc;
}

// The text prints width by picture height; the sections' height value appears only in the JSON.
void printInfoText(const std::string& source, const RecordingSummary& s) {
  const BlockTally& b = s.blocks;
  std::printf("%s: %llu bytes%s\n", source.c_str(), static_cast<unsigned long long>(s.sourceLength),
              s.status == SummaryStatus::ReadError ? " (read error: summary incomplete)" : "");
  std::printf(
      "blocks: %llu video (%llu bad check), %llu audio (%llu zero), %llu section marks "
      "(%llu bad check, read as video), %llu unknown, %llu trailing bytes\n",
      static_cast<unsigned long long>(b.video), static_cast<unsigned long long>(b.videoBadCheck),
      static_cast<unsigned long long>(b.audio), static_cast<unsigned long long>(b.zero),
      static_cast<unsigned long long>(b.sectionMarks),
      static_cast<unsigned long long>(b.sectionMarksBadCheck),
      static_cast<unsigned long long>(b.unknown), static_cast<unsigned long long>(b.trailingBytes));
  for (size_t i = 0; i < s.sections.size(); ++i) {
    const SectionSummary& c = s.sections[i];
    std::printf("section %zu (%s): %ux%u %s, audio %u samples/s (%llu bytes)\n", i + 1,
                c.fileSuffix.c_str(), c.width, c.pictureHeight, colourName(c.colourMode),
                c.audioRate, static_cast<unsigned long long>(c.audioBytes));
    std::printf(
        "  %llu pictures: %llu frames (%llu intra), %llu repeats (%llu counter gaps), "
        "%llu bad\n",
        static_cast<unsigned long long>(c.pictures()), static_cast<unsigned long long>(c.frames),
        static_cast<unsigned long long>(c.intraFrames), static_cast<unsigned long long>(c.repeats),
        static_cast<unsigned long long>(c.counterGaps),
        static_cast<unsigned long long>(c.badFrames));
    std::printf("  time %s .. %s, %.2f s\n", c.firstStamp.text().c_str(),
                c.lastStamp.text().c_str(), c.durationSeconds());
  }
  // With no sections, the block line is followed only by "no pictures".
  if (s.sections.empty()) {
    std::printf("no pictures\n");
  }
}

}  // namespace

int runInfoCommand(const std::string& source, const std::string& systemDir, bool json) {
  const std::string startFolder = startFolderFor(systemDir);
  StopImages stopImages;
  StderrNotifier notifier;
  // The stop images are loaded before the source is read. A source that opens is always printed,
  // and every status other than Complete then gives ReadError.
  if (!loadStopImages(startFolder, stopImages, notifier)) {
    return exitStatus(ExitCode::PreparationFailed);
  }
  TraceChannel trace;
  const RecordingSummary s = summariseRecording(source, stopImages, trace);
  if (s.status == SummaryStatus::SourceNotOpened) {
    std::fprintf(stderr, "ostrel: cannot read %s: %s\n", source.c_str(), s.openError.c_str());
    return exitStatus(ExitCode::PreparationFailed);
  }
  if (json) {
    std::fputs(jsonText(infoDocument(source, s)).c_str(), stdout);
  } else {
    printInfoText(source, s);
  }
  return exitStatus(s.status == SummaryStatus::Complete ? ExitCode::Success : ExitCode::ReadError);
}

// Every file is checked even after one fails, and Success needs all verdicts intact. Text lines
// appear per file; JSON appears once, at the end, as one array.
int runVerifyCommand(const std::vector<std::string>& files, bool json) {
  bool allIntact = true;
  JsonObject doc = JsonObject::array();
  for (const std::string& file : files) {
    // A file that never ends (a FIFO) or is no file at all is refused without opening it
    // for reading.
    const std::string unreadable = unreadableInputReason(file);
    // An unreadable file gets kUnreadable without readIntegrityMark, and its reason is shown in
    // "error" or in parentheses.
    const MarkVerdict verdict =
        unreadable.empty() ? readIntegrityMark(file).verdict : MarkVerdict::kUnreadable;
    allIntact = allIntact && verdict == MarkVerdict::kIntact;
    if (json) {
      JsonObject entry;
      putFileName(entry, "file", file);
      entry["verdict"] = markVerdictName(verdict);
      entry["intact"] = verdict == MarkVerdict::kIntact;
      if (!unreadable.empty()) {
        entry["error"] = unreadable;
      }
      doc.push_back(std::move(entry));
    } else if (!unreadable.empty()) {
      std::printf("%s: %s (%s)\n", file.c_str(), markVerdictName(verdict), unreadable.c_str());
    } else {
      std::printf("%s: %s\n", file.c_str(), markVerdictName(verdict));
    }
  }
  if (json) {
    std::fputs(jsonText(doc).c_str(), stdout);
  }
  return exitStatus(allIntact ? ExitCode::Success : ExitCode::Failure);
}

int runCodecsCommand() {
  if (!aviWriterReady()) {
    return exitStatus(ExitCode::PreparationFailed);
  }
  for (const CompressorInfo& info : knownCompressors()) {
    // %.4s prints at most the handler's four characters, which need not end in a terminator.
    std::printf("%-6s \"%.4s\"  %-13s %s\n", info.name.c_str(), info.handler.data(),
                info.available ? "available" : "not available", info.description.c_str());
  }
  return exitStatus(ExitCode::Success);
}

}  // namespace ostrel
