// The settings of one conversion, filled by a front end (the main dialog or the command
// line) before it starts the worker, and the seam through which the worker talks to that
// front end: message boxes, the progress dialog, the owner window and the compressor choice.
#pragma once

#include <cstdint>
#include <string>

#include "media/avi_output.h"

namespace ostrel {

// Frame duration of the output video: 40 ms, 25 pictures per second.
inline constexpr uint32_t kFramePeriodMs = 40;

// The worker's replaceable message texts (the front end copies them from its UiTexts).
struct ConversionMessages {
  std::string errAuOpen = "Error open audio file";
  std::string errSysFile = "Error open system file ";
  std::string errOpenFile = "Error open file";
  std::string errOpenLib = "Error open library";
  std::string errLibType = "Error in loaded library";
  std::string breakByUser = "Break by user";
  std::string readError = "Error open resource file";
  std::string success = "File successfully created";
  std::string noVideo = "There are no video data in source file";
};

struct ConversionJob {
  std::string sourcePath;   // the recording
  std::string resultPath;   // rewritten by the worker as it names output files
  std::string tempWavPath;  // result folder + "~avi.wav"
  std::string startFolder;  // holds the system files and mask.bmp; ends in the separator
  bool addMark = false;     // draw the recording time into every picture
  uint32_t framePeriodMs = kFramePeriodMs;
  ConversionMessages messages;
  // Compression of the first output file, kept for the later ones. The preset is "divx".
  CompressOptions compressOptions{kHandlerDivx, 0, 0, 0};
  // File name of the decoder library, loaded with the platform's usual search.
#if defined(_WIN32)
  std::string decoderLibrary = "veltra.dll";
#else
  std::string decoderLibrary = "libveltra.so";
#endif
};

enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// What the worker needs of the front end. Called from the worker thread; an implementation
// carries the calls to its user-interface thread as it must.
class ConversionUi {
 public:
  virtual ~ConversionUi() = default;
  // Plain message box: owned by the main dialog when `owned`, else without owner.
  virtual MessageAnswer messageBox(bool owned, const std::string& text, const std::string& caption,
                                   MessageButtons buttons) = 0;
  // Application message box: no owner, the program's path as caption, exclamation icon.
  virtual MessageAnswer applicationMessage(const std::string& text, MessageButtons buttons) = 0;
  // The progress dialog: bar position (0..100), bad-frame counter text, shown or hidden.
  virtual void setProgress(int percent) = 0;
  virtual void setBadFrameText(const std::string& text) = 0;
  virtual void showProgress(bool visible) = 0;
  // Disables or re-enables the owner window (re-enabling also makes it the active window).
  virtual void enableOwner(bool enabled) = 0;
  // The progress dialog's cancelRequested flag: read and cleared by the worker.
  virtual bool cancelRequested() = 0;
  virtual void clearCancelRequest() = 0;
  // Stands in for the compression options dialog of the first output file.
  virtual CompressorChooser& compressorChooser() = 0;
};

}  // namespace ostrel
