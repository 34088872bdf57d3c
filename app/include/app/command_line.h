#pragma once
// What the command-line front end adds to the conversion: its exit codes, the choice of
// the start folder, the worker's texts from UiTexts and the progress line. The terminal
// itself stays in app/cli.

#include <cstdint>
#include <functional>
#include <string>

#include "app/ui_texts.h"
#include "pipeline/conversion_job.h"

namespace ostrel {

// Exit status of `ostrel convert` (and of the other commands where they apply).
enum class ExitCode : int {
  Success = 0,            // "File successfully created"
  Failure = 1,            // verify: a file is not intact; any unexpected failure
  BadUsage = 2,           // wrong arguments, or a result path without a folder
  NoVideo = 3,            // "There are no video data in source file"
  ReadError = 4,          // "Error open resource file" (what was written is kept)
  Cancelled = 5,          // "Break by user" (what was written is kept)
  PreparationFailed = 6,  // system files, source, decoder library or mask
  OutputNotCreated = 7,   // " System error ": an output file could not be created or written
  PathRefused = 8,        // a path question answered No (replacing a file included), the
                          // result folder not creatable, or an output that is the source
};

int exitStatus(ExitCode code);
ExitCode exitCodeFor(ConversionOutcome outcome);

// The start folder (ending in the separator): the working directory when it holds the
// system files, else the folder of the program when it holds them, else the installed
// layout's <program folder>/../share/ostrel/ when that holds them; with none of them the
// program's folder (or the working directory when the program's is unknown), so the
// preparation's message names a folder. `holdsSystemFiles` tests a folder.
std::string chooseStartFolder(const std::string& workingFolder, const std::string& programFolder,
                              const std::function<bool(const std::string&)>& holdsSystemFiles);
// Whether `folder` (ending in the separator) holds both stop-image files and the mask.
bool folderHoldsSystemFiles(const std::string& folder);
// The installed layout's folder of the system files for a program folder (both ending in
// the separator): <program folder>/../share/ostrel/, written without the "..".
std::string installedSystemFolder(const std::string& programFolder);

// The percent of a run that has read the whole recording.
inline constexpr int kPercentWhole = 100;

// One state of the live progress line.
struct ProgressState {
  int percent = 0;
  uint64_t pictures = 0;
  uint32_t badFrames = 0;
  double elapsedSeconds = 0;
};
// "  42 %   1234 pictures   3 bad   310.2 pictures/s   0:07 left" (the speed and the time
// left only once they can be told).
std::string formatProgressLine(const ProgressState& state);

}  // namespace ostrel
