#include "media/dib_image.h"

#include <utility>

namespace ostrel {

ImageStatus DibImage::load(const std::string& path) {
  release();
  BmpPicture picture;
  const ImageStatus status = loadPictureFile(path, picture);
  if (status != kImageOk) {
    return status;
  }
  adopt(std::move(picture));
  return empty() ? kImageFailed : kImageOk;
}

void DibImage::release() {
  pixels_ = {};
  palette_ = {};
  topRow_ = nullptr;
  width_ = height_ = pitch_ = bitsPerPixel_ = 0;
  hasAlpha_ = false;
}

void DibImage::adopt(BmpPicture&& picture) {
  release();
  const uint64_t rowSize = picture.rowSize;
  if (picture.width < 1 || picture.height < 1 || rowSize == 0 ||
      picture.pixels.size() != rowSize * static_cast<uint64_t>(picture.height)) {
    return;  // not a whole picture: the image stays empty
  }
  pixels_ = std::move(picture.pixels);
  palette_ = std::move(picture.palette);
  width_ = picture.width;
  height_ = picture.height;
  bitsPerPixel_ = picture.bitsPerPixel;
  hasAlpha_ = picture.hasAlpha;
  // Bottom-up: the top row is the last row in memory, the next row down lies before it.
  topRow_ = pixels_.data() + rowSize * static_cast<uint64_t>(height_ - 1);
  pitch_ = -static_cast<int32_t>(rowSize);
}

}  // namespace ostrel
