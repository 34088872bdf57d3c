#pragma once
// The window-system operations that the main dialog and the progress dialog need, apart
// from any platform: one implementation over Win32 (ANSI forms) and a scripted fake for
// the tests. Calls that the worker makes (position, counter text, show, enable, message
// boxes) may come from the worker thread; an implementation carries them to the
// user-interface thread and waits for them.

#include <functional>
#include <optional>
#include <string>

#include "pipeline/conversion_job.h"

namespace ostrel {

// The two dialog resources of the program.
enum class DialogId { Main = 103, Progress = 104 };

// Commands and controls of the main dialog (the four localised controls are in
// localisation.h).
inline constexpr int kCloseCommandId = 2;  // close box, Escape, hidden button "Close"
inline constexpr int kSourcePathEditId = 1003;
inline constexpr int kResultPathEditId = 1004;
inline constexpr int kAboutMenuItemId = 105;  // system menu item
// Controls of the progress dialog.
inline constexpr int kBadFramesLabelId = 1006;
inline constexpr int kProgressBarId = 1009;
inline constexpr int kCancelButtonId = 1010;
inline constexpr int kBadFramesCounterId = 1012;
inline constexpr int kProgressRangeMax = 100;
// Exit code of the program and result of the main dialog when it is closed.
inline constexpr int kMainDialogCloseResult = kCloseCommandId;
inline constexpr int kProgramExitCode = 1;

// Initial file names of the two file dialogs.
inline constexpr const char* kOpenDialogInitialName = "*.*";
inline constexpr const char* kSaveDialogInitialName = "*.avi";

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Texts and states of a dialog and its controls. controlText returns the whole text,
  // however long it is.
  virtual void setCaption(DialogId dialog, const std::string& text) = 0;
  virtual void setControlText(DialogId dialog, int controlId, const std::string& text) = 0;
  virtual std::string controlText(DialogId dialog, int controlId) = 0;
  virtual bool isChecked(DialogId dialog, int controlId) = 0;

  // The main dialog's system menu.
  virtual void appendSystemMenuSeparator() = 0;
  virtual void appendSystemMenuItem(int itemId, const std::string& text) = 0;

  // Plain message box: owned by the main dialog when `owned`, else without owner; no icon.
  virtual MessageAnswer messageBox(bool owned, const std::string& text, const std::string& caption,
                                   MessageButtons buttons) = 0;
  // Application message box: no owner, the program's path as caption, exclamation icon.
  virtual MessageAnswer applicationMessage(const std::string& text, MessageButtons buttons) = 0;

  // The common open and save dialogs (hide read-only, ask before overwriting), started
  // with `initialName`. The chosen full path, or nullopt when the user cancelled. They may
  // change the working directory.
  virtual std::optional<std::string> openFileDialog(const std::string& initialName) = 0;
  virtual std::optional<std::string> saveFileDialog(const std::string& initialName) = 0;

  // The working directory, whole; empty when it cannot be taken.
  virtual std::string workingDirectory() = 0;
  // Folder operations of the path check: existence, and creation of one level.
  virtual bool folderExists(const std::string& folder) = 0;
  virtual bool createFolder(const std::string& folder) = 0;

  // Starts `procedure` on a new thread at normal priority; false when it cannot start.
  virtual bool startThread(std::function<void()> procedure) = 0;

  // Ends the modal main dialog with `result`.
  virtual void endDialog(int result) = 0;

  // The modeless progress dialog from its resource, without owner. Its initialisation
  // (ProgressDialog::OnInitDialog) runs during creation. False when it cannot be made.
  virtual bool createProgressDialog() = 0;
  virtual void destroyProgressDialog() = 0;
  virtual void showDialog(DialogId dialog, bool visible) = 0;
  // Enables or disables a dialog; enabling also makes it the active window.
  virtual void enableDialog(DialogId dialog, bool enabled) = 0;

  // The progress bar control: range and position.
  virtual void setProgressRange(DialogId dialog, int controlId, int low, int high) = 0;
  virtual void setProgressPosition(DialogId dialog, int controlId, int position) = 0;

  // The compression options dialog of the first output file, owned by the main dialog (the
  // progress dialog is still hidden when it opens).
  virtual CompressorChooser& compressorChooser() = 0;
};

}  // namespace ostrel
