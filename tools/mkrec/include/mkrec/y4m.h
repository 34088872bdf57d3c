// Reads planar YUV4MPEG2 files (chroma 4:2:0, 4:2:2, 4:4:4 or mono, 8 bits) picture by
// picture into the coder's planes.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mkrec/picture.h"

namespace ostrel::mkrec {

enum class ChromaLayout { Yuv420, Yuv422, Yuv444, Mono };

class Y4mReader {
 public:
  // Nothing, with `error` set, when the file cannot be opened or its header is not one
  // this reader takes.
  static std::optional<Y4mReader> open(const std::string& path, std::string& error);

  unsigned width() const { return width_; }
  unsigned height() const { return height_; }
  ChromaLayout layout() const { return layout_; }

  // Number of whole pictures from the current position to the end (the position is kept).
  unsigned countPictures();

  // Reads the next picture into `out` (made by makePicture with this file's width and
  // height, colour or black-and-white). False at the end of the file, on a short picture
  // or when `out` has another size.
  bool read(Picture& out);

 private:
  std::size_t pictureBytes() const;

  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  long fileSize_ = 0;
  unsigned width_ = 0;
  unsigned height_ = 0;
  ChromaLayout layout_ = ChromaLayout::Yuv420;
  std::vector<uint8_t> frame_;
  std::vector<uint8_t> row_;
};

}  // namespace ostrel::mkrec
