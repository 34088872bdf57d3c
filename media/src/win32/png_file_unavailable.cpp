// The Windows build has no PNG library: pictures cannot be written as PNG files there.
#include "media/png_file.h"

namespace ostrel {

bool pngWritingAvailable() {
  return false;
}

bool writePngFile(const std::string& /*path*/, const RgbPicture& /*picture*/,
                  const std::vector<PngText>& /*texts*/, std::string& error) {
  error = "this build of the program cannot write PNG files";
  return false;
}

}  // namespace ostrel
