// The memory behind a picture's pixels. On Windows it is a DIB section, so the picture is a
// GDI bitmap that the AVIFile writer takes by its handle; elsewhere it is an ordinary byte
// vector. Either way it is made once per picture size and reused while the size holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/pixel_storage_platform.h"  // PixelStorage, from the platform's include folder

namespace ostrel {

inline constexpr std::size_t kPictureBytesPerPixel = 3;

// Gives `pixels` room for a bottom-up picture of width x height pixels of 3 bytes, rows
// width * 3 bytes apart, reusing the storage when it already has that size. New storage is
// zero-filled. On Windows the storage stays empty when the bitmap cannot be made.
void fitPicturePixels(PixelStorage& pixels, std::int32_t width, std::int32_t height);

}  // namespace ostrel
