#include "app/progress_dialog.h"

#include "pipeline/recording_reader.h"

namespace ostrel {

ProgressDialog::ProgressDialog(WindowSystem& windows, const UiTexts& texts)
    : windows_(windows), texts_(texts) {}

bool ProgressDialog::OnInitDialog() {
  clearCancelRequest();
  windows_.setProgressRange(DialogId::Progress, kProgressBarId, 0, kProgressRangeMax);
  windows_.setCaption(DialogId::Progress, texts_.progressTitle);
  windows_.setControlText(DialogId::Progress, kCancelButtonId, texts_.cancelLabel);
  return true;
}

void ProgressDialog::onCancelButton() {
  cancelRequested_.store(true, std::memory_order_relaxed);
  const std::lock_guard lock(readerMutex_);
  if (reader_ != nullptr) {
    reader_->requestAbort();
  }
}

void ProgressDialog::attachReader(RecordingReader* reader) {
  const std::lock_guard lock(readerMutex_);
  reader_ = reader;
}

}  // namespace ostrel
