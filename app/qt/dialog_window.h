#pragma once
// A dialog window built from its template: controls by id at dialog-unit positions, their
// texts, and the user's actions handed to the dialog logic as command ids.

#include <QDialog>
#include <QString>

#include <functional>
#include <map>
#include <string>

#include "dialog_units.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace ostrel {

class DialogWindow : public QDialog {
 public:
  // `width` and `height` in dialog units of the window's font.
  DialogWindow(const QString& caption, int width, int height);

  // Control texts; controlText returns the whole text of an edit box or a button.
  void setControlText(int controlId, const std::string& text);
  std::string controlText(int controlId) const;
  bool isChecked(int controlId) const;
  QWidget* control(int controlId) const;

  // Places the controls for the texts they now show: where a caption does not fit its
  // button at the template's width, the whole dialog widens in proportion.
  void fitToTexts();

  // Receives the id of a pressed button.
  std::function<void(int)> onCommand;

 protected:
  void showEvent(QShowEvent* event) override;
  const DialogUnits& units() const { return units_; }
  QAbstractButton* addButton(int controlId, const char* text, int left, int top, int width,
                             int height);
  QLineEdit* addEdit(int controlId, int left, int top, int width, int height);
  QCheckBox* addCheckBox(int controlId, const char* text, int left, int top, int width, int height);
  QLabel* addLabel(int controlId, const char* text, int left, int top, int width, int height);
  QProgressBar* addProgressBar(int controlId, int left, int top, int width, int height);

 private:
  void place(int controlId, QWidget* widget, int left, int top, int width, int height);

  struct Placed {
    QWidget* widget;
    QRect templateRect;  // in dialog units
  };

  DialogUnits units_;
  QSize templateSize_;
  std::map<int, Placed> controls_;
};

}  // namespace ostrel
