/*
 * Builds the progress dialog's window at 186 by 71 dialog units: the Cancel button, the bar and
 * two bad-frame labels that start hidden. setRange and setPosition reach the bar through its
 * control id.
 */
#include "progress_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

#include "app/window_system.h"

namespace ostrel {
namespace {

// Template 104, in dialog units.
constexpr int kWidth = 186;
constexpr int kHeight = 71;

}  // namespace

ProgressWindow::ProgressWindow() : DialogWindow(QStringLiteral("Progress"), kWidth, kHeight) {
  // Leaving out the close-button hint removes the close box and keeps only the title bar.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  addButton(kCancelButtonId, "Cancel", 67, 50, 50, 14);
  addProgressBar(kProgressBarId, 17, 21, 152, 13);
  addLabel(kBadFramesLabelId, "Bad frames: ", 18, 7, 37, 12)->setVisible(false);
  addLabel(kBadFramesCounterId, "", 58, 7, 33, 12)->setVisible(false);
}

void ProgressWindow::setRange(int low, int high) {
  static_cast<QProgressBar*>(control(kProgressBarId))->setRange(low, high);
}

void ProgressWindow::setPosition(int position) {
  static_cast<QProgressBar*>(control(kProgressBarId))->setValue(position);
}

// Ignoring the event keeps the window open when a close is requested through the window manager.
void ProgressWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
}

}  // namespace ostrel
