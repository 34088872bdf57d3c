// The pictures of a recording as the conversion writes them, without converting: one walk
// of the recording lists every picture of every output file with its recording time, and
// any of them is then decoded on request by reading on from the intra frame it was built
// from, through the difference frames between that frame and the picture, and no others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/bitmap24.h"
#include "media/dib_image.h"
#include "pipeline/decoder_binding.h"
#include "pipeline/frame_output.h"
#include "pipeline/recording_reader.h"
#include "pipeline/recording_summary.h"
#include "pipeline/stamp_time.h"
#include "pipeline/trace.h"

namespace ostrel {

// One picture of an output file.
struct IndexedPicture {
  StampTime stamp;      // the recording time at this picture
  bool repeat = false;  // the decoded picture before it, written again
  // Stands for a bad frame: a repeat for a frame that failed its check or broke the
  // sequence, or a section's first frame decoded although it failed its check.
  bool bad = false;
  uint32_t decode = 0;  // which decoded frame it shows (RecordingPictures::decodes)
};

// One frame the conversion decodes, and where the walk met it.
struct IndexedDecode {
  bool intra = false;
  bool beginsOutputFile = false;
  bool bad = false;         // a section's first frame that failed its check
  uint32_t root = 0;        // the intra frame it builds on (RecordingPictures::intraStarts)
  uint32_t frameSize = 0;   // as the reader cut it out
  uint64_t blockAfter = 0;  // the reader's block number once it was cut out
  uint64_t digest = 0;      // of an intra frame\'s bytes as decoded
  StampTime stamp;          // the recording time when it was decoded (drawn by --mark)
};

// Where the reader stood before the read that cut out an intra frame the conversion decodes.
struct IntraStart {
  RecordingReader::Position position;
  bool sectionPending = false;
  uint32_t decode = 0;
};

struct SectionPictures {
  OutputSettings settings;  // of the output file: number, colour mode, size
  std::vector<IndexedPicture> pictures;
};

// "HH:MM:SS" or "HH:MM:SS.ff" (ff in 1/25 second, 00..24) as 1/25-second ticks since 0:00;
// none when the text is not such a time.
std::optional<uint64_t> parseRecordingTime(const std::string& text);
// A stamp's time of day as 1/25-second ticks since 0:00.
uint64_t stampTicks(const StampTime& stamp);

struct PictureAddress {
  size_t section = 0;  // 0-based
  size_t index = 0;    // picture of that section's output file, 0-based
};

// The picture on screen at `ticks` in the sections listed (all when `onlySection` is none):
// the first picture whose time is exactly that, else the last picture before the first one
// that is later; none when no section's pictures span the time.
std::optional<PictureAddress> findPictureAt(const std::vector<SectionPictures>& sections,
                                            uint64_t ticks, std::optional<size_t> onlySection);

class RecordingPictures {
 public:
  RecordingPictures(const StopImages& stopImages, TraceSink& trace);
  ~RecordingPictures();
  RecordingPictures(const RecordingPictures&) = delete;
  RecordingPictures& operator=(const RecordingPictures&) = delete;

  // Walks the recording at `path` once (as `ostrel info` does) and lists its pictures.
  // False when it cannot be opened (the reason in `error`); a read error ends the list
  // where the conversion would end (summary().status says so).
  bool index(const std::string& path, std::string& error);

  const RecordingSummary& summary() const { return summary_; }
  const std::vector<SectionPictures>& sections() const { return sections_; }
  const std::vector<IndexedDecode>& decodes() const { return decodes_; }
  const std::vector<IntraStart>& intraStarts() const { return intraStarts_; }
  // Whether the picture shows an intra frame's own decode (no difference frame needed).
  bool showsIntraFrame(const PictureAddress& at) const;

  // The decoder's entry points (bound by the caller for as long as pictures are asked for)
  // and the mask whose glyphs draw the recording time; false when the mask is unusable.
  void useDecoder(const DecoderEntryPoints& decoder) { decoder_ = decoder; }
  bool setMask(const DibImage& mask) { return output_.setMask(mask); }

  // Decodes the picture at `at` exactly as the conversion writes it (with the recording
  // time drawn when `addMark`). Null when the recording does not read back as it did during
  // the walk (it changed, or cannot be read). The picture stays valid until the next call.
  const Bitmap24* picture(const PictureAddress& at, bool addMark);
  // Frames decoded by picture() so far (for tests and measurements).
  uint64_t framesDecoded() const { return framesDecoded_; }

 private:
  class Replay;
  friend class IndexObserver;

  bool readOnTo(uint32_t decode, bool addMark);

  StopImages stopImages_;
  TraceSink& trace_;
  std::string path_;
  RecordingSummary summary_;
  std::vector<SectionPictures> sections_;
  std::vector<IndexedDecode> decodes_;
  std::vector<IntraStart> intraStarts_;
  std::vector<uint32_t> sectionOfDecode_;

  DecoderEntryPoints decoder_;
  FrameOutput output_;
  std::unique_ptr<Replay> replay_;
  std::optional<uint32_t> lastDecoded_;  // by replay_, which stands just after it
  uint64_t framesDecoded_ = 0;
};

}  // namespace ostrel
