#include "../picture_file_bmp.h"
#include "media/dib_image.h"

namespace ostrel {

// POSIX has no system picture decoder: pictures are BMP files decoded by the image layer.
ImageStatus loadPictureFile(const std::string& path, BmpPicture& out) {
  return loadBmpFile(path, out);
}

}  // namespace ostrel
