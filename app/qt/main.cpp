// ostrel-decoder: the desktop program. It runs the main dialog and ends with exit code 1
// when the dialog closes; a conversion still running then ends with the program.
#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>

#include "app/window_system.h"
#include "desktop_application.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ostrel-decoder"));
  QApplication::setApplicationVersion(QStringLiteral(OSTREL_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("ostrel-decoder"));

  QCommandLineParser options;
  options.setApplicationDescription(
      QStringLiteral("Converts recordings of the recorder into AVI files."));
  options.addHelpOption();
  options.addVersionOption();
  const QCommandLineOption systemDir(
      QStringLiteral("system-dir"),
      QStringLiteral("Folder of SecStopCirc.bin, SecStopLin.bin and mask.bmp."),
      QStringLiteral("folder"));
  options.addOption(systemDir);
  options.process(application);

  // Never destroyed: a worker still running when the dialog closes keeps using it until
  // the process ends.
  auto* desktop = new ostrel::DesktopApplication(
      ostrel::installedFolders(options.value(systemDir).toStdString()));
  desktop->onClosed = [](int) { QApplication::quit(); };
  desktop->open();
  QApplication::exec();
  if (desktop->conversionRunning()) {
    // The worker may be waiting for the interface thread, which no longer answers.
    std::fflush(nullptr);
    std::_Exit(ostrel::kProgramExitCode);
  }
  return ostrel::kProgramExitCode;
}
