// A summary of one recording without decoding any picture: its blocks by kind with their
// failed checks, and per section the picture format, the pictures the conversion would
// write and the faults met on the way. One pass through the recording reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/recording_format.h"
#include "pipeline/recording_source.h"
#include "pipeline/stamp_time.h"
#include "pipeline/trace.h"

namespace ostrel {

struct BlockTally {
  uint64_t video = 0;
  uint64_t videoBadCheck = 0;  // video blocks whose check byte is wrong (used all the same)
  uint64_t audio = 0;          // zero blocks included
  uint64_t zero = 0;           // unwritten blocks, played as silence
  uint64_t sectionMarks = 0;
  uint64_t sectionMarksBadCheck = 0;  // marks whose CRC-8 fails: assembled as video
  uint64_t unknown = 0;
  uint64_t trailingBytes = 0;  // a last part shorter than a block, never read
};

// One output file of the conversion: the section of the recording it holds.
struct SectionSummary {
  std::string fileSuffix;  // what the conversion appends to the result's name ("_C_64x56_N1.avi")
  uint32_t width = 0;      // from the picture header
  uint32_t height = 0;     // coded height field; colour pictures have 8 rows less
  uint32_t pictureHeight = 0;  // rows of the pictures written
  uint8_t colourMode = 0;
  uint32_t audioRate = 0;    // samples per second of the file's sound, as the recording sets it
  uint64_t frames = 0;       // pictures decoded and written
  uint64_t intraFrames = 0;  // of those, intra frames
  uint64_t repeats = 0;      // pictures written again (counter gaps, bad frames)
  uint64_t counterGaps = 0;  // runs of repeats not begun by a bad frame
  uint64_t badFrames = 0;    // pictures whose check value failed
  uint64_t audioBytes = 0;   // samples collected for the section's WAV file
  StampTime firstStamp;
  StampTime lastStamp;
  double durationSeconds() const;  // (frames + repeats) at 25 pictures per second
  uint64_t pictures() const { return frames + repeats; }  // pictures in the output file
};

enum class SummaryStatus { Complete, SourceNotOpened, ReadError };

struct RecordingSummary {
  SummaryStatus status = SummaryStatus::Complete;
  uint64_t sourceLength = 0;
  BlockTally blocks;
  std::vector<SectionSummary> sections;  // one per output file the conversion writes
  std::string openError;                 // why the source could not be opened
};

class RecordingReader;

// Told of each step of a summary walk as it happens, for callers that need the pictures one
// by one (the picture index of `ostrel sheet` and `ostrel still`).
class SummaryObserver {
 public:
  virtual ~SummaryObserver() = default;
  // Before every readPicture call of the walk; `sectionPending` is what the reader will be
  // told while it reads.
  virtual void beforeRead(const RecordingReader& /*reader*/, bool /*sectionPending*/) {}
  // The conversion decodes the frame just cut out; with `beginsOutputFile` it names a new
  // output file from the picture header first.
  virtual void pictureProduced(const RecordingReader& /*reader*/, bool /*beginsOutputFile*/) {}
  // One picture written to the current output file: the last decoded one (`produced`) or a
  // repeat; `badRepeat` when it stands for a frame that failed its check or broke the
  // sequence. `stamp` is the recording time at that picture.
  virtual void pictureWritten(bool /*produced*/, bool /*badRepeat*/, const StampTime& /*stamp*/) {}
};

// Walks the recording at `path` as the conversion does (section marks, counter gaps, bad
// frames and all: the reader's own decisions and the worker's reactions to them) and
// summarises it. Only regular files and block devices are read.
RecordingSummary summariseRecording(const std::string& path, const StopImages& stopImages,
                                    TraceSink& trace);
// The same over an opened source (never null).
RecordingSummary summariseRecording(std::unique_ptr<RecordingSource> source,
                                    const StopImages& stopImages, TraceSink& trace);

// The same, telling `observer` of every step.
RecordingSummary summariseRecording(std::unique_ptr<RecordingSource> source,
                                    const StopImages& stopImages, TraceSink& trace,
                                    SummaryObserver& observer);

}  // namespace ostrel
