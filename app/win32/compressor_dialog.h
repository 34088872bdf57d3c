#pragma once
// The compression options dialog of the first output file: the AVIFile interface's
// AVISaveOptions, asked about a scratch stream of the first picture's format.

#include <windows.h>

#include <functional>

#include "media/avi_output.h"

namespace ostrel {

class SaveOptionsChooser final : public CompressorChooser {
 public:
  // `parent` gives the dialog's owner window when it is shown (the main dialog: the
  // progress dialog is still hidden then).
  explicit SaveOptionsChooser(std::function<HWND()> parent) : parent_(std::move(parent)) {}
  // Shows the dialog preset with `options`; on OK the chosen compressor, quality, key-frame
  // interval and data rate replace them. False when the user cancelled or the dialog could
  // not be shown.
  bool choose(CompressOptions& options, const Bitmap24& firstPicture) override;

 private:
  std::function<HWND()> parent_;
};

}  // namespace ostrel
