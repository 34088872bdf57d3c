// Reads a BMP file from disk and decodes it (the picture loader where the platform has no
// picture decoder of its own).
#pragma once

#include <string>

#include "media/bmp_decoder.h"

namespace ostrel {

ImageStatus loadBmpFile(const std::string& path, BmpPicture& out);

}  // namespace ostrel
