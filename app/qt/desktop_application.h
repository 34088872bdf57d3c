#pragma once
// Everything the desktop program's dialogs and its worker share for the whole run: the Qt
// window system, the texts, the progress dialog, the pipeline and the main dialog's logic.

#include <functional>
#include <string>

#include "app/dialog_conversion_ui.h"
#include "app/main_dialog.h"
#include "app/progress_dialog.h"
#include "app/ui_texts.h"
#include "pipeline/conversion_job.h"
#include "qt_window_system.h"

namespace ostrel {

// The installed program's folders: the system files from `systemDir` when given, else
// from the working folder, the program's folder or <program folder>/../share/ostrel/;
// locale.ini where that folder keeps its own, else in the user's configuration folder.
DialogFolderChoice installedFolders(const std::string& systemDir);

class DesktopApplication {
 public:
  explicit DesktopApplication(DialogFolderChoice folders);
  DesktopApplication(const DesktopApplication&) = delete;
  DesktopApplication& operator=(const DesktopApplication&) = delete;

  // Opens the main dialog (its initialisation runs first) without waiting for it.
  void open();
  // Told once the main dialog has ended and its destruction ran, with its result.
  std::function<void(int)> onClosed;

  QtWindowSystem& windows() { return windows_; }
  const MainDialog& dialog() const { return dialog_; }
  bool conversionRunning() const { return windows_.runningThreads() > 0; }

 private:
  void convert(ConversionJob job);

  QtWindowSystem windows_;
  UiTexts texts_;
  ProgressDialog progress_;
  ConversionPipeline pipeline_;
  DialogConversionUi ui_;
  MainDialog dialog_;
};

}  // namespace ostrel
