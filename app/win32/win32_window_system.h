#pragma once
// The window system over Win32 (ANSI forms): the main dialog's and the progress dialog's
// windows, message boxes, the common file dialogs, folders and the worker thread. Calls
// from the worker thread reach the dialogs as window messages, which Win32 carries to the
// user-interface thread and waits for.

#include <windows.h>

#include <memory>
#include <string>

#include "app/progress_dialog.h"
#include "app/window_system.h"

namespace ostrel {

class Win32WindowSystem final : public WindowSystem {
 public:
  explicit Win32WindowSystem(HINSTANCE instance);
  ~Win32WindowSystem() override;
  Win32WindowSystem(const Win32WindowSystem&) = delete;
  Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

  // The main dialog's window, set when it is initialised; the progress dialog whose
  // initialisation runs when its window is created.
  void setMainWindow(HWND window) { main_ = window; }
  void setProgressDialog(ProgressDialog* progress) { progress_ = progress; }
  HWND progressWindow() const { return progressWindow_; }

  void setCaption(DialogId dialog, const std::string& text) override;
  void setControlText(DialogId dialog, int controlId, const std::string& text) override;
  std::string controlText(DialogId dialog, int controlId) override;
  bool isChecked(DialogId dialog, int controlId) override;
  void appendSystemMenuSeparator() override;
  void appendSystemMenuItem(int itemId, const std::string& text) override;
  MessageAnswer messageBox(bool owned, const std::string& text, const std::string& caption,
                           MessageButtons buttons) override;
  MessageAnswer applicationMessage(const std::string& text, MessageButtons buttons) override;
  std::optional<std::string> openFileDialog(const std::string& initialName) override;
  std::optional<std::string> saveFileDialog(const std::string& initialName) override;
  std::string workingDirectory() override;
  bool folderExists(const std::string& folder) override;
  bool createFolder(const std::string& folder) override;
  bool startThread(std::function<void()> procedure) override;
  void endDialog(int result) override;
  bool createProgressDialog() override;
  void destroyProgressDialog() override;
  void showDialog(DialogId dialog, bool visible) override;
  void enableDialog(DialogId dialog, bool enabled) override;
  void setProgressRange(DialogId dialog, int controlId, int low, int high) override;
  void setProgressPosition(DialogId dialog, int controlId, int position) override;
  CompressorChooser& compressorChooser() override;

 private:
  static INT_PTR CALLBACK progressProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
  HWND windowOf(DialogId dialog) const;
  std::optional<std::string> fileDialog(const std::string& initialName, bool save);

  HINSTANCE instance_;
  HWND main_ = nullptr;
  HWND progressWindow_ = nullptr;
  ProgressDialog* progress_ = nullptr;
  std::unique_ptr<CompressorChooser> chooser_;
};

// The full path of the program file (the application message box's caption).
std::string programPath();

}  // namespace ostrel
