#pragma once
// The main dialog (resource 103): the user names the source recording and the result file,
// may tick "Add mark" and presses Convert. The dialog checks the paths (creating a missing
// result folder after asking), fills the conversion job and starts the worker; it applies
// locale.ini when it opens and saves the last paths when it is destroyed.

#include <functional>
#include <string>

#include "app/localisation.h"
#include "app/ui_texts.h"
#include "app/window_system.h"
#include "pipeline/conversion_job.h"

namespace ostrel {

// Temporary WAV path before any result path was chosen or checked.
inline constexpr std::string_view kDefaultTempWavPath = "c:\\~au.wav";

// Told when the result folder is missing and cannot be created, even level by level; the
// folder follows the text. No conversion starts.
inline constexpr std::string_view kFolderNotCreatedText = "Cannot create the folder ";

// Runs one conversion of the given job on the worker thread.
using ConversionWorker = std::function<void(ConversionJob job)>;

// The two folders the dialog works from, each ending in the separator: the one holding the
// system files (the job's start folder) and the one holding locale.ini.
struct DialogFolders {
  std::string system;
  std::string locale;
};
// Chooses the dialog's folders from the working directory's start folder. Without a
// choice both are that start folder.
using DialogFolderChoice = std::function<DialogFolders(const std::string& workingStartFolder)>;

class MainDialog {
 public:
  MainDialog(WindowSystem& windows, UiTexts& texts, ConversionWorker worker,
             DialogFolderChoice folderChoice = {});
  MainDialog(const MainDialog&) = delete;
  MainDialog& operator=(const MainDialog&) = delete;

  // Window messages. Each returns true when the dialog handled it; anything else is left
  // to the window system's default handling.
  bool onInitDialog();
  void onDestroy();
  bool onCommand(int commandId);
  bool onSystemCommand(int commandId);

  // Command handlers.
  void onBrowseSource();
  void onBrowseResult();
  void onConvert();
  void onClose();
  void onAbout();

  // Reads the two edit boxes into the source and result paths. With `validate`, checks
  // the result path against the source path, asks the user where needed, creates a
  // missing result folder and sets the temporary WAV path; true when a conversion may start.
  bool checkPaths(bool validate);

  // The state shared with the worker when a conversion starts.
  const std::string& sourcePath() const { return sourcePath_; }
  const std::string& resultPath() const { return resultPath_; }
  const std::string& tempWavPath() const { return tempWavPath_; }
  const std::string& startFolder() const { return startFolder_; }
  const std::string& localeFolder() const { return localeFolder_; }

 private:
  class Texts;
  class Questions;
  class Folders;

  WindowSystem& windows_;
  UiTexts& texts_;
  ConversionWorker worker_;
  DialogFolderChoice folderChoice_;

  std::string sourcePath_{kDefaultSourcePath};
  std::string resultPath_{kDefaultResultPath};
  std::string tempWavPath_{kDefaultTempWavPath};
  std::string startFolder_;
  std::string localeFolder_;
  uint32_t framePeriodMs_ = kFramePeriodMs;
};

}  // namespace ostrel
