// The contact sheet: choice of pictures, reduction and layout.
#include "preview/contact_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "preview/sheet_text.h"

namespace ostrel {
namespace {

// Pictures are counted in stamp fractions. A picture count divided by this constant gives whole
// seconds, and the remainder gives the part of a second.
constexpr uint64_t kPicturesPerSecond = kStampFractionsPerSecond;
constexpr uint32_t kHeaderScale = 2;
constexpr uint32_t kBandPadding = 3;
constexpr uint32_t kCaptionGap = 2;  // between a picture and its caption
constexpr uint32_t kBadFrame = 2;    // width of the frame around a bad picture
constexpr Rgb kBackground{40, 40, 40};
constexpr Rgb kText{235, 235, 235};
constexpr Rgb kBand{30, 60, 110};
constexpr Rgb kBadColour{230, 40, 40};

// Any mode other than the grey and colour constants gets the third text, so an unknown mode still
// has a label in bands and header.
const char* colourText(uint8_t mode) {
  return mode == kColourModeGrey ? "black-and-white"
                                 : (mode == kColourModeColour ? "colour" : "grey (other mode)");
}

std::string sizeText(const OutputSettings& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.pictureHeight());
}

// Keeps what follows the last forward or back slash, so both separator styles work. A path with
// neither comes back whole, and a path ending in a slash gives an empty name.
std::string fileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What one section of the sheet needs for its layout.
struct SectionLayout {
  // Each section is reduced by its own whole-number factor, worked out from its own picture width,
  // so sections of different sizes can share one sheet.
  uint32_t factor = 1;
  uint32_t cellWidth = 0;
  uint32_t cellHeight = 0;
  std::vector<size_t> cells;  // indices into the sheet's cells
};

// Shared by placeCells, drawSheet and drawBands. One slot width and one caption scale serve every
// section, so the columns line up even when the sections differ in size.
struct Layout {
  uint32_t slotWidth = 0;
  uint32_t captionScale = 1;
  std::vector<std::string> header;
  std::vector<std::string> bands;  // one per section
  uint32_t width = 0;
  uint32_t height = 0;
};

// The section number is shown counting from 1. The time range and duration appear only when the
// section has pictures, taken from its first and last stamps.
std::string bandText(const SectionPictures& section, size_t number) {
  const std::vector<IndexedPicture>& p = section.pictures;
  std::string text = "Section " + std::to_string(number + 1) + "  " + sizeText(section.settings) +
                     " " + colourText(section.settings.colourMode);
  if (!p.empty()) {
    text += "  " + p.front().stamp.text() + " to " + p.back().stamp.text() + "  " +
            durationText(p.size());
  }
  return text;
}

// Returns two lines: the source's file name, then a summary of section count, formats, total
// duration, source length and step.
std::vector<std::string> headerLines(const RecordingPictures& pictures,
                                     const std::string& sourceName, uint64_t step) {
  uint64_t total = 0;
  std::vector<std::string> sizes;
  for (const SectionPictures& s : pictures.sections()) {
    total += s.pictures.size();
    const std::string size = sizeText(s.settings) + " " + colourText(s.settings.colourMode);
    // Each distinct size-and-colour text is listed once, in the order first met. A recording whose
    // sections all share one format therefore names it only once.
    if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) {
      sizes.push_back(size);
    }
  }
  const size_t count = pictures.sections().size();
  std::string second = std::to_string(count) + (count == 1 ? " section, " : " sections, ");
  for (const std::string& size : sizes) {
    second += size + ", ";
  }
  second += durationText(total) + ", " + std::to_string(pictures.summary().sourceLength) +
            " bytes, a picture every " + durationText(step);
  if (pictures.summary().status == SummaryStatus::ReadError) {
    second += " (read error: the recording ends early)";
  }
  return {fileNameOf(sourceName), second};
}

}  // namespace

// Accepts either a time that parseRecordingTime reads, which must not be zero, or a decimal number
// with an optional s, m or h suffix. Example: "1.5m" gives unit 60 and number "1.5", so the step
// is 90 times kPicturesPerSecond, rounded to the nearest whole picture.
std::optional<uint64_t> parseSheetStep(const std::string& text) {
  if (const std::optional<uint64_t> ticks = parseRecordingTime(text)) {
    // A recording time of zero is refused at once; the suffix form is not tried for that text.
    return *ticks != 0 ? ticks : std::nullopt;
  }
  double unit = 1;  // seconds
  std::string number = text;
  if (!number.empty() && (number.back() == 's' || number.back() == 'm' || number.back() == 'h')) {
    unit = number.back() == 's' ? 1 : (number.back() == 'm' ? 60 : 3600);
    number.pop_back();
  }
  // Refuses empty text, any character other than digits and dots, more than one dot, and a lone
  // dot. So "", "m", "1..2" and "." all fail before strtod sees them.
  if (number.empty() || number.find_first_not_of("0123456789.") != std::string::npos ||
      number.find('.') != number.rfind('.') || number == ".") {
    return std::nullopt;
  }
  const double pictures = std::strtod(number.c_str(), nullptr) * unit * kPicturesPerSecond;
  // The negated comparison also refuses NaN. Anything under half a picture would round to zero,
  // and the upper bound keeps the cast to uint64_t in range.
  if (!(pictures >= 0.5) || pictures > 1e12) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(pictures + 0.5);
}

// Uses ceiling division, so stepping through the total count gives at most kDefaultSheetPictures
// instants. Once the step reaches a second's worth of pictures, it is rounded up to a whole number
// of seconds; for example, 1.5 seconds' worth becomes 2. The result is never below 1, even for a
// total of 0.
uint64_t defaultSheetStep(uint64_t totalPictures) {
  uint64_t step = (totalPictures + kDefaultSheetPictures - 1) / kDefaultSheetPictures;
  if (step >= kPicturesPerSecond) {
    step = (step + kPicturesPerSecond - 1) / kPicturesPerSecond * kPicturesPerSecond;
  }
  return std::max<uint64_t>(step, 1);
}

// Below 60 seconds the form is "S.ff s"; from 60 on it is "H:MM:SS.ff", with the hours not limited
// to two digits. The two-digit fraction field is the leftover picture count times 4.
std::string durationText(uint64_t pictures) {
  const uint64_t seconds = pictures / kPicturesPerSecond;
  const auto hundredths = static_cast<unsigned>(pictures % kPicturesPerSecond * 4);
  char text[48];
  if (seconds >= 60) {
    std::snprintf(
        text, sizeof text, "%llu:%02u:%02u.%02u", static_cast<unsigned long long>(seconds / 3600),
        static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60), hundredths);
  } else {
    std::snprintf(text, sizeof text, "%u.%02u s", static_cast<unsigned>(seconds), hundredths);
  }
  return text;
}

// In each section the instants are 0, step, 2·step and so on; each instant picks the latest intra
// frame at or before it. scanned only moves forward, so each picture is tested once per section.
// Example: with step 10 and intra frames at 0 and 25, instant 0 picks 0, instants 10 and 20 find 0
// again and are skipped, and instant 30 picks 25.
std::vector<PictureAddress> chooseSheetPictures(const RecordingPictures& pictures, uint64_t step) {
  std::vector<PictureAddress> chosen;
  step = std::max<uint64_t>(step, 1);
  for (size_t s = 0; s < pictures.sections().size(); ++s) {
    const std::vector<IndexedPicture>& list = pictures.sections()[s].pictures;
    std::optional<size_t> latestIntra;
    std::optional<uint32_t> lastDecode;
    size_t scanned = 0;
    for (uint64_t instant = 0; instant < list.size(); instant += step) {
      for (; scanned <= instant; ++scanned) {
        if (pictures.showsIntraFrame({s, scanned})) {
          latestIntra = scanned;
        }
      }
      // Skips an instant when no intra frame has been seen yet in this section, or when the latest
      // one has the decode value last chosen. This keeps one frame from appearing once per
      // instant.
      if (!latestIntra || list[*latestIntra].decode == lastDecode) {
        continue;
      }
      lastDecode = list[*latestIntra].decode;
      chosen.push_back({s, *latestIntra});
    }
  }
  return chosen;
}

// Returns the smallest factor at which `columns` cells of pictureWidth/factor, plus two margins
// and columns−1 gaps, fit within width. The sums use 64 bits. If no factor below pictureWidth
// fits, the result is pictureWidth, which makes cells one pixel wide, or 1 when pictureWidth is 0.
// Zero columns count as one.
uint32_t reductionFactor(uint32_t pictureWidth, uint32_t columns, uint32_t width) {
  columns = std::max<uint32_t>(columns, 1);
  const uint64_t fixed = 2ull * kSheetMargin + uint64_t{columns - 1} * kSheetGap;
  for (uint32_t factor = 1; factor < pictureWidth; ++factor) {
    if (fixed + uint64_t{columns} * (pictureWidth / factor) <= width) {
      return factor;
    }
  }
  return std::max<uint32_t>(pictureWidth, 1);
}

// Averages each factor×factor block, with rounding. Rows and columns at the edge that do not fill
// a whole block are dropped. Example with factor 2: values 10, 11, 12 and 13 sum to 46, and (46 +
// 2) / 4 gives 12.
RgbPicture reducePicture(const Bitmap24& picture, uint32_t factor) {
  factor = std::max<uint32_t>(factor, 1);
  const auto width = static_cast<uint32_t>(picture.width) / factor;
  const auto height = static_cast<uint32_t>(picture.rows()) / factor;
  RgbPicture out(width, height);
  const uint32_t area = factor * factor;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t sum[3] = {0, 0, 0};  // blue, green, red
      for (uint32_t dy = 0; dy < factor; ++dy) {
        // Source pixels take three bytes each. The block for output column x starts x·factor
        // pixels into the source row returned by displayRow.
        const uint8_t* row = picture.displayRow(size_t{y} * factor + dy) + size_t{x} * factor * 3;
        for (uint32_t dx = 0; dx < factor * 3; ++dx) {
          sum[dx % 3] += row[dx];
        }
      }
      uint8_t* pixel = out.at(x, y);
      for (int c = 0; c < 3; ++c) {
        // The sums are held in blue-green-red order; sum[2 - c] writes them out as red, green,
        // blue.
        pixel[c] = static_cast<uint8_t>((sum[2 - c] + area / 2) / area);
      }
    }
  }
  return out;
}

namespace {

// Upper limit on chosen pictures, checked before any of them is decoded.
constexpr size_t kMostCells = 10000;

// Decodes and reduces the chosen pictures; the cells get their size, time and mark.
bool decodeCells(RecordingPictures& pictures, const std::vector<PictureAddress>& chosen,
                 const SheetOptions& options, std::vector<SectionLayout>& sections,
                 std::vector<SheetCell>& cells, std::vector<RgbPicture>& reduced,
                 std::string& error) {
  // Factors are fixed per section before decoding, so every cell of a section has the same size.
  sections.assign(pictures.sections().size(), SectionLayout{});
  for (size_t s = 0; s < sections.size(); ++s) {
    const OutputSettings& settings = pictures.sections()[s].settings;
    SectionLayout& layout = sections[s];
    layout.factor = reductionFactor(settings.width, options.columns, options.width);
    layout.cellWidth = settings.width / layout.factor;
    layout.cellHeight = settings.pictureHeight() / layout.factor;
  }
  for (const PictureAddress& at : chosen) {
    // A null result ends the whole sheet with an error naming section and picture counted from 1.
    // The cells and reduced pictures pushed so far are kept.
    const Bitmap24* picture = pictures.picture(at, false);
    if (picture == nullptr) {
      error = "the recording does not read back as it did a moment ago (section " +
              std::to_string(at.section + 1) + ", picture " + std::to_string(at.index + 1) + ")";
      return false;
    }
    const IndexedPicture& indexed = pictures.sections()[at.section].pictures[at.index];
    SheetCell cell;
    cell.picture = at;
    cell.time = indexed.stamp.text();
    cell.bad = indexed.bad;
    // reduced and cells grow together, so reduced[i] is the picture of cells[i]. drawSheet relies
    // on this pairing.
    reduced.push_back(reducePicture(*picture, sections[at.section].factor));
    cell.width = reduced.back().width;
    cell.height = reduced.back().height;
    sections[at.section].cells.push_back(cells.size());
    cells.push_back(cell);
  }
  return true;
}

// Places header, bands and cells; sets the sheet's size.
void placeCells(const RecordingPictures& pictures, const std::string& sourceName,
                const SheetOptions& options, uint64_t step, std::vector<SectionLayout>& sections,
                std::vector<SheetCell>& cells, Layout& layout) {
  // A slot must hold the longest caption a cell can draw: a time followed by " bad".
  const std::string widestCaption = "00:00:00.00 bad";
  // Captions use the header scale unless some section with cells is narrower than a time drawn at
  // that scale. In that case every caption drops to scale 1.
  layout.captionScale = kHeaderScale;
  for (const SectionLayout& s : sections) {
    if (!s.cells.empty() && s.cellWidth < textWidth("00:00:00.00", kHeaderScale)) {
      layout.captionScale = 1;
    }
  }
  layout.slotWidth = textWidth(widestCaption, layout.captionScale);
  for (const SectionLayout& s : sections) {
    layout.slotWidth = std::max(layout.slotWidth, s.cellWidth);
  }
  const uint32_t columns = std::max<uint32_t>(options.columns, 1);
  // The width starts as the columns of slots, then grows for any header line or band text that
  // would not fit.
  layout.width = 2 * kSheetMargin + columns * layout.slotWidth + (columns - 1) * kSheetGap;
  layout.header = headerLines(pictures, sourceName, step);
  // y advances through the header lines, then, for each section, a gap, the padded band, another
  // gap and its rows. drawBands repeats these steps to find the band positions.
  uint32_t y = kSheetMargin;
  for (const std::string& line : layout.header) {
    layout.width = std::max(layout.width, 2 * kSheetMargin + textWidth(line, kHeaderScale));
    y += kTextLineHeight * kHeaderScale;
  }
  const uint32_t captionHeight = kTextLineHeight * layout.captionScale;
  for (size_t s = 0; s < sections.size(); ++s) {
    layout.bands.push_back(bandText(pictures.sections()[s], s));
    layout.width = std::max(layout.width, 2 * kSheetMargin + 2 * kBandPadding +
                                              textWidth(layout.bands.back(), kHeaderScale));
    y += kSheetGap + kTextLineHeight * kHeaderScale + 2 * kBandPadding + kSheetGap;
    const std::vector<size_t>& list = sections[s].cells;
    for (size_t k = 0; k < list.size(); ++k) {
      SheetCell& cell = cells[list[k]];
      cell.x = kSheetMargin + static_cast<uint32_t>(k % columns) * (layout.slotWidth + kSheetGap);
      cell.y = y;
      // A row ends after its last column or after the section's last cell, so a short final row
      // still takes full height. Example with 4 columns and 6 cells: y advances after k = 3 and
      // after k = 5.
      if (k % columns == columns - 1 || k + 1 == list.size()) {
        y += sections[s].cellHeight + kCaptionGap + captionHeight + kSheetGap;
      }
    }
  }
  layout.height = y + kSheetMargin;
}

// Replaces out with a fresh picture and draws the background, header and cells; the bands are
// added by drawBands afterwards.
void drawSheet(const Layout& layout, const std::vector<SheetCell>& cells,
               const std::vector<RgbPicture>& reduced, RgbPicture& out) {
  out = RgbPicture(layout.width, layout.height);
  fillRectangle(out, 0, 0, out.width, out.height, kBackground);
  int64_t y = kSheetMargin;
  for (const std::string& line : layout.header) {
    drawText(out, kSheetMargin, y, line, kText, kHeaderScale);
    y += kTextLineHeight * kHeaderScale;
  }
  for (size_t i = 0; i < cells.size(); ++i) {
    const SheetCell& cell = cells[i];
    const RgbPicture& picture = reduced[i];
    // The frame is filled before the picture is copied on top, so only a border kBadFrame wide
    // stays visible in the bad colour.
    if (cell.bad) {
      fillRectangle(out, int64_t{cell.x} - kBadFrame, int64_t{cell.y} - kBadFrame,
                    cell.width + 2 * kBadFrame, cell.height + 2 * kBadFrame, kBadColour);
    }
    for (uint32_t row = 0; row < picture.height; ++row) {
      // Copies each row whole, at three bytes per pixel, to the position set by placeCells.
      std::copy_n(picture.at(0, row), size_t{picture.width} * 3, out.at(cell.x, cell.y + row));
    }
    drawText(out, cell.x, int64_t{cell.y} + cell.height + kCaptionGap,
             cell.bad ? cell.time + " bad" : cell.time, cell.bad ? kBadColour : kText,
             layout.captionScale);
  }
}

// The bands go above the first row of their section.
void drawBands(const Layout& layout, const std::vector<SectionLayout>& sections,
               const std::vector<SheetCell>& cells, RgbPicture& out) {
  // Recomputes the vertical steps of placeCells instead of storing them, so any change to spacing
  // there must be matched here.
  int64_t y =
      kSheetMargin + static_cast<int64_t>(layout.header.size()) * kTextLineHeight * kHeaderScale;
  const uint32_t bandHeight = kTextLineHeight * kHeaderScale + 2 * kBandPadding;
  for (size_t s = 0; s < sections.size(); ++s) {
    y += kSheetGap;
    fillRectangle(out, kSheetMargin, y, out.width - 2 * kSheetMargin, bandHeight, kBand);
    drawText(out, kSheetMargin + kBandPadding, y + kBandPadding + 1, layout.bands[s], kText,
             kHeaderScale);
    y += bandHeight + kSheetGap;
    // For a section with cells, y moves below its last row, measured from the last cell's y. An
    // empty section leaves y just under its band, as in placeCells.
    if (!sections[s].cells.empty()) {
      const SheetCell& last = cells[sections[s].cells.back()];
      y = int64_t{last.y} + sections[s].cellHeight + kCaptionGap +
          kTextLineHeight * layout.captionScale + kSheetGap;
    }
  }
}

// Builds the key-value texts for the sheet. "Recording time" appears only when both the first and
// last sections have pictures. "Pictures" has one line per cell, with numbers counted from 1,
// position, size and good or bad.
std::vector<PngText> sheetTexts(const RecordingPictures& pictures, const std::string& sourceName,
                                uint64_t step, const std::vector<SheetCell>& cells) {
  std::vector<PngText> texts;
  texts.push_back({"Source", sourceName});
  const std::vector<SectionPictures>& sections = pictures.sections();
  if (!sections.empty() && !sections.front().pictures.empty() &&
      !sections.back().pictures.empty()) {
    texts.push_back({"Recording time", sections.front().pictures.front().stamp.text() + " to " +
                                           sections.back().pictures.back().stamp.text()});
  }
  texts.push_back({"Picture step", durationText(step) + " (" + std::to_string(step) +
                                       (step == 1 ? " picture)" : " pictures)")});
  std::string lines;
  for (const SheetCell& c : cells) {
    lines += "section " + std::to_string(c.picture.section + 1) + " picture " +
             std::to_string(c.picture.index + 1) + " time " + c.time + " at " +
             std::to_string(c.x) + "," + std::to_string(c.y) + " size " + std::to_string(c.width) +
             "x" + std::to_string(c.height) + (c.bad ? " bad\n" : " good\n");
  }
  texts.push_back({"Pictures", lines});
  return texts;
}

}  // namespace

// The steps run in order: count, step, choose, limit check, decode, place, draw, bands, texts. Any
// failure returns false with the error set.
bool makeContactSheet(RecordingPictures& pictures, const std::string& sourceName,
                      const SheetOptions& options, ContactSheet& sheet, std::string& error) {
  uint64_t total = 0;
  for (const SectionPictures& s : pictures.sections()) {
    total += s.pictures.size();
  }
  if (total == 0) {
    error = "the recording holds no pictures";
    return false;
  }
  // A step of 0 in the options means the default step for this total.
  const uint64_t step = options.step != 0 ? options.step : defaultSheetStep(total);
  const std::vector<PictureAddress> chosen = chooseSheetPictures(pictures, step);
  if (chosen.size() > kMostCells) {
    error = "that would be " + std::to_string(chosen.size()) +
            " pictures; choose a longer --every (at most " + std::to_string(kMostCells) + ")";
    return false;
  }
  std::vector<SectionLayout> sections;
  std::vector<RgbPicture> reduced;
  // On a later failure, sheet keeps the cells decoded so far, together with its earlier picture
  // and texts.
  sheet.cells.clear();
  if (!decodeCells(pictures, chosen, options, sections, sheet.cells, reduced, error)) {
    return false;
  }
  Layout layout;
  placeCells(pictures, sourceName, options, step, sections, sheet.cells, layout);
  drawSheet(layout, sheet.cells, reduced, sheet.picture);
  // Must follow drawSheet, since drawSheet replaces the whole picture and would cover the bands.
  drawBands(layout, sections, sheet.cells, sheet.picture);
  sheet.texts = sheetTexts(pictures, sourceName, step, sheet.cells);
  return true;
}

}  // namespace ostrel
