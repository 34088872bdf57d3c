#pragma once
// The progress dialog's window (template 104): the bar, the hidden bad-frame counter and
// Cancel. It has no close box and ignores Escape: only the worker hides it.

#include "dialog_window.h"

namespace ostrel {

class ProgressWindow final : public DialogWindow {
 public:
  ProgressWindow();

  void setRange(int low, int high);
  void setPosition(int position);

 protected:
  void reject() override {}
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace ostrel
