#include "../picture_file_bmp.h"
#include "media/dib_image.h"

namespace ostrel {

// Windows: the BMP decoder serves until the system picture decoder is bound behind this
// same function (it must produce the same bottom-up description).
ImageStatus loadPictureFile(const std::string& path, BmpPicture& out) {
  return loadBmpFile(path, out);
}

}  // namespace ostrel
