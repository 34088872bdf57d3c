// The contact sheet: pictures of a whole recording at regular instants on one PNG picture,
// each reduced by a whole factor and captioned with its recording time, a band where each
// output file's section begins, and a header line about the recording.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/bitmap24.h"
#include "media/png_file.h"
#include "pipeline/recording_pictures.h"

namespace ostrel {

inline constexpr uint32_t kDefaultSheetPictures = 48;
inline constexpr uint32_t kDefaultSheetColumns = 6;
inline constexpr uint32_t kDefaultSheetWidth = 1200;
inline constexpr uint32_t kSheetMargin = 8;  // around everything
inline constexpr uint32_t kSheetGap = 6;     // between pictures; a bad picture's frame lies in it

struct SheetOptions {
  uint64_t step = 0;  // pictures (1/25 s) from one instant to the next; 0: see defaultSheetStep
  uint32_t columns = kDefaultSheetColumns;
  uint32_t width = kDefaultSheetWidth;  // the sheet is at most this wide, unless its text is wider
};

// A step given as "HH:MM:SS[.ff]", or a number of seconds, minutes or hours ("10", "2.5s",
// "3m", "1h"), in whole pictures (1/25 s, rounded); none when it is not such a text or is
// shorter than half a picture.
std::optional<uint64_t> parseSheetStep(const std::string& text);

// The step when none is asked: the recording's pictures over about 48 instants, in whole
// seconds from one second on; at least one picture.
uint64_t defaultSheetStep(uint64_t totalPictures);

// The pictures the sheet shows, in order. Each output file is taken at the instants 0, step,
// 2 step, ... of its own pictures; at each instant the sheet shows the latest picture at or
// before it whose content is an intra frame's own decode (so no difference frame is ever
// decoded), and an instant that finds the same decoded frame as the instant before adds
// nothing.
std::vector<PictureAddress> chooseSheetPictures(const RecordingPictures& pictures, uint64_t step);

// The smallest whole factor by which `columns` pictures `pictureWidth` wide, with the
// margins and gaps, fit into `width` (at most `pictureWidth`).
uint32_t reductionFactor(uint32_t pictureWidth, uint32_t columns, uint32_t width);
// Reduces a picture by `factor`: each pixel is the mean (rounded half up) of a factor x
// factor block of the displayed picture; a last partial row or column of blocks is left
// out.
RgbPicture reducePicture(const Bitmap24& picture, uint32_t factor);

// "HH:MM:SS.ff"-style text of a duration given in pictures ("1:02:03.04", "12.50 s").
std::string durationText(uint64_t pictures);

struct SheetCell {
  PictureAddress picture;
  std::string time;  // the picture's own recording time
  bool bad = false;
  uint32_t x = 0;  // the reduced picture's place on the sheet
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct ContactSheet {
  RgbPicture picture;
  std::vector<SheetCell> cells;
  std::vector<PngText> texts;  // source, time span, step and one line per picture
};

// Decodes the chosen pictures and lays the sheet out. False with the reason when a picture
// cannot be decoded.
bool makeContactSheet(RecordingPictures& pictures, const std::string& sourceName,
                      const SheetOptions& options, ContactSheet& sheet, std::string& error);

}  // namespace ostrel
