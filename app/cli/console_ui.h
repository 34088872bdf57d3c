#pragma once
// The command line's side of the worker: message boxes become lines on standard output in
// the order the worker shows them, the progress dialog becomes a live line on standard
// error, and Ctrl-C presses Cancel.

#include <chrono>
#include <cstdint>
#include <string>

#include "app/command_line.h"
#include "app/path_check.h"
#include "pipeline/conversion_job.h"

namespace ostrel {

// How questions are answered: Yes without asking, on the terminal, or No when nobody can
// be asked.
enum class AnswerMode { AssumeYes, AskTerminal, Refuse };

AnswerMode answerModeFor(bool assumeYes);

// The compression options "dialog": takes the compressor and quality given on the command
// line, never cancels.
class FixedCompressorChooser final : public CompressorChooser {
 public:
  FixedCompressorChooser(FourCc handler, uint32_t quality) : handler_(handler), quality_(quality) {}
  bool choose(CompressOptions& options, const Bitmap24& firstPicture) override;

 private:
  FourCc handler_;
  uint32_t quality_;
};

class ConsoleConversionUi final : public ConversionUi {
 public:
  ConsoleConversionUi(CompressorChooser& chooser, AnswerMode answers, bool showProgressLine);

  MessageAnswer messageBox(bool owned, const std::string& text, const std::string& caption,
                           MessageButtons buttons) override;
  MessageAnswer applicationMessage(const std::string& text, MessageButtons buttons) override;
  void setProgress(int percent) override;
  void setBadFrameText(const std::string& text) override;
  void showProgress(bool visible) override;
  void enableOwner(bool /*enabled*/) override {}
  CancelFlags& cancelFlags() override { return flags_; }
  CompressorChooser& compressorChooser() override { return chooser_; }
  void setPicturesWritten(uint64_t count) override;
  bool confirmOverwrite(const std::string& path) override;

 private:
  MessageAnswer show(const std::string& text, MessageButtons buttons);
  void drawProgress(bool force);
  void clearProgress();

  CompressorChooser& chooser_;
  AnswerMode answers_;
  bool progressLine_;
  bool visible_ = false;
  bool drawn_ = false;
  CancelFlags flags_;
  ProgressState state_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_{};
};

// The path check's questions on the terminal.
class ConsolePathQuestions final : public PathQuestions {
 public:
  explicit ConsolePathQuestions(AnswerMode answers) : answers_(answers) {}
  void inform(std::string_view text) override;
  bool askYesNo(std::string_view text) override;

 private:
  AnswerMode answers_;
};

// Ctrl-C (also SIGTERM, SIGHUP) sets the flags' cancelRequested (a plain atomic store); the
// second one announces that the file being finished is given up and sets abandonFile; the
// third ends the program. SIGXFSZ is ignored while the conversion runs.
void cancelOnInterrupt(CancelFlags& flags);
void stopCancelOnInterrupt();

}  // namespace ostrel
