/*
 * Implements the window-system interface on Qt Widgets. Each operation that touches a widget runs
 * through onInterfaceThread, which runs it in place on the thread owning interfaceContext_ and
 * otherwise queues it there and blocks until it has run, so the lambdas can capture the caller's
 * locals by reference. The main window lives as long as this object. The progress window is made
 * and deleted on request and held in a QPointer, so while it is absent windowOf yields null and
 * the Progress operations do nothing. Message boxes, file dialogs and the compression options
 * dialog all run modally on the interface thread.
 */
#include "qt_window_system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>

#include <filesystem>
#include <system_error>
#include <thread>

#include "compression_dialog.h"
#include "media/compressors.h"

namespace ostrel {
namespace {

// The string's size, not a terminator, bounds the conversion.
QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The compression options dialog, shown on the user-interface thread over the progress
// dialog.
class DialogCompressorChooser final : public CompressorChooser {
 public:
  explicit DialogCompressorChooser(QtWindowSystem& windows) : windows_(windows) {}
  // Blocks the calling thread until the modal dialog is closed; `options` is replaced only when
  // the user confirms, and is otherwise left as it came in.
  bool choose(CompressOptions& options, const Bitmap24& /*firstPicture*/) override {
    bool confirmed = false;
    windows_.onInterfaceThread([&] {
      ProgressWindow* progress = windows_.progressWindow();
      CompressionDialog dialog(knownCompressors(), options, progress);
      if (progress == nullptr || !progress->isVisible()) {
        // The first file's dialog comes before the progress dialog is shown: centre it
        // over the main window rather than over a window the user never saw.
        dialog.adjustSize();
        const QRect main = windows_.mainWindow().frameGeometry();
        dialog.move(main.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
      }
      // exec runs a nested event loop on the interface thread until the dialog is closed.
      confirmed = dialog.exec() == QDialog::Accepted;
      if (confirmed) {
        options = dialog.options();
      }
    });
    return confirmed;
  }

 private:
  QtWindowSystem& windows_;
};

// A wildcard of the Windows file dialogs as a Qt name filter: "*.*" means every file.
QString nameFilterFor(const std::string& initialName) {
  return initialName == "*.*" ? QStringLiteral("*") : fromUtf8(initialName);
}

}  // namespace

// interfaceContext_ is declared first and takes the constructing thread as its own, so this object
// must be built on the user-interface thread; every other thread then counts as a worker in
// onInterfaceThread.
QtWindowSystem::QtWindowSystem()
    : main_(std::make_unique<MainWindow>()),
      chooser_(std::make_unique<DialogCompressorChooser>(*this)) {}

QtWindowSystem::~QtWindowSystem() {
  // The QPointer reads null if the window is already gone, and deleting null does nothing.
  delete progressWindow_.data();
}

void QtWindowSystem::onInterfaceThread(const std::function<void()>& action) {
  // A blocking queued call made from the target's own thread would wait on itself forever, so that
  // case runs directly.
  if (QThread::currentThread() == interfaceContext_.thread()) {
    action();
    return;
  }
  // Posts the action to the interface thread's event loop and waits for it, which requires that
  // loop to be running.
  QMetaObject::invokeMethod(&interfaceContext_, action, Qt::BlockingQueuedConnection);
}

// Any id other than Main maps to the progress window, which is null while it does not exist.
DialogWindow* QtWindowSystem::windowOf(DialogId dialog) const {
  if (dialog == DialogId::Main) {
    return main_.get();
  }
  return progressWindow_.data();
}

void QtWindowSystem::setCaption(DialogId dialog, const std::string& text) {
  onInterfaceThread([&] {
    if (DialogWindow* window = windowOf(dialog)) {
      window->setWindowTitle(fromUtf8(text));
    }
  });
}

void QtWindowSystem::setControlText(DialogId dialog, int controlId, const std::string& text) {
  onInterfaceThread([&] {
    if (DialogWindow* window = windowOf(dialog)) {
      window->setControlText(controlId, text);
    }
  });
}

// Yields an empty string when the window does not exist.
std::string QtWindowSystem::controlText(DialogId dialog, int controlId) {
  std::string text;
  onInterfaceThread([&] {
    if (DialogWindow* window = windowOf(dialog)) {
      text = window->controlText(controlId);
    }
  });
  return text;
}

bool QtWindowSystem::isChecked(DialogId dialog, int controlId) {
  bool checked = false;
  onInterfaceThread([&] {
    if (DialogWindow* window = windowOf(dialog)) {
      checked = window->isChecked(controlId);
    }
  });
  return checked;
}

void QtWindowSystem::appendSystemMenuSeparator() {
  onInterfaceThread([&] { main_->appendMenuSeparator(); });
}

void QtWindowSystem::appendSystemMenuItem(int itemId, const std::string& text) {
  onInterfaceThread([&] { main_->appendMenuItem(itemId, text); });
}

MessageAnswer QtWindowSystem::showMessage(QWidget* owner, const QString& text,
                                          const QString& caption, MessageButtons buttons,
                                          bool warning) {
  // The owner, when there is one, is the parent, so the box is modal over it; with no owner it
  // stands alone.
  QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::NoIcon, caption, text,
                  QMessageBox::NoButton, owner);
  switch (buttons) {
    case MessageButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MessageButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
  }
  // Example: an Ok-only box closed with Escape falls to the default branch and answers Ok, and a
  // YesNo box closed the same way answers No.
  switch (box.exec()) {
    case QMessageBox::Yes:
      return MessageAnswer::Yes;
    case QMessageBox::No:
      return MessageAnswer::No;
    case QMessageBox::Cancel:
      return MessageAnswer::Cancel;
    default:
      // Closed without a button (Escape, the close box): as Cancel where there is one.
      if (buttons == MessageButtons::YesNo) {
        return MessageAnswer::No;
      }
      return buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel : MessageAnswer::Ok;
  }
}

// `owned` picks the main window as the parent. The box has no icon and carries the caller's
// caption.
MessageAnswer QtWindowSystem::messageBox(bool owned, const std::string& text,
                                         const std::string& caption, MessageButtons buttons) {
  MessageAnswer answer = MessageAnswer::Cancel;
  onInterfaceThread([&] {
    answer = showMessage(owned ? main_.get() : nullptr, fromUtf8(text), fromUtf8(caption), buttons,
                         false);
  });
  return answer;
}

MessageAnswer QtWindowSystem::applicationMessage(const std::string& text, MessageButtons buttons) {
  MessageAnswer answer = MessageAnswer::Cancel;
  onInterfaceThread([&] {
    // Application messages carry the warning icon and have no owner, and the executable's path
    // stands as the caption.
    answer = showMessage(nullptr, fromUtf8(text), QCoreApplication::applicationFilePath(), buttons,
                         true);
  });
  return answer;
}

std::optional<std::string> QtWindowSystem::fileDialog(const std::string& initialName, bool save) {
  std::optional<std::string> chosen;
  onInterfaceThread([&] {
    // The first dialog of a run opens in the process's current folder, and later ones open where
    // the last file was chosen.
    const QString folder = lastFileFolder_.isEmpty() ? QDir::currentPath() : lastFileFolder_;
    QFileDialog dialog(main_.get(), QString(), folder, nameFilterFor(initialName));
    dialog.setObjectName(save ? QStringLiteral("saveDialog") : QStringLiteral("openDialog"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet, while opening requires an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A cancelled dialog leaves `chosen` empty and keeps the remembered folder as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
      return;
    }
    const QString file = dialog.selectedFiles().front();
    lastFileFolder_ = QFileInfo(file).absolutePath();
    // The result uses the platform's separators, backslashes on Windows.
    chosen = QDir::toNativeSeparators(file).toStdString();
  });
  return chosen;
}

std::optional<std::string> QtWindowSystem::openFileDialog(const std::string& initialName) {
  return fileDialog(initialName, false);
}

std::optional<std::string> QtWindowSystem::saveFileDialog(const std::string& initialName) {
  return fileDialog(initialName, true);
}

std::string QtWindowSystem::workingDirectory() {
  // The error_code overloads report failure instead of throwing. An unknown current folder yields
  // an empty string, a missing folder reads as false, and an existing one makes createFolder
  // return false.
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  return ec ? std::string() : current.string();
}

bool QtWindowSystem::folderExists(const std::string& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec);
}

bool QtWindowSystem::createFolder(const std::string& folder) {
  std::error_code ec;
  return std::filesystem::create_directory(folder, ec);
}

bool QtWindowSystem::startThread(std::function<void()> procedure) {
  // The count rises before the thread exists, so runningThreads() already includes a thread that
  // is still starting. It falls again when the procedure returns, or at once if the thread cannot
  // be created.
  ++runningThreads_;
  try {
    // Detached, so nothing joins the thread; the counter is the only sign that it is still
    // running.
    std::thread([this, procedure = std::move(procedure)] {
      procedure();
      --runningThreads_;
    }).detach();
  } catch (const std::system_error&) {
    --runningThreads_;
    return false;
  }
  return true;
}

void QtWindowSystem::endDialog(int result) {
  // Ends the main window's modal loop with `result` as its return value.
  onInterfaceThread([&] { main_->done(result); });
}

bool QtWindowSystem::createProgressDialog() {
  onInterfaceThread([&] {
    // Any earlier window is deleted first, so at most one progress window exists at a time.
    delete progressWindow_.data();
    progressWindow_ = new ProgressWindow;
    progressWindow_->setWindowIcon(main_->windowIcon());
    if (progress_ != nullptr) {
      // The pointer is captured as it stands now, so a later setProgressDialog does not reach an
      // existing window's Cancel handling.
      progressWindow_->onCommand = [progress = progress_](int controlId) {
        if (controlId == kCancelButtonId) {
          progress->onCancelButton();
        }
      };
    }
  });
  // The dialog's initialisation, as its creation runs it.
  if (progress_ != nullptr) {
    // Runs on the calling thread after the window exists, outside the interface-thread call. The
    // function returns true in every case.
    progress_->OnInitDialog();
  }
  return true;
}

void QtWindowSystem::destroyProgressDialog() {
  onInterfaceThread([&] {
    delete progressWindow_.data();
    progressWindow_ = nullptr;
  });
}

void QtWindowSystem::showDialog(DialogId dialog, bool visible) {
  onInterfaceThread([&] {
    if (DialogWindow* window = windowOf(dialog)) {
      window->setVisible(visible);
    }
  });
}

void QtWindowSystem::enableDialog(DialogId dialog, bool enabled) {
  onInterfaceThread([&] {
    if (DialogWindow* window = windowOf(dialog)) {
      window->setEnabled(enabled);
      // An enabled window is also raised and activated so it comes to the front; disabling leaves
      // the stacking as it is.
      if (enabled) {
        window->raise();
        window->activateWindow();
      }
    }
  });
}

// The control id is not used, since the progress window has a single bar; a Main id does nothing.
void QtWindowSystem::setProgressRange(DialogId dialog, int /*controlId*/, int low, int high) {
  onInterfaceThread([&] {
    if (dialog == DialogId::Progress && progressWindow_ != nullptr) {
      progressWindow_->setRange(low, high);
    }
  });
}

void QtWindowSystem::setProgressPosition(DialogId dialog, int /*controlId*/, int position) {
  onInterfaceThread([&] {
    if (dialog == DialogId::Progress && progressWindow_ != nullptr) {
      progressWindow_->setPosition(position);
    }
  });
}

CompressorChooser& QtWindowSystem::compressorChooser() {
  return *chooser_;
}

}  // namespace ostrel
