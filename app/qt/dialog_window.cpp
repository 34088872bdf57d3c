/*
 * Implements the template-based dialog window. Each control is created at its template rectangle
 * and remembered by id, together with that rectangle in dialog units. Text access then works by
 * id. When the window is shown, fitToTexts can stretch the horizontal unit and lay everything out
 * again from the stored rectangles, so setting texts before showing is what lets the window grow
 * to fit them.
 */
#include "dialog_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace ostrel {
namespace {

QString fromUtf8(const std::string& text) {
  // Takes the string by its size rather than up to a terminating null.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DialogWindow::DialogWindow(const QString& caption, int width, int height)
    : units_(font()), templateSize_(width, height) {
  setWindowTitle(caption);
  setFixedSize(units_.size(width, height));
}

void DialogWindow::place(int controlId, QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(units_.rect(left, top, width, height));
  widget->setObjectName(QStringLiteral("control%1").arg(controlId));
  // A second control with the same id replaces the first in the map, so only the later one is
  // found, given texts and refitted.
  controls_[controlId] = {widget, QRect(left, top, width, height)};
}

void DialogWindow::fitToTexts() {
  // The stretch is reset first so that each button's room is measured at the unstretched width;
  // otherwise each showing would compound the previous stretch.
  units_.stretchWidth(1.0);
  double stretch = 1.0;
  for (const auto& [id, placed] : controls_) {
    if (qobject_cast<QAbstractButton*>(placed.widget) != nullptr) {
      const int available = units_.x(placed.templateRect.width());
      if (available > 0) {
        // Only buttons, check boxes included, decide the stretch. For example, with a base width
        // of 7 pixels, a 65-unit button has 65 * 7 / 4 = 114 pixels; a caption whose size hint is
        // 171 gives a stretch of 1.5, and the 224-unit dialog becomes 588 pixels wide.
        stretch =
            std::max(stretch, static_cast<double>(placed.widget->sizeHint().width()) / available);
      }
    }
  }
  units_.stretchWidth(stretch);
  for (const auto& [id, placed] : controls_) {
    const QRect& r = placed.templateRect;
    placed.widget->setGeometry(units_.rect(r.left(), r.top(), r.width(), r.height()));
  }
  setFixedSize(units_.size(templateSize_.width(), templateSize_.height()));
}

void DialogWindow::showEvent(QShowEvent* event) {
  // Runs on every showing, so texts changed while the window was hidden are measured again.
  fitToTexts();
  QDialog::showEvent(event);
}

QAbstractButton* DialogWindow::addButton(int controlId, const char* text, int left, int top,
                                         int width, int height) {
  auto* button = new QPushButton(QString::fromUtf8(text), this);
  // A push button of the template is no default button: Enter presses nothing.
  button->setAutoDefault(false);
  place(controlId, button, left, top, width, height);
  connect(button, &QPushButton::clicked, this, [this, controlId] {
    if (onCommand) {
      // A button pressed before anyone sets onCommand does nothing.
      onCommand(controlId);
    }
  });
  return button;
}

QLineEdit* DialogWindow::addEdit(int controlId, int left, int top, int width, int height) {
  auto* edit = new QLineEdit(this);
  place(controlId, edit, left, top, width, height);
  return edit;
}

QCheckBox* DialogWindow::addCheckBox(int controlId, const char* text, int left, int top, int width,
                                     int height) {
  auto* box = new QCheckBox(QString::fromUtf8(text), this);
  place(controlId, box, left, top, width, height);
  return box;
}

QLabel* DialogWindow::addLabel(int controlId, const char* text, int left, int top, int width,
                               int height) {
  auto* label = new QLabel(QString::fromUtf8(text), this);
  place(controlId, label, left, top, width, height);
  return label;
}

QProgressBar* DialogWindow::addProgressBar(int controlId, int left, int top, int width,
                                           int height) {
  auto* bar = new QProgressBar(this);
  bar->setTextVisible(false);
  place(controlId, bar, left, top, width, height);
  return bar;
}

QWidget* DialogWindow::control(int controlId) const {
  const auto found = controls_.find(controlId);
  return found == controls_.end() ? nullptr : found->second.widget;
}

void DialogWindow::setControlText(int controlId, const std::string& text) {
  QWidget* widget = control(controlId);
  // An unknown id yields a null widget, so no branch applies and nothing changes. Controls other
  // than edits, buttons and labels, such as the progress bar, ignore texts.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(fromUtf8(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(fromUtf8(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(fromUtf8(text));
  }
}

std::string DialogWindow::controlText(int controlId) const {
  QWidget* widget = control(controlId);
  QString text;
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    text = edit->text();
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    text = button->text();
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    text = label->text();
  }
  // Returned as UTF-8. An unknown id or a control without a text gives an empty string.
  return text.toStdString();
}

bool DialogWindow::isChecked(int controlId) const {
  const auto* box = qobject_cast<QCheckBox*>(control(controlId));
  // False as well for an unknown id or a control that is not a check box.
  return box != nullptr && box->isChecked();
}

}  // namespace ostrel
