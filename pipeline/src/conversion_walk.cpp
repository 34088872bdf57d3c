// The worker's walk through a recording, step by step.
#include "pipeline/conversion_walk.h"

namespace ostrel {
namespace {

// Answers after which the walk goes on.
bool walkGoesOn(ReadResult result) {
  return result == ReadResult::PictureReady || result == ReadResult::RepeatPicture ||
         result == ReadResult::NewSection || result == ReadResult::NoPicture;
}

bool endsTheWalk(ReadResult result) {
  return result == ReadResult::EndOfRecording || result == ReadResult::ReadError ||
         result == ReadResult::Cancelled;
}

}  // namespace

WalkEnd ConversionWalk::run() {
  ReadResult result = steps_.read();
  while (result == ReadResult::NoPicture) {
    result = steps_.read();
  }
  while (walkGoesOn(result)) {
    if (result == ReadResult::NoPicture) {  // after a section mark that ended in nothing
      result = steps_.read();
      continue;
    }
    if (!takePicture(result)) {
      return stopped();
    }
  }
  if (!noFileOpen_ && !steps_.picturesStored()) {
    return stopped();
  }
  steps_.walkEnding(result);
  if (!noFileOpen_ && !steps_.finishFile(!firstFile_)) {
    return stopped();
  }
  return WalkEnd{result, firstFile_, false};
}

WalkEnd ConversionWalk::stopped() const {
  return WalkEnd{ReadResult::EndOfRecording, firstFile_, true};
}

bool ConversionWalk::takePicture(ReadResult& result) {
  steps_.updateProgress();
  bool decoded = false;
  if (result != ReadResult::RepeatPicture && !sectionPending_) {
    steps_.makePicture(firstFile_);
    decoded = true;
  }
  if (sectionPending_) {
    if (!nextSection(result, decoded)) {
      return false;
    }
  }
  if (firstFile_ && result != ReadResult::EndOfRecording && !firstFile(result)) {
    return false;
  }
  if (noFileOpen_) {
    // Only after the end, a read error or a cancel: the answer ends the walk.
    return true;
  }
  return writeAndReadOn(result, decoded);
}

bool ConversionWalk::nextSection(ReadResult& result, bool& decoded) {
  if (!steps_.finishFile(true)) {
    return false;
  }
  noFileOpen_ = true;
  result = steps_.read();
  while (result == ReadResult::NoPicture && sectionPending_) {
    result = steps_.read();
    if (steps_.cancelSeen()) {
      result = ReadResult::Cancelled;
      sectionPending_ = false;
    } else if (result == ReadResult::EndOfRecording) {
      sectionPending_ = false;
    }
    steps_.updateProgress();
  }
  if (endsTheWalk(result)) {
    // A read error here ends the run as well: the next output file would only hold the
    // previous frame decoded once more.
    sectionPending_ = false;
    return true;
  }
  steps_.prepareNextFile();
  steps_.makePicture(true);
  decoded = true;
  sectionPending_ = false;
  if (!steps_.beginNextFile()) {
    return false;
  }
  noFileOpen_ = false;
  return true;
}

bool ConversionWalk::firstFile(ReadResult& result) {
  const FileStart start = steps_.beginFirstFile();
  if (start == FileStart::RunEnded) {
    return false;
  }
  noFileOpen_ = false;
  if (start == FileStart::Declined) {
    // The file stays open without pictures and is finished as the run ends.
    result = ReadResult::Cancelled;
    return true;
  }
  firstFile_ = false;
  return true;
}

bool ConversionWalk::writeAndReadOn(ReadResult& result, bool decoded) {
  if (!firstFile_ && !steps_.writePicture(decoded)) {
    return false;
  }
  if (result != ReadResult::Cancelled) {
    result = steps_.read();
  }
  if (!steps_.pictureDone()) {
    return false;
  }
  if (result == ReadResult::NewSection) {
    sectionPending_ = true;
  }
  if (steps_.cancelSeen()) {
    result = ReadResult::Cancelled;
  }
  return true;
}

}  // namespace ostrel
