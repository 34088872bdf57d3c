#pragma once
// The window system over Qt Widgets. The dialogs live on the user-interface thread; a call
// from the worker thread is carried there as a blocking queued invocation and waits for it,
// as the window messages of the Windows program do. The user-interface thread never waits
// for the worker, so the two cannot block each other.

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include "app/progress_dialog.h"
#include "app/window_system.h"
#include "main_window.h"
#include "progress_window.h"

namespace ostrel {

class QtWindowSystem final : public WindowSystem {
 public:
  QtWindowSystem();
  ~QtWindowSystem() override;
  QtWindowSystem(const QtWindowSystem&) = delete;
  QtWindowSystem& operator=(const QtWindowSystem&) = delete;

  // The progress dialog whose initialisation runs when its window is created.
  void setProgressDialog(ProgressDialog* progress) { progress_ = progress; }

  MainWindow& mainWindow() { return *main_; }
  // Null while the progress dialog does not exist.
  ProgressWindow* progressWindow() const { return progressWindow_; }
  // Worker threads started and not yet ended.
  int runningThreads() const { return runningThreads_.load(); }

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

  // Runs `action` on the user-interface thread and waits for it.
  void onInterfaceThread(const std::function<void()>& action);

 private:
  DialogWindow* windowOf(DialogId dialog) const;
  std::optional<std::string> fileDialog(const std::string& initialName, bool save);
  MessageAnswer showMessage(QWidget* owner, const QString& text, const QString& caption,
                            MessageButtons buttons, bool warning);

  // Lives on the user-interface thread: the target of the worker's invocations.
  QObject interfaceContext_;
  std::unique_ptr<MainWindow> main_;
  QPointer<ProgressWindow> progressWindow_;
  ProgressDialog* progress_ = nullptr;
  std::unique_ptr<CompressorChooser> chooser_;
  std::atomic<int> runningThreads_{0};
  // Where the next file dialog opens: the folder of the last file chosen in this run.
  QString lastFileFolder_;
};

}  // namespace ostrel
