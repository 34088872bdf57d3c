// Picture pixels on POSIX: a byte vector sized to the picture.
#include "media/pixel_storage.h"

namespace ostrel {

void fitPicturePixels(PixelStorage& pixels, std::int32_t width, std::int32_t height) {
  pixels.resize(static_cast<std::size_t>(width) * kPictureBytesPerPixel *
                static_cast<std::size_t>(height));
}

}  // namespace ostrel
