/*
 * Runs the main dialog against an abstract WindowSystem: it fills in paths and texts at
 * initialisation, reacts to button and system-menu commands, checks the result path before each
 * conversion and starts the conversion worker on a thread of its own. Three small adapters (Texts,
 * Questions, Folders) each hold only a reference to the window system and present it as the
 * interfaces that the localisation loader and the path check expect. The edit controls hold the
 * paths the user sees, and checkPaths reads them back into sourcePath_ and resultPath_ before a
 * conversion and on destroy. onInitDialog must run before the other handlers, because it sets the
 * folders, defaults and frame period they use.
 */
#include "app/main_dialog.h"

#include <optional>
#include <string>
#include <utility>

#include "app/path_check.h"
#include "pipeline/caught_failure.h"

namespace ostrel {

// The localisation's view of this dialog: caption and control texts.
class MainDialog::Texts final : public DialogTexts {
 public:
  explicit Texts(WindowSystem& windows) : windows_(windows) {}
  // Every text goes to the main dialog; the progress dialog's caption and button are set by
  // ProgressDialog::OnInitDialog.
  void setCaption(const std::string& text) override { windows_.setCaption(DialogId::Main, text); }
  void setControlText(int controlId, const std::string& text) override {
    windows_.setControlText(DialogId::Main, controlId, text);
  }

 private:
  WindowSystem& windows_;
};

// The path check's questions as application message boxes.
class MainDialog::Questions final : public PathQuestions {
 public:
  explicit Questions(WindowSystem& windows) : windows_(windows) {}
  void inform(std::string_view text) override {
    windows_.applicationMessage(std::string(text), MessageButtons::Ok);
  }
  // Only an explicit Yes counts as agreement; any other answer from the box gives false.
  bool askYesNo(std::string_view text) override {
    return windows_.applicationMessage(std::string(text), MessageButtons::YesNo) ==
           MessageAnswer::Yes;
  }

 private:
  WindowSystem& windows_;
};

// The path check's folder operations through the window system.
class MainDialog::Folders final : public FolderSystem {
 public:
  explicit Folders(WindowSystem& windows) : windows_(windows) {}
  bool exists(const std::string& folder) override { return windows_.folderExists(folder); }
  bool create(const std::string& folder) override { return windows_.createFolder(folder); }

 private:
  WindowSystem& windows_;
};

// Both the worker and the folder choice may be empty: onInitDialog tests folderChoice_ and
// onConvert tests worker_.
MainDialog::MainDialog(WindowSystem& windows, UiTexts& texts, ConversionWorker worker,
                       DialogFolderChoice folderChoice)
    : windows_(windows),
      texts_(texts),
      worker_(std::move(worker)),
      folderChoice_(std::move(folderChoice)) {}

bool MainDialog::onInitDialog() {
  // Defaults come first, so applyLocaleFile has values to keep or replace.
  sourcePath_ = kDefaultSourcePath;
  resultPath_ = kDefaultResultPath;
  tempWavPath_ = kDefaultTempWavPath;
  // A separator is appended when missing, so file names can be joined directly, as localeFolder_ +
  // kLocaleFileName does below.
  startFolder_ = startFolderFrom(windows_.workingDirectory());
  localeFolder_ = startFolder_;
  // When a folder choice is given, it can move both the system and the locale folder away from the
  // working directory.
  if (folderChoice_) {
    DialogFolders folders = folderChoice_(startFolder_);
    startFolder_ = std::move(folders.system);
    localeFolder_ = std::move(folders.locale);
  }
  framePeriodMs_ = kFramePeriodMs;

  Texts dialogTexts(windows_);
  // applyLocaleFile works on this copy and may replace the paths; they are copied back so the edit
  // controls show the result.
  LastPaths paths{sourcePath_, resultPath_};
  applyLocaleFile(dialogTexts, texts_, paths, localeFolder_ + std::string(kLocaleFileName));
  sourcePath_ = paths.source;
  resultPath_ = paths.result;

  // The About item is added only when the texts give it a caption; onSystemCommand then handles
  // kAboutMenuItemId.
  if (!texts_.aboutItem.empty()) {
    windows_.appendSystemMenuSeparator();
    windows_.appendSystemMenuItem(kAboutMenuItemId, texts_.aboutItem);
  }
  windows_.setControlText(DialogId::Main, kSourcePathEditId, sourcePath_);
  windows_.setControlText(DialogId::Main, kResultPathEditId, resultPath_);

  // The progress dialog is created once and kept hidden; if it cannot be created, the main dialog
  // still opens.
  if (windows_.createProgressDialog()) {
    windows_.showDialog(DialogId::Progress, false);
  }
  return true;
}

// checkPaths(false) only reads the edits back into the members without asking anything, so the
// saved paths are what the user last typed, even if no conversion ran.
void MainDialog::onDestroy() {
  windows_.destroyProgressDialog();
  checkPaths(false);
  saveLastPaths(localeFolder_, sourcePath_, resultPath_);
}

// Returns false for ids it does not handle, so the window procedure can report them as unhandled.
bool MainDialog::onCommand(int commandId) {
  switch (commandId) {
    case kCloseCommandId:
      onClose();
      return true;
    case kBrowseSourceButtonId:
      onBrowseSource();
      return true;
    case kBrowseResultButtonId:
      onBrowseResult();
      return true;
    case kConvertButtonId:
      onConvert();
      return true;
    default:
      return false;
  }
}

bool MainDialog::onSystemCommand(int commandId) {
  if (commandId != kAboutMenuItemId) {
    return false;
  }
  onAbout();
  return true;
}

// A cancelled dialog keeps the old path, but the edit is rewritten from sourcePath_ either way, so
// text typed since the last read-back is replaced.
void MainDialog::onBrowseSource() {
  if (auto chosen = windows_.openFileDialog(kOpenDialogInitialName)) {
    sourcePath_ = std::move(*chosen);
  }
  windows_.setControlText(DialogId::Main, kSourcePathEditId, sourcePath_);
}

void MainDialog::onBrowseResult() {
  if (auto chosen = windows_.saveFileDialog(kSaveDialogInitialName)) {
    resultPath_ = std::move(*chosen);
  }
  // The temporary WAV goes into the result's folder even when the dialog was cancelled;
  // checkResultPath sets it again from the same folder before a run.
  tempWavPath_ = folderOf(resultPath_) + std::string(kBrowseTempWavName);
  windows_.setControlText(DialogId::Main, kResultPathEditId, resultPath_);
}

// Nothing starts unless checkPaths accepts the result path, which may ask questions or create the
// folder first.
void MainDialog::onConvert() {
  if (!checkPaths(true)) {
    return;
  }
  ConversionJob job;
  job.sourcePath = sourcePath_;
  job.resultPath = resultPath_;
  job.tempWavPath = tempWavPath_;
  job.startFolder = startFolder_;
  job.addMark = windows_.isChecked(DialogId::Main, kAddMarkCheckBoxId);
  job.framePeriodMs = framePeriodMs_;
  job.messages = conversionMessagesFrom(texts_);
  // The worker gets its own copy: ticking the box or editing the paths during a run
  // changes nothing of the running job.
  const bool started = worker_ && windows_.startThread([this, worker = worker_,
                                                        resultPath = job.resultPath,
                                                        job = std::move(job)]() mutable {
    // The conversion thread's edge: a failure that escapes the run is shown as a failed
    // output instead of ending the program.
    if (const std::optional<std::string> reason = runCatching([&] { worker(std::move(job)); })) {
      // The report is wrapped too, so a failure while showing it cannot leave the thread
      // procedure; resultPath was captured apart from job because job is moved into the worker.
      runCatching([&] {
        windows_.applicationMessage(
            std::string(kSystemErrorMessage) + "\n" + resultPath + ": " + *reason,
            MessageButtons::Ok);
      });
    }
  });
  // started is false both when no worker was given and when the thread could not be created; both
  // cases show errThread.
  if (!started) {
    windows_.applicationMessage(texts_.errThread, MessageButtons::Ok);
  }
}

void MainDialog::onClose() {
  windows_.endDialog(kMainDialogCloseResult);
}

void MainDialog::onAbout() {
  windows_.messageBox(true, texts_.aboutText, texts_.aboutItem, MessageButtons::Ok);
}

// Always refreshes the path members from the edits first; with validate false it stops there and
// returns false. Only ResultPathCheck::Accepted gives true, and checkResultPath also sets
// tempWavPath_.
bool MainDialog::checkPaths(bool validate) {
  sourcePath_ = windows_.controlText(DialogId::Main, kSourcePathEditId);
  resultPath_ = windows_.controlText(DialogId::Main, kResultPathEditId);
  if (!validate) {
    return false;
  }
  Questions questions(windows_);
  Folders folders(windows_);
  switch (checkResultPath(sourcePath_, resultPath_, questions, folders, tempWavPath_)) {
    case ResultPathCheck::Accepted:
      return true;
    case ResultPathCheck::FolderNotCreated:
      // No text exists for this case: say which folder is missing, and start nothing.
      windows_.applicationMessage(std::string(kFolderNotCreatedText) + folderOf(resultPath_),
                                  MessageButtons::Ok);
      return false;
    case ResultPathCheck::NoResultFolder:
    case ResultPathCheck::SameFolderDeclined:
    case ResultPathCheck::CreateDeclined:
      return false;
  }
  // Reached only for a value outside the listed enumerators.
  return false;
}

}  // namespace ostrel
