// The worker's walk through a recording: the one place that decides, for each answer of the
// recording reader, whether a picture is made, an output file begins or ends, a picture is
// written, or the walk stops. The conversion job acts on these steps (decoding, writing,
// messages); the recording summary counts them, so both meet a recording the same way.
#pragma once

#include "pipeline/recording_reader.h"

namespace ostrel {

// How the first output file of a run begins.
enum class FileStart {
  Begun,     // the file is open and takes pictures
  Declined,  // the file was opened, but the user declined its compression: the run is cancelled
  RunEnded,  // the step ended the run itself (an output failure)
};

// What a walk does at each of its steps. Every step that may end the run on its own (an
// output that cannot be made or written) returns false, and the walk then stops at once.
class WalkSteps {
 public:
  virtual ~WalkSteps() = default;

  // The reader's next answer.
  virtual ReadResult read() = 0;
  // After each answer that carries a picture, and after each read while a section change
  // waits for its first picture: the progress is shown and the user's cancel sampled.
  virtual void updateProgress() {}
  // Whether the last progress update found a cancel requested.
  virtual bool cancelSeen() const { return false; }
  // Makes the picture of the frame just cut out; `beginsOutputFile` when it is the first
  // picture of an output file (the file is named from its header).
  virtual void makePicture(bool beginsOutputFile) = 0;
  // Begins the run's first output file with the picture just made.
  virtual FileStart beginFirstFile() = 0;
  // A section's first picture was found: called before it is made (the sound of the next
  // file starts here).
  virtual void prepareNextFile() {}
  // Begins the output file of a new section with the picture just made.
  virtual bool beginNextFile() = 0;
  // Writes the current picture into the open file: `decoded` when it was made for this
  // answer, false when the last picture is written again.
  virtual bool writePicture(bool decoded) = 0;
  // After the read that follows a written picture.
  virtual bool pictureDone() { return true; }
  // The pictures written so far have reached the open output file (they may be written
  // while the walk goes on); false when one of them failed and the run ended on it.
  virtual bool picturesStored() { return true; }
  // The walk has ended with `result` (EndOfRecording, ReadError or Cancelled); the last
  // output file, if any, is still open.
  virtual void walkEnding(ReadResult /*result*/) {}
  // Ends the output file: its sound, the reader's per-file counters, and when `closeFile`
  // the file itself.
  virtual bool finishFile(bool closeFile) = 0;
};

// How a walk ended.
struct WalkEnd {
  // EndOfRecording, ReadError or Cancelled; meaningless when stoppedByStep.
  ReadResult result = ReadResult::EndOfRecording;
  // No output file was begun, or the first one was declined.
  bool noFileBegun = true;
  // A step ended the run itself; nothing after it was done.
  bool stoppedByStep = false;
};

class ConversionWalk {
 public:
  explicit ConversionWalk(WalkSteps& steps) : steps_(steps) {}
  ConversionWalk(const ConversionWalk&) = delete;
  ConversionWalk& operator=(const ConversionWalk&) = delete;

  // Walks the whole recording, finishing the last output file at the end.
  WalkEnd run();

  // A section mark was met: the open file is finished and the walk waits for the first
  // picture of the next one (the reader passes over difference frames and sound meanwhile).
  bool sectionPending() const { return sectionPending_; }

 private:
  // One answer that carries a picture, up to the next answer. False when a step ended the
  // run.
  bool takePicture(ReadResult& result);
  // Finishes the open file after a section mark and reads on to the next section's first
  // picture, where the next file begins (`decoded` then becomes true).
  bool nextSection(ReadResult& result, bool& decoded);
  bool firstFile(ReadResult& result);
  // Writes the picture and reads the next answer.
  bool writeAndReadOn(ReadResult& result, bool decoded);
  WalkEnd stopped() const;

  WalkSteps& steps_;
  bool firstFile_ = true;   // the first output file has not been begun yet
  bool noFileOpen_ = true;  // no output file takes pictures
  bool sectionPending_ = false;
};

}  // namespace ostrel
