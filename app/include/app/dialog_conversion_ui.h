#pragma once
// The worker's front-end seam over the dialogs: message boxes through the window system,
// the progress protocol on the progress dialog (bar position, bad-frame counter text,
// show and hide), the main dialog as the owner window, and the Cancel flag.

#include "app/progress_dialog.h"
#include "app/window_system.h"
#include "pipeline/conversion_job.h"

namespace ostrel {

class DialogConversionUi final : public ConversionUi {
 public:
  DialogConversionUi(WindowSystem& windows, ProgressDialog& progress)
      : windows_(windows), progress_(progress) {}

  MessageAnswer messageBox(bool owned, const std::string& text, const std::string& caption,
                           MessageButtons buttons) override {
    return windows_.messageBox(owned, text, caption, buttons);
  }
  MessageAnswer applicationMessage(const std::string& text, MessageButtons buttons) override {
    return windows_.applicationMessage(text, buttons);
  }
  void setProgress(int percent) override {
    windows_.setProgressPosition(DialogId::Progress, kProgressBarId, percent);
  }
  void setBadFrameText(const std::string& text) override {
    windows_.setControlText(DialogId::Progress, kBadFramesCounterId, text);
  }
  void showProgress(bool visible) override { windows_.showDialog(DialogId::Progress, visible); }
  void enableOwner(bool enabled) override { windows_.enableDialog(DialogId::Main, enabled); }
  CancelFlags& cancelFlags() override { return progress_.cancelFlags(); }
  CompressorChooser& compressorChooser() override { return windows_.compressorChooser(); }

 private:
  WindowSystem& windows_;
  ProgressDialog& progress_;
};

}  // namespace ostrel
