#include "console_ui.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "terminal.h"

namespace ostrel {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
std::atomic<CancelFlags*> interruptTarget{nullptr};
// Set by Ctrl-C and never cleared: the worker clears the cancel flag when its conversion
// loop begins, so an interrupt during preparation is raised again at every progress update.
std::atomic<bool> interrupted{false};
std::atomic<int> interrupts{0};

constexpr char kCancelNotice[] =
    "\nostrel: interrupted: the file being written is finished and kept "
    "(interrupt again to give it up)\n";
constexpr char kAbandonNotice[] =
    "\nostrel: interrupted again: the unfinished file is given up and removed "
    "(once more ends at once)\n";

// Only async-signal-safe calls: atomics and write(2).
extern "C" void onInterrupt(int signalNumber) {
  CancelFlags* flags = interruptTarget.load();
  if (interrupts.fetch_add(1) == 0) {
    interrupted.store(true);
    // Only the dialog's flag, a plain atomic store: the worker sees it at its next progress
    // update and ends with "Break by user", finishing the file it writes.
    if (flags != nullptr) {
      flags->cancelRequested.store(true);
    }
    writeToStderrFromSignal(kCancelNotice, sizeof kCancelNotice - 1);
    return;
  }
  // The second one gives the file being finished up; a third ends the program.
  std::signal(signalNumber, SIG_DFL);
  if (flags != nullptr) {
    flags->abandonFile.store(true);
  }
  writeToStderrFromSignal(kAbandonNotice, sizeof kAbandonNotice - 1);
}

bool readYes() {
  std::string line;
  if (!std::getline(std::cin, line)) {
    return false;
  }
  return !line.empty() && (line[0] == 'y' || line[0] == 'Y');
}

// Shows a question on standard output and answers it as `answers` says.
bool askOnTerminal(std::string_view text, AnswerMode answers) {
  std::fprintf(stdout, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
  switch (answers) {
    case AnswerMode::AssumeYes:
      return true;
    case AnswerMode::AskTerminal:
      std::fprintf(stderr, "[y/N] ");
      return readYes();
    case AnswerMode::Refuse:
      std::fprintf(stderr, "ostrel: no terminal to answer on; answered No (--yes answers Yes)\n");
      return false;
  }
  return false;
}

}  // namespace

AnswerMode answerModeFor(bool assumeYes) {
  if (assumeYes) {
    return AnswerMode::AssumeYes;
  }
  return stdinIsTerminal() ? AnswerMode::AskTerminal : AnswerMode::Refuse;
}

bool FixedCompressorChooser::choose(CompressOptions& options, const Bitmap24& /*firstPicture*/) {
  options.handler = handler_;
  options.quality = quality_;
  return true;
}

ConsoleConversionUi::ConsoleConversionUi(CompressorChooser& chooser, AnswerMode answers,
                                         bool showProgressLine)
    : chooser_(chooser),
      answers_(answers),
      progressLine_(showProgressLine),
      start_(std::chrono::steady_clock::now()) {}

MessageAnswer ConsoleConversionUi::show(const std::string& text, MessageButtons buttons) {
  clearProgress();
  std::fprintf(stdout, "%s\n", text.c_str());
  std::fflush(stdout);
  switch (buttons) {
    case MessageButtons::Ok:
      return MessageAnswer::Ok;
    case MessageButtons::OkCancel:
      return MessageAnswer::Ok;  // the worker does not act on this answer
    case MessageButtons::YesNo:
      if (answers_ == AnswerMode::AssumeYes) {
        return MessageAnswer::Yes;
      }
      if (answers_ == AnswerMode::AskTerminal) {
        std::fprintf(stderr, "[y/N] ");
        return readYes() ? MessageAnswer::Yes : MessageAnswer::No;
      }
      return MessageAnswer::No;
  }
  return MessageAnswer::Ok;
}

MessageAnswer ConsoleConversionUi::messageBox(bool /*owned*/, const std::string& text,
                                              const std::string& /*caption*/,
                                              MessageButtons buttons) {
  return show(text, buttons);
}

MessageAnswer ConsoleConversionUi::applicationMessage(const std::string& text,
                                                      MessageButtons buttons) {
  return show(text, buttons);
}

void ConsoleConversionUi::setProgress(int percent) {
  if (interrupted.load() && !flags_.cancelRequested.load()) {
    flags_.cancelRequested.store(true);
  }
  state_.percent = percent;
  drawProgress(percent >= kPercentWhole);  // the whole run is always shown
}

void ConsoleConversionUi::setBadFrameText(const std::string& text) {
  state_.badFrames = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

void ConsoleConversionUi::setPicturesWritten(uint64_t count) {
  state_.pictures = count;
}

void ConsoleConversionUi::showProgress(bool visible) {
  if (visible && !visible_) {
    start_ = std::chrono::steady_clock::now();
  }
  // Hidden after the outcome: the line was cleared for the outcome's message and is never
  // drawn again.
  if (!visible) {
    clearProgress();
  }
  visible_ = visible;
}

void ConsoleConversionUi::drawProgress(bool force) {
  if (!progressLine_ || !visible_) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!force && drawn_ && now - lastDraw_ < kRedrawInterval) {
    return;
  }
  lastDraw_ = now;
  state_.elapsedSeconds = std::chrono::duration<double>(now - start_).count();
  std::fprintf(stderr, "\r%s\033[K", formatProgressLine(state_).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void ConsoleConversionUi::clearProgress() {
  if (drawn_) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
  }
}

bool ConsoleConversionUi::confirmOverwrite(const std::string& path) {
  clearProgress();
  return askOnTerminal(path + " exists. Replace it?", answers_);
}

void ConsolePathQuestions::inform(std::string_view text) {
  std::fprintf(stdout, "%.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
}

bool ConsolePathQuestions::askYesNo(std::string_view text) {
  return askOnTerminal(text, answers_);
}

void cancelOnInterrupt(CancelFlags& flags) {
  interruptTarget.store(&flags);
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
  catchMoreInterrupts(onInterrupt);
}

void stopCancelOnInterrupt() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  releaseMoreInterrupts();
  interruptTarget.store(nullptr);
}

}  // namespace ostrel
