#pragma once
// The progress dialog (resource 104): a modeless dialog that the worker shows, moves and
// hides, with one Cancel button that raises the cancel flag and the recording reader's
// abort flag. It does no work of its own and cannot be closed by the user.

#include "app/ui_texts.h"
#include "app/window_system.h"
#include "pipeline/conversion_job.h"

namespace ostrel {

class ProgressDialog {
 public:
  ProgressDialog(WindowSystem& windows, const UiTexts& texts);
  ProgressDialog(const ProgressDialog&) = delete;
  ProgressDialog& operator=(const ProgressDialog&) = delete;

  // The dialog was created (after the localisation was applied): clears the cancel flag,
  // sets the bar's range to 0..100, the caption to the progress title and the button to
  // the cancel label. Returns true.
  bool OnInitDialog();
  // Button 1010: sets the cancel flag and the recording reader's abort flag. Pressing it
  // again repeats the same two writes.
  void onCancelButton() { flags_.requestCancel(); }

  bool cancelRequested() const { return flags_.cancelRequested.load(std::memory_order_relaxed); }
  // The two flags: set here on the user-interface thread, read by the worker (which
  // clears cancelRequested at the start of a run) and the reader, without locks.
  CancelFlags& cancelFlags() { return flags_; }

 private:
  WindowSystem& windows_;
  const UiTexts& texts_;
  CancelFlags flags_;
};

}  // namespace ostrel
