/*
 * Reads YUV4MPEG2 files of 8-bit pictures and turns each picture into RGB rows. open parses the
 * header line for size, chroma layout and interlacing, and records the file size. countPictures
 * walks the FRAME headers without decoding them, then seeks back to where it began. read loads one
 * frame into the reused frame_ buffer and converts it row by row through storeRgbRow. pictureBytes
 * gives the payload size that both countPictures and read step over and check against.
 */
#include "mkrec/y4m.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace ostrel::mkrec {
namespace {

constexpr std::size_t kMaxHeaderLine = 4096;
constexpr unsigned kMaxSide = 8192;  // larger pictures are refused before any allocation

// Consumes the newline without storing it. Returns false at end of file before a newline, so a
// last line with no newline is refused, and also once a line passes kMaxHeaderLine bytes.
bool readLine(std::FILE* f, std::string& line) {
  line.clear();
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
    if (c == '\n') {
      return true;
    }
    if (line.size() >= kMaxHeaderLine) {
      return false;
    }
    line.push_back(static_cast<char>(c));
  }
  return false;
}

std::optional<ChromaLayout> layoutFromTag(const std::string& tag) {
  if (tag == "420" || tag == "420jpeg" || tag == "420paldv" || tag == "420mpeg2") {
    return ChromaLayout::Yuv420;
  }
  if (tag == "422") {
    return ChromaLayout::Yuv422;
  }
  if (tag == "444") {
    return ChromaLayout::Yuv444;
  }
  if (tag == "mono") {
    return ChromaLayout::Mono;
  }
  return std::nullopt;
}

// Adding 0.5 before truncation rounds to the nearest value, and clamping first keeps the cast in
// range: 254.7 becomes 255.2, clamped to 255; -3 becomes 0.
uint8_t clampByte(double v) {
  return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

}  // namespace

std::optional<Y4mReader> Y4mReader::open(const std::string& path, std::string& error) {
  Y4mReader r;
  r.file_.reset(std::fopen(path.c_str(), "rb"));
  if (!r.file_) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  // The size is kept so that countPictures and read can refuse a picture longer than the rest of
  // the file before allocating anything.
  if (std::fseek(r.file_.get(), 0, SEEK_END) != 0 ||
      (r.fileSize_ = std::ftell(r.file_.get())) < 0 ||
      std::fseek(r.file_.get(), 0, SEEK_SET) != 0) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::string header;
  if (!readLine(r.file_.get(), header) || header.rfind("YUV4MPEG2", 0) != 0) {
    error = path + ": not a YUV4MPEG2 file";
    return std::nullopt;
  }
  // Skips the nine-character magic. Each token is a one-letter tag and its value, and unknown tags
  // are ignored. A repeated W or H overrides the earlier one, and a non-numeric size parses as 0.
  std::istringstream tokens(header.substr(9));
  std::string token;
  while (tokens >> token) {
    const std::string value = token.substr(1);
    switch (token[0]) {
      case 'W':
        r.width_ = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        break;
      case 'H':
        r.height_ = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        break;
      case 'C': {
        const auto layout = layoutFromTag(value);
        if (!layout) {
          error =
              path + ": chroma layout C" + value + " is not supported (8-bit 420, 422, 444, mono)";
          return std::nullopt;
        }
        r.layout_ = *layout;
        break;
      }
      case 'I':
        if (value != "p" && value != "?") {
          error = path + ": only progressive pictures are supported";
          return std::nullopt;
        }
        break;
      default:
        break;
    }
  }
  // A size that parsed to 0 is refused here, as is any side above kMaxSide.
  if (r.width_ == 0 || r.height_ == 0 || r.width_ > kMaxSide || r.height_ > kMaxSide) {
    error = path + ": picture size missing or too large";
    return std::nullopt;
  }
  return r;
}

unsigned Y4mReader::countPictures() {
  std::FILE* f = file_.get();
  const long start = std::ftell(f);
  const std::size_t bytes = pictureBytes();
  unsigned count = 0;
  std::string line;
  while (readLine(f, line) && line.rfind("FRAME", 0) == 0) {
    const long here = std::ftell(f);
    // Compares the remaining bytes as unsigned, so a picture that would run past the end stops the
    // count. A truncated last picture is not counted.
    if (here < 0 || static_cast<uint64_t>(fileSize_ - here) < bytes ||
        std::fseek(f, static_cast<long>(bytes), SEEK_CUR) != 0) {
      break;
    }
    ++count;
  }
  // Restores the position so that the next read starts at the same FRAME header.
  std::fseek(f, start, SEEK_SET);
  return count;
}

std::size_t Y4mReader::pictureBytes() const {
  const std::size_t luma = static_cast<std::size_t>(width_) * height_;
  // Example: 5 x 3 in 4:2:0 gives cw 3 and ch 2, so 15 + 2 * 6 = 27 bytes.
  const std::size_t cw = layout_ == ChromaLayout::Yuv444 ? width_ : (width_ + 1) / 2;
  const std::size_t ch = layout_ == ChromaLayout::Yuv420 ? (height_ + 1) / 2 : height_;
  return luma + (layout_ == ChromaLayout::Mono ? 0 : 2 * cw * ch);
}

bool Y4mReader::read(Picture& out) {
  // The caller must size out to this file's picture beforehand, because read never resizes it.
  if (out.width != width_ || out.height != height_ ||
      out.y.size() != static_cast<std::size_t>(width_) * height_) {
    return false;
  }
  std::string line;
  if (!readLine(file_.get(), line) || line.rfind("FRAME", 0) != 0) {
    return false;
  }
  const std::size_t lumaSize = static_cast<std::size_t>(width_) * height_;
  const unsigned cw = layout_ == ChromaLayout::Yuv444 ? width_ : (width_ + 1) / 2;
  const unsigned chh = layout_ == ChromaLayout::Yuv420 ? (height_ + 1) / 2 : height_;
  const std::size_t chromaSize =
      layout_ == ChromaLayout::Mono ? 0 : static_cast<std::size_t>(cw) * chh;
  // A picture longer than what is left of the file is not read (nor allocated).
  const long here = std::ftell(file_.get());
  if (here < 0 || static_cast<uint64_t>(fileSize_ - here) < pictureBytes()) {
    return false;
  }
  frame_.resize(pictureBytes());
  if (std::fread(frame_.data(), 1, frame_.size(), file_.get()) != frame_.size()) {
    return false;
  }
  const uint8_t* yPlane = frame_.data();
  const uint8_t* uPlane = yPlane + lumaSize;
  const uint8_t* vPlane = uPlane + chromaSize;
  row_.resize(3 * static_cast<std::size_t>(width_));
  for (unsigned yd = 0; yd < height_; ++yd) {
    // 4:2:0 shares a chroma sample between two rows, and both 4:2:0 and 4:2:2 share one between
    // two columns.
    const unsigned cy = layout_ == ChromaLayout::Yuv420 ? yd / 2 : yd;
    for (unsigned x = 0; x < width_; ++x) {
      const unsigned cx = layout_ == ChromaLayout::Yuv444 ? x : x / 2;
      // Uses the BT.601 limited-range conversion: Y 16 with neutral chroma gives 0, and Y 235
      // gives 1.164 * 219 = 254.9, which rounds to 255.
      const double luma = 1.164 * (yPlane[static_cast<std::size_t>(yd) * width_ + x] - 16);
      double cb = 0;
      double cr = 0;
      if (layout_ != ChromaLayout::Mono) {
        cb = uPlane[static_cast<std::size_t>(cy) * cw + cx] - 128.0;
        cr = vPlane[static_cast<std::size_t>(cy) * cw + cx] - 128.0;
      }
      uint8_t* px = row_.data() + 3 * static_cast<std::size_t>(x);
      px[0] = clampByte(luma + 1.596 * cr);
      px[1] = clampByte(luma - 0.392 * cb - 0.813 * cr);
      px[2] = clampByte(luma + 2.017 * cb);
    }
    storeRgbRow(out, yd, row_.data());
  }
  return true;
}

}  // namespace ostrel::mkrec
