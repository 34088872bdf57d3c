#pragma once
// Windows that the worker thread opens (the outcome boxes, the compression options dialog)
// belong to the worker thread, whose input state is not the one the user is working in:
// such a window would come up inactive, with a grey caption and no keyboard focus. While a
// ForegroundInput lives, the calling thread shares the input state of the thread that owns
// `window` (the user-interface thread), so the window it opens becomes the active,
// foreground window, as one opened by the main dialog itself would.

#include <windows.h>

namespace ostrel {

class ForegroundInput {
 public:
  explicit ForegroundInput(HWND window)
      : self_(GetCurrentThreadId()),
        owner_(window != nullptr ? GetWindowThreadProcessId(window, nullptr) : 0) {
    attached_ = owner_ != 0 && owner_ != self_ && AttachThreadInput(self_, owner_, TRUE) != 0;
  }
  ~ForegroundInput() {
    if (attached_) {
      AttachThreadInput(self_, owner_, FALSE);
    }
  }
  ForegroundInput(const ForegroundInput&) = delete;
  ForegroundInput& operator=(const ForegroundInput&) = delete;

 private:
  DWORD self_;
  DWORD owner_;
  bool attached_ = false;
};

}  // namespace ostrel
