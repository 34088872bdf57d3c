#pragma once
// The progress dialog (resource 104): a modeless dialog that the worker shows, moves and
// hides, with one Cancel button that raises the cancel flag and the recording reader's
// abort flag. It does no work of its own and cannot be closed by the user.

#include <atomic>
#include <mutex>

#include "app/ui_texts.h"
#include "app/window_system.h"

namespace ostrel {

class RecordingReader;

class ProgressDialog {
 public:
  ProgressDialog(WindowSystem& windows, const UiTexts& texts);
  ProgressDialog(const ProgressDialog&) = delete;
  ProgressDialog& operator=(const ProgressDialog&) = delete;

  // The dialog was created (after the localisation was applied): clears the cancel flag,
  // sets the bar's range to 0..100, the caption to the progress title and the button to
  // the cancel label. Returns true.
  bool OnInitDialog();
  // Button 1010: sets the cancel flag and the attached reader's abort flag. Pressing it
  // again repeats the same two writes.
  void onCancelButton();

  // Polled and cleared by the worker, set by the user-interface thread.
  bool cancelRequested() const { return cancelRequested_.load(std::memory_order_relaxed); }
  void clearCancelRequest() { cancelRequested_.store(false, std::memory_order_relaxed); }

  // The recording reader of the running conversion, or null between runs. The worker
  // attaches it after preparing and detaches it before the reader goes away.
  void attachReader(RecordingReader* reader);

 private:
  WindowSystem& windows_;
  const UiTexts& texts_;
  std::atomic<bool> cancelRequested_{false};
  std::mutex readerMutex_;
  RecordingReader* reader_ = nullptr;  // guarded by readerMutex_
};

}  // namespace ostrel
