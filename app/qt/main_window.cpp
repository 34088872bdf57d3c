#include "main_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/localisation.h"
#include "app/ui_texts.h"
#include "app/window_system.h"

namespace ostrel {
namespace {

// Template 103, in dialog units.
constexpr int kWidth = 224;
constexpr int kHeight = 82;

QString templateText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The local file of a drag, when it carries exactly one.
QString droppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
      !data->urls().front().isLocalFile()) {
    return {};
  }
  return data->urls().front().toLocalFile();
}

}  // namespace

MainWindow::MainWindow() : DialogWindow(templateText(kMainDialogCaption), kWidth, kHeight) {
  addButton(kCloseCommandId, "Close", 9, 48, 50, 14)->setVisible(false);
  addButton(kBrowseSourceButtonId, kBrowseSourceText.data(), 9, 6, 65, 12);
  addButton(kBrowseResultButtonId, kBrowseResultText.data(), 9, 28, 65, 12);
  addEdit(kSourcePathEditId, 109, 6, 106, 12);
  addEdit(kResultPathEditId, 109, 28, 106, 12);
  addButton(kConvertButtonId, kConvertText.data(), 9, 56, 65, 20);
  // Text on the left, box at the right edge.
  QCheckBox* mark = addCheckBox(kAddMarkCheckBoxId, kAddMarkText.data(), 110, 61, 105, 10);
  mark->setLayoutDirection(Qt::RightToLeft);
  setAcceptDrops(true);
}

void MainWindow::appendMenuSeparator() {
  menu_.addSeparator();
}

void MainWindow::appendMenuItem(int itemId, const std::string& text) {
  QAction* action = menu_.addAction(QString::fromStdString(text));
  connect(action, &QAction::triggered, this, [this, itemId] {
    if (onSystemCommand) {
      onSystemCommand(itemId);
    }
  });
}

void MainWindow::reject() {
  // Escape and the close box are the close command; the dialog logic ends the dialog.
  if (onCommand) {
    onCommand(kCloseCommandId);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A disabled dialog (while the worker runs) cannot be closed by the user.
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  DialogWindow::closeEvent(event);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  if (!menu_.isEmpty()) {
    menu_.popup(event->globalPos());
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!droppedFile(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString file = droppedFile(event->mimeData());
  if (file.isEmpty()) {
    return;
  }
  setControlText(kSourcePathEditId, file.toStdString());
  event->acceptProposedAction();
}

}  // namespace ostrel
