// Frame output: output file names, the time stamp and its overlay, and producePicture.
#include "pipeline/frame_output.h"

#include <algorithm>
#include <cstring>

#include "pipeline/recording_reader.h"

namespace ostrel {

namespace {

// Turns one recording frame into a 24-bit picture and names the output files the pictures go into.
// When a request begins a new output file, producePicture renames the result path through
// nameNextOutputFile, which swaps the previous suffix for one built from the new header, and
// passes the audio rate to the host. It then sizes the buffers, decodes the frame, and widens the
// output to three bytes per pixel. If asked, it darkens a box and draws the time stamp with glyphs
// taken from the one-bit mask given to setMask. settings_ change only when a file begins, so every
// picture of a file is sized by that file's first header.
constexpr char kFirstExtension[] = ".avi";
// Glyph indices that follow the ten digit glyphs 0 to 9 in the mask.
constexpr uint8_t kGlyphColon = 10;
constexpr uint8_t kGlyphSemicolon = 11;
constexpr uint8_t kWhite = 255;

}  // namespace

// --- Settings and names ----------------------------------------------------------------------

void OutputSettings::takeFrom(const PictureHeader& header) {
  colourMode = header.colourMode();
  width = header.width();
  height = header.height();
}

uint32_t OutputSettings::codedHeight() const {
  // Colour pictures code kColourRowsDropped rows fewer than declared; a height below that gives
  // zero instead of wrapping round.
  if (colourMode == kColourModeColour) {
    return height >= kColourRowsDropped ? height - kColourRowsDropped : 0;
  }
  return height;
}

uint32_t OutputSettings::pictureHeight() const {
  const uint32_t coded = codedHeight();
  // When no row is coded, the picture keeps its declared height, so it is still produced at full
  // size.
  return coded != 0 ? coded : height;
}

std::string outputFileSuffix(const OutputSettings& settings, uint32_t number) {
  // Any mode other than grey counts as colour here; for example, a colour 640x480 file number 2
  // gets "_C_640x480_N2.avi".
  std::string suffix = settings.colourMode != kColourModeGrey ? "_C_" : "_BW_";
  suffix += std::to_string(settings.width);
  suffix += 'x';
  suffix += std::to_string(settings.height);
  suffix += "_N";
  suffix += std::to_string(number);
  suffix += kFirstExtension;
  return suffix;
}

void nameNextOutputFile(std::string& resultPath, OutputSettings& settings,
                        const PictureHeader& header) {
  // The count is raised first, so the first file is N1.
  const uint32_t number = ++settings.fileNumber;
  if (number > 1) {
    // The path ends in the previous file's suffix, made from the current settings.
    const std::string previous = outputFileSuffix(settings, number - 1);
    if (resultPath.ends_with(previous)) {
      resultPath.erase(resultPath.size() - previous.size());
    }
  } else {
    // Cuts at the first ".avi" anywhere in the path, along with everything after it: "out.avi"
    // becomes "out", then "out_BW_320x240_N1.avi".
    const size_t extension = resultPath.find(kFirstExtension);
    if (extension != std::string::npos) {
      resultPath.erase(extension);
    }
  }
  // Must come after the old suffix is removed and before the new one is built, so the name
  // reflects the new header.
  settings.takeFrom(header);
  resultPath += outputFileSuffix(settings, number);
}

// --- Overlay -----------------------------------------------------------------------------

std::array<int8_t, 32> stampCharacters(const StampTime& stamp, size_t& count) {
  std::array<int8_t, 32> glyphs;
  // -1 marks an empty position; drawStamp leaves it blank.
  glyphs.fill(-1);
  size_t position = 0;
  // A value as decimal digits, with a leading "0" when it has one digit.
  const auto putValue = [&](uint8_t value) {
    // 7 gives glyphs 0,7 and 12 gives 1,2; a value of 100 or more gives three digits.
    if (value < 10) {
      glyphs[position++] = 0;
    }
    const std::string digits = std::to_string(value);
    for (const char d : digits) {
      glyphs[position++] = static_cast<int8_t>(d - '0');
    }
  };
  const auto putGroup = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t separator) {
    putValue(a);
    glyphs[position++] = static_cast<int8_t>(separator);
    putValue(b);
    glyphs[position++] = static_cast<int8_t>(separator);
    putValue(c);
  };
  putGroup(stamp.hours, stamp.minutes, stamp.seconds, kGlyphColon);
  // The second group always starts at kOverlayExtraStart; the positions between the groups stay -1
  // and show as a gap.
  position = kOverlayExtraStart;
  putGroup(stamp.extra[0], stamp.extra[1], stamp.extra[2], kGlyphSemicolon);
  count = position;
  return glyphs;
}

std::optional<StampGlyphs> StampGlyphs::fromMask(const DibImage& mask) {
  // Only a one-bit mask of exactly kMaskWidth by kMaskHeight is accepted.
  if (mask.empty() || mask.width() != static_cast<int32_t>(kMaskWidth) ||
      mask.height() != static_cast<int32_t>(kMaskHeight) || mask.bitsPerPixel() != 1) {
    return std::nullopt;
  }
  StampGlyphs glyphs;
  for (uint32_t k = 0; k < kMaskHeight; ++k) {
    const uint8_t* row = mask.topRow() + static_cast<ptrdiff_t>(k) * mask.pitch();
    // Only the first byte of each row is used, inverted so that the mask's 0 bits become set bits
    // to draw; glyph g's rows start at g * kGlyphRows.
    glyphs.rows[k] = static_cast<uint8_t>(~row[0]);
  }
  return glyphs;
}

void drawStamp(uint8_t* picture, uint32_t width, uint32_t rows, const StampTime& stamp,
               const StampGlyphs& glyphs) {
  // Signed, so a picture smaller than the offsets gives a negative start and pixelAt clips the box
  // rather than wrapping.
  const int64_t startRow = int64_t{rows} - kOverlayFromTop;
  const int64_t startColumn = int64_t{width} - kOverlayFromRight;
  const size_t stride = size_t{width} * Bitmap24::kBytesPerPixel;
  // Pixel (row, column) relative to the start, or nullptr outside the picture.
  const auto pixelAt = [&](int64_t row, int64_t column) -> uint8_t* {
    row += startRow;
    column += startColumn;
    if (row < 0 || row >= int64_t{rows} || column < 0 || column >= int64_t{width}) {
      return nullptr;
    }
    return picture + static_cast<size_t>(row) * stride +
           static_cast<size_t>(column) * Bitmap24::kBytesPerPixel;
  };

  for (uint32_t r = 0; r < kOverlayBoxRows; ++r) {
    for (uint32_t c = 0; c < kOverlayBoxPixels; ++c) {
      if (uint8_t* pixel = pixelAt(r, c)) {
        for (size_t b = 0; b < Bitmap24::kBytesPerPixel; ++b) {
          // Each byte is lowered by kOverlayDarken and stops at 0.
          pixel[b] =
              pixel[b] < kOverlayDarken ? 0 : static_cast<uint8_t>(pixel[b] - kOverlayDarken);
        }
      }
    }
  }

  size_t count = 0;
  const std::array<int8_t, 32> characters = stampCharacters(stamp, count);
  for (size_t position = 0; position < count; ++position) {
    if (characters[position] < 0) {
      continue;
    }
    const size_t glyph = static_cast<size_t>(characters[position]);
    for (uint32_t i = 0; i < kGlyphRows; ++i) {
      const uint8_t bits = glyphs.rows[glyph * kGlyphRows + i];
      for (uint32_t x = 0; x < kMaskWidth; ++x) {
        // Bit 7 is the leftmost pixel of a glyph row.
        if (((bits >> (7 - x)) & 1u) == 0) {
          continue;
        }
        // Each character takes kOverlayCharPixels columns, counted from the start column.
        if (uint8_t* pixel = pixelAt(i, int64_t(position * kOverlayCharPixels + x))) {
          std::memset(pixel, kWhite, Bitmap24::kBytesPerPixel);
        }
      }
    }
  }
}

// --- The 24-bit picture ---------------------------------------------------------------------

void packPixels24Plain(const uint8_t* bgrx, uint8_t* bgr, size_t pixels) {
  for (size_t k = 0; k < pixels; ++k) {
    // Keeps the first three bytes of each four-byte pixel and drops the fourth.
    std::memcpy(bgr + k * 3, bgrx + k * 4, 3);
  }
}

// --- producePicture ------------------------------------------------------------------------

CutFrame cutFrameOf(const RecordingReader& reader) {
  CutFrame frame;
  // The frame points at the reader's header, so the reader must outlive the frame.
  frame.header = &reader.pictureHeader();
  frame.frameType = reader.frameType();
  frame.data = reader.frameData();
  // The size never exceeds the reader's assembly buffer.
  frame.size = std::min<size_t>(reader.frameSize(), reader.assemblyBufferSize());
  frame.streamStarted = reader.streamStarted();
  return frame;
}

bool FrameOutput::setMask(const DibImage& mask) {
  // A rejected mask clears any earlier glyphs, so stamps stop being drawn.
  glyphs_ = StampGlyphs::fromMask(mask);
  return glyphs_.has_value();
}

const Bitmap24& FrameOutput::producePicture(const PictureRequest& request) {
  const PictureHeader& header = *request.frame.header;
  if (request.beginsOutputFile) {
    nameNextOutputFile(request.resultPath, settings_, header);
    const uint32_t rate = audioRateFromCode(header.audioRateCode());
    // A rate code of zero leaves the host's WAV rate as it was.
    if (rate != 0) {
      request.host.setWavSampleRate(rate);
    }
    request.host.resetReaderCounts();
  }

  const uint32_t width = settings_.width;
  const uint32_t codedHeight = settings_.codedHeight();
  const uint32_t rows = settings_.pictureHeight();
  const size_t pixels = size_t{width} * rows;
  // The decode buffers follow the current size before anything is decoded into them.
  buffers_.fit(width, rows);

  picture_.width = static_cast<int32_t>(width);
  picture_.height = static_cast<int32_t>(rows);
  picture_.stride = size_t{width} * Bitmap24::kBytesPerPixel;
  // The storage is kept while the size holds (on Windows the same DIB section).
  fitPicturePixels(picture_.pixels, picture_.width, picture_.height);
  uint8_t* out = picture_.pixels.data();
  // False only where no bitmap could be made: the empty picture is then refused by the writer.
  const bool hasStorage = picture_.pixels.size() == pixels * Bitmap24::kBytesPerPixel;

  if (width == 0 || codedHeight == 0) {
    // A colour picture declared 8 rows high codes no rows: nothing is decoded, the picture
    // is black at its declared size.
    std::fill(picture_.pixels.begin(), picture_.pixels.end(), uint8_t{0});
  } else {
    const bool colour = settings_.colourMode == kColourModeColour;
    DecodeParameters parameters;
    parameters.frame = request.frame.data;
    parameters.frameSize = request.frame.size;
    parameters.width = width;
    parameters.codedHeight = codedHeight;
    parameters.colour = colour;
    parameters.frameType = request.frame.frameType;
    parameters.secondStageShift = header.secondStageShift();
    parameters.lastStageShift = header.lastStageShift();
    // The decoder writes into buffers_ whether or not the picture has storage.
    decodePicture(request.decoder, buffers_, parameters);

    if (!hasStorage) {
      // Decoded all the same: the next pictures build on this one.
    } else if (colour) {
      // Blue, green, red of every 4-byte pixel of the library's output.
      packPixels24(buffers_.picture(), out, pixels);
    } else {
      // Grey: every luma byte three times. Colour modes other than 0 and 2 are decoded as
      // luma only and shown grey as well.
      const uint8_t* grey = buffers_.yPlane();
      // out holds pixels * 3 bytes here, because hasStorage was checked.
      for (size_t j = 0; j < pixels; ++j) {
        std::memset(out + j * 3, grey[j], 3);
      }
    }
  }

  // The stamp is placed against the full picture height, not only the coded rows.
  if (request.addMark && glyphs_ && hasStorage) {
    drawStamp(out, width, rows, stamp_, *glyphs_);
  }
  if (request.frame.streamStarted) {
    request.host.correctAudioSync();
  }
  // The reference is to a member that the next call overwrites.
  return picture_;
}

}  // namespace ostrel
