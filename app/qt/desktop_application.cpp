/*
 * Wires the Qt desktop program together. installedFolders decides where the system files and
 * locale.ini are looked for. DesktopApplication connects the main window's commands and its end to
 * the main dialog's logic, and runs each conversion that the dialog hands over through the shared
 * pipeline.
 */
#include "desktop_application.h"

#include <QIcon>

#include <cstdlib>

#include "app/command_line.h"
#include "app/locale_location.h"
#include "app/path_check.h"
#include "media/program_folder.h"
#include "pipeline/trace.h"

namespace ostrel {
namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

QIcon programIcon() {
  QIcon icon;
  for (const int size : kIconSizes) {
    icon.addFile(QStringLiteral(":/icons/ostrel-decoder-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace

DialogFolderChoice installedFolders(const std::string& systemDir) {
  // systemDir is captured by value, so the choice stays valid after the caller's string is gone.
  // The folders are worked out only when the dialog calls this with its working folder.
  return [systemDir](const std::string& workingFolder) {
    DialogFolders folders;
    if (!systemDir.empty()) {
      folders.system = startFolderFrom(systemDir);
    } else {
      folders.system = chooseStartFolder(workingFolder, programFolder(), folderHoldsSystemFiles);
    }
    folders.locale = chooseLocaleFolder(
        folders.system, userConfigFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
    return folders;
  };
}

// The initialisers depend on the members' declared order: progress_, ui_ and dialog_ take
// references to members declared before them.
DesktopApplication::DesktopApplication(DialogFolderChoice folders)
    : progress_(windows_, texts_),
      ui_(windows_, progress_),
      dialog_(
          windows_, texts_, [this](ConversionJob job) { convert(std::move(job)); },
          std::move(folders)) {
  windows_.setProgressDialog(&progress_);
  MainWindow& window = windows_.mainWindow();
  window.setWindowIcon(programIcon());
  window.onCommand = [this](int commandId) { dialog_.onCommand(commandId); };
  window.onSystemCommand = [this](int commandId) { dialog_.onSystemCommand(commandId); };
  // The dialog logic's destruction step runs before onClosed, so a listener that quits the event
  // loop sees it done.
  QObject::connect(&window, &QDialog::finished, &window, [this](int result) {
    dialog_.onDestroy();
    if (onClosed) {
      onClosed(result);
    }
  });
}

void DesktopApplication::open() {
  // Initialisation runs before the window is first shown, so the texts it sets are the ones
  // measured when the window fits itself to them.
  dialog_.onInitDialog();
  windows_.mainWindow().show();
}

void DesktopApplication::convert(ConversionJob job) {
  // The worker thread's procedure: one whole conversion. The pipeline refuses a second run
  // while one holds it.
  TraceChannel trace;
  runConversion(pipeline_, job, ui_, trace);
}

}  // namespace ostrel
