/*
 * Helpers for the command-line run: the exit status of each conversion outcome, the folder that
 * holds the system files, and the text of one progress line.
 */
#include "app/command_line.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/path_check.h"

namespace ostrel {
namespace {

// A folder counts as holding the system files only when all three exist as regular files. The
// names are appended straight to the folder string, so that string must end in a separator.
constexpr const char* kSystemFileNames[] = {"SecStopCirc.bin", "SecStopLin.bin", "mask.bmp"};
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;

}  // namespace

int exitStatus(ExitCode code) {
  return static_cast<int>(code);
}

ExitCode exitCodeFor(ConversionOutcome outcome) {
  switch (outcome) {
    case ConversionOutcome::Success:
      return ExitCode::Success;
    case ConversionOutcome::NoVideo:
      return ExitCode::NoVideo;
    case ConversionOutcome::Cancelled:
      return ExitCode::Cancelled;
    case ConversionOutcome::ReadError:
      return ExitCode::ReadError;
    case ConversionOutcome::OutputNotCreated:
      return ExitCode::OutputNotCreated;
    case ConversionOutcome::ResultRefused:
      return ExitCode::PathRefused;
    case ConversionOutcome::PreparationFailed:
      return ExitCode::PreparationFailed;
    // A busy pipeline has no exit code of its own, and values outside the enumeration reach the
    // final return, both as Failure.
    case ConversionOutcome::PipelineBusy:
      return ExitCode::Failure;
  }
  return ExitCode::Failure;
}

// The working folder wins when it holds the files. Otherwise the program folder is used, unless it
// lacks the files and the installed share folder has them. An empty program folder falls back to
// the working folder.
std::string chooseStartFolder(const std::string& workingFolder, const std::string& programFolder,
                              const std::function<bool(const std::string&)>& holdsSystemFiles) {
  if (!workingFolder.empty() && holdsSystemFiles(workingFolder)) {
    return workingFolder;
  }
  if (!programFolder.empty()) {
    const std::string installed = installedSystemFolder(programFolder);
    if (!holdsSystemFiles(programFolder) && holdsSystemFiles(installed)) {
      return installed;
    }
    return programFolder;
  }
  return workingFolder;
}

std::string installedSystemFolder(const std::string& programFolder) {
  // A purely lexical fold, with no disk access: "/usr/bin/" becomes "/usr/share/ostrel".
  const std::filesystem::path folder =
      (std::filesystem::path(programFolder) / ".." / "share" / "ostrel").lexically_normal();
  return startFolderFrom(folder.string());
}

bool folderHoldsSystemFiles(const std::string& folder) {
  std::error_code ec;
  for (const char* name : kSystemFileNames) {
    // A name that cannot be checked counts as missing.
    if (!std::filesystem::is_regular_file(folder + name, ec)) {
      return false;
    }
  }
  return true;
}

// Example: at 25 percent with 100 pictures after 10 seconds, the speed is 10.0 pictures/s, the
// projected total is 40 seconds and 30 seconds are left, printed as "0:30 left". At an hour or
// more the time switches to h:mm:ss.
std::string formatProgressLine(const ProgressState& state) {
  char line[160];
  int used = std::snprintf(line, sizeof line, "%4d %%  %8llu pictures  %5u bad", state.percent,
                           static_cast<unsigned long long>(state.pictures), state.badFrames);
  if (state.elapsedSeconds > 0 && state.pictures > 0 && used > 0) {
    const double speed = static_cast<double>(state.pictures) / state.elapsedSeconds;
    used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used),
                          "  %7.1f pictures/s", speed);
    // No estimate is shown at 0 percent, where the total cannot be projected, or at the whole.
    if (state.percent > 0 && state.percent < kPercentWhole) {
      const double total = state.elapsedSeconds * kPercentWhole / state.percent;
      const int left = static_cast<int>(total - state.elapsedSeconds + 0.5);
      if (left >= kSecondsPerHour) {
        std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "  %d:%02d:%02d left",
                      left / kSecondsPerHour, left % kSecondsPerHour / kSecondsPerMinute,
                      left % kSecondsPerMinute);
      } else {
        std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "  %d:%02d left",
                      left / kSecondsPerMinute, left % kSecondsPerMinute);
      }
    }
  }
  return line;
}

}  // namespace ostrel
