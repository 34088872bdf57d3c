// ostrel sheet and ostrel still: pictures of a recording as PNG files, without converting.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "commands.h"
#include "media/dib_image.h"
#include "media/png_file.h"
#include "media/work_file.h"
#include "pipeline/conversion_job.h"
#include "pipeline/decoder_binding.h"
#include "pipeline/recording_pictures.h"
#include "pipeline/recording_source.h"
#include "pipeline/stop_images.h"
#include "preview/contact_sheet.h"

namespace ostrel {
namespace {

// Joined to the start folder in loadMask, so the mask is read from the folder chosen in open.
constexpr const char* kMaskFile = "mask.bmp";

// Given to loadStopImages so that its failure messages reach standard error, one per line.
class StderrLines final : public UserNotifier {
 public:
  void applicationMessage(const std::string& text) override {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
};

// What both commands need before they can decode a picture: the recording's list of
// pictures and the bound decoder. Prints the reason of a failure.
class PreviewSession {
 public:
  // The exit code of a failed preparation, or Success.
  ExitCode open(const std::string& source, const std::string& output,
                const std::string& systemDir) {
    // Checked first, so a build that cannot write PNG files reads nothing.
    if (!pngWritingAvailable()) {
      std::fprintf(stderr,
                   "ostrel: sheet and still are not available in this build: it cannot write "
                   "PNG files\n");
      return ExitCode::PreparationFailed;
    }
    const std::string unreadable = unreadableInputReason(source);
    if (!unreadable.empty()) {
      std::fprintf(stderr, "ostrel: cannot read %s: %s\n", source.c_str(), unreadable.c_str());
      return ExitCode::PreparationFailed;
    }
    // Refuses an output that is the same file as the source, even under another name. When the
    // output yields no identity, the comparison is skipped.
    if (const auto out = fileIdentityOf(output, true); out && out == fileIdentityOf(source, true)) {
      std::fprintf(stderr, "ostrel: %s is the source recording; it is never replaced\n",
                   output.c_str());
      return ExitCode::PathRefused;
    }
    // Kept in the member because loadMask needs the same folder later.
    startFolder_ = commandStartFolder(systemDir);
    StopImages stopImages;
    StderrLines notifier;
    // loadStopImages reports its own failure through the notifier, so nothing more is printed
    // here.
    if (!loadStopImages(startFolder_, stopImages, notifier)) {
      return ExitCode::PreparationFailed;
    }
    // pictures_ exists only from here on. pictures(), loadMask and readStatus dereference it, so
    // callers use them only after open returned Success.
    pictures_ = std::make_unique<RecordingPictures>(stopImages, trace_);
    std::string error;
    if (!pictures_->index(source, error)) {
      std::fprintf(stderr, "ostrel: cannot read %s: %s\n", source.c_str(), error.c_str());
      return ExitCode::PreparationFailed;
    }
    // A recording that indexes without error but has no sections ends with NoVideo, not a read
    // error.
    if (pictures_->sections().empty()) {
      std::fprintf(stderr, "ostrel: %s\n", ConversionMessages{}.noVideo.c_str());
      return ExitCode::NoVideo;
    }
    if (decoder_.bind(ConversionJob{}.decoderLibrary) != BindResult::Bound) {
      std::fprintf(stderr, "ostrel: %s (%s)\n", ConversionMessages{}.errOpenLib.c_str(),
                   ConversionJob{}.decoderLibrary.c_str());
      return ExitCode::PreparationFailed;
    }
    // The decoder is handed over only once it is bound, so every later picture request can decode.
    pictures_->useDecoder(decoder_.entryPoints());
    return ExitCode::Success;
  }

  // The glyphs of the recording time, from the mask beside the system files.
  bool loadMask() {
    // The || stops at a failed load, so setMask is never given an unloaded mask. Both failures
    // print one message that names the full mask path.
    if (mask_.load(startFolder_ + kMaskFile) != kImageOk || !pictures_->setMask(mask_)) {
      std::fprintf(stderr, "ostrel: %s%s%s\n", ConversionMessages{}.errSysFile.c_str(),
                   startFolder_.c_str(), kMaskFile);
      return false;
    }
    return true;
  }

  RecordingPictures& pictures() { return *pictures_; }
  // Success, or ReadError when the recording could not be read to its end.
  ExitCode readStatus() const {
    // Any summary status other than Complete gives ReadError. The commands ask for it after
    // writing their PNG, so a partly read recording still leaves the file but exits non-zero.
    return pictures_->summary().status == SummaryStatus::Complete ? ExitCode::Success
                                                                  : ExitCode::ReadError;
  }

 private:
  std::string startFolder_;
  TraceChannel trace_;
  std::unique_ptr<RecordingPictures> pictures_;
  DecoderBinding decoder_;
  DibImage mask_;
};

bool writePng(const std::string& path, const RgbPicture& picture,
              const std::vector<PngText>& texts) {
  std::string error;
  if (!writePngFile(path, picture, texts, error)) {
    std::fprintf(stderr, "ostrel: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// Every section's time span, for a time that is not in the recording.
std::string timesHeld(const std::vector<SectionPictures>& sections) {
  std::string text;
  // Each section adds a line such as "  section 2: <first stamp> to <last stamp>", numbered from
  // 1. front and back assume every section holds at least one picture.
  for (size_t s = 0; s < sections.size(); ++s) {
    const std::vector<IndexedPicture>& p = sections[s].pictures;
    text += "\n  section " + std::to_string(s + 1) + ": " + p.front().stamp.text() + " to " +
            p.back().stamp.text();
  }
  return text;
}

// Reports an option value that does not read as `expected` and gives the bad-usage status.
int refuseOptionValue(const char* option, const char* expected, const std::string& value) {
  std::fprintf(stderr, "ostrel: %s takes %s, not \"%s\"\n", option, expected, value.c_str());
  return exitStatus(ExitCode::BadUsage);
}

RgbPicture displayedPicture(const Bitmap24& bitmap) {
  // The size is taken from the bitmap, so each bitmap row maps to one output row.
  RgbPicture out(static_cast<uint32_t>(bitmap.width), static_cast<uint32_t>(bitmap.rows()));
  for (uint32_t y = 0; y < out.height; ++y) {
    const uint8_t* row = bitmap.displayRow(y);
    for (uint32_t x = 0; x < out.width; ++x) {
      uint8_t* pixel = out.at(x, y);
      // Each bitmap pixel is three bytes in blue, green, red order, and the PNG wants red first.
      // For x = 2, bytes 6 to 8 are read, and byte 8 becomes red.
      pixel[0] = row[x * 3 + 2];
      pixel[1] = row[x * 3 + 1];
      pixel[2] = row[x * 3];
    }
  }
  return out;
}

}  // namespace

int runSheetCommand(const SheetCommandOptions& options) {
  SheetOptions sheetOptions;
  sheetOptions.columns = options.columns;
  sheetOptions.width = options.width;
  // An empty --every leaves the sheet's default step in place.
  if (!options.every.empty()) {
    const std::optional<uint64_t> step = parseSheetStep(options.every);
    if (!step) {
      return refuseOptionValue(
          "--every", "a duration such as 30s, 2m, 1h or HH:MM:SS (at least 1/25 s)", options.every);
    }
    sheetOptions.step = *step;
  }
  PreviewSession session;
  // The sheet path is passed as the output, so a sheet named like the source is refused before any
  // work.
  if (const ExitCode opened = session.open(options.source, options.sheet, options.systemDir);
      opened != ExitCode::Success) {
    return exitStatus(opened);
  }
  ContactSheet sheet;
  std::string error;
  if (!makeContactSheet(session.pictures(), options.source, sheetOptions, sheet, error)) {
    std::fprintf(stderr, "ostrel: %s\n", error.c_str());
    return exitStatus(ExitCode::Failure);
  }
  if (!writePng(options.sheet, sheet.picture, sheet.texts)) {
    return exitStatus(ExitCode::OutputNotCreated);
  }
  // Success goes to standard output, with the cell count and pixel size; errors go to standard
  // error.
  std::printf("made %s: %zu pictures, %ux%u\n", options.sheet.c_str(), sheet.cells.size(),
              sheet.picture.width, sheet.picture.height);
  // Even after the sheet is written, an incomplete read of the recording changes the exit status.
  return exitStatus(session.readStatus());
}

int runStillCommand(const StillCommandOptions& options) {
  // Parsed before the session opens, so a malformed --at is refused without reading the recording.
  const std::optional<uint64_t> ticks = parseRecordingTime(options.at);
  if (!ticks) {
    return refuseOptionValue("--at", "HH:MM:SS or HH:MM:SS.ff (ff: 1/25 second, 00 to 24)",
                             options.at);
  }
  PreviewSession session;
  if (const ExitCode opened = session.open(options.source, options.still, options.systemDir);
      opened != ExitCode::Success) {
    return exitStatus(opened);
  }
  // The mask is loaded only with --mark, since only a marked picture needs the time glyphs.
  if (options.mark && !session.loadMask()) {
    return exitStatus(ExitCode::PreparationFailed);
  }
  RecordingPictures& pictures = session.pictures();
  const size_t count = pictures.sections().size();
  // options.section counts from 1, and 0 means any section. With 2 sections, 3 is refused here
  // while 2 becomes index 1 below.
  if (options.section > count) {
    std::fprintf(stderr, "ostrel: there is no section %u; the recording holds:%s\n",
                 options.section, timesHeld(pictures.sections()).c_str());
    return exitStatus(ExitCode::BadUsage);
  }
  const std::optional<size_t> only =
      options.section > 0 ? std::optional<size_t>(options.section - 1) : std::nullopt;
  // The search is limited to the one section when `only` is set, else it covers all of them.
  const std::optional<PictureAddress> at = findPictureAt(pictures.sections(), *ticks, only);
  if (!at) {
    // The temporary " in section N" string lives until the end of this statement, so its c_str
    // stays valid inside fprintf.
    std::fprintf(stderr, "ostrel: no picture at %s%s; the recording holds:%s\n", options.at.c_str(),
                 only ? (" in section " + std::to_string(options.section)).c_str() : "",
                 timesHeld(pictures.sections()).c_str());
    return exitStatus(ExitCode::BadUsage);
  }
  // A null result means the picture found in the index could not be decoded now. It is treated as
  // a read error.
  const Bitmap24* bitmap = pictures.picture(*at, options.mark);
  if (bitmap == nullptr) {
    std::fprintf(stderr, "ostrel: %s does not read back as it did a moment ago\n",
                 options.source.c_str());
    return exitStatus(ExitCode::ReadError);
  }
  const IndexedPicture& picture = pictures.sections()[at->section].pictures[at->index];
  // Section and picture indices are 0-based in PictureAddress and shown from 1.
  const std::string where =
      "section " + std::to_string(at->section + 1) + ", picture " + std::to_string(at->index + 1);
  const std::vector<PngText> texts = {
      {"Source", options.source}, {"Recording time", picture.stamp.text()}, {"Position", where}};
  if (!writePng(options.still, displayedPicture(*bitmap), texts)) {
    return exitStatus(ExitCode::OutputNotCreated);
  }
  std::printf("made %s: %s at %s%s\n", options.still.c_str(), where.c_str(),
              picture.stamp.text().c_str(), picture.bad ? " (stands for a bad frame)" : "");
  return exitStatus(session.readStatus());
}

}  // namespace ostrel
