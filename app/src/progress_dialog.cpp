/*
 * Prepares the progress dialog when its window is initialised: it clears any earlier cancel
 * request, sets the bar's range and puts in the localised caption and cancel label.
 */
#include "app/progress_dialog.h"

namespace ostrel {

ProgressDialog::ProgressDialog(WindowSystem& windows, const UiTexts& texts)
    : windows_(windows), texts_(texts) {}

bool ProgressDialog::OnInitDialog() {
  // Each newly initialised dialog starts without a cancel request.
  flags_.cancelRequested.store(false, std::memory_order_relaxed);
  windows_.setProgressRange(DialogId::Progress, kProgressBarId, 0, kProgressRangeMax);
  windows_.setCaption(DialogId::Progress, texts_.progressTitle);
  windows_.setControlText(DialogId::Progress, kCancelButtonId, texts_.cancelLabel);
  return true;
}

}  // namespace ostrel
