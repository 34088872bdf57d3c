// Loading the stop images of the system files from the start folder.
#include "pipeline/stop_images.h"

#include "media/owned_file.h"

#include <cstdio>
#include <memory>

namespace ostrel {
namespace {

// Reads up to one block of the file at `path` into the image; the rest stays zero. A file
// that cannot be opened is reported as `error` followed by `missingDetail`, an image that is
// not a valid section mark as `error` alone.
bool loadImage(const std::string& path, StopImage& image, UserNotifier& notifier,
               const std::string& error, const std::string& missingDetail) {
  OwnedFile file = openFile(path.c_str(), "rb");
  if (!file) {
    notifier.applicationMessage(error + missingDetail);
    return false;
  }
  const size_t got = std::fread(image.bytes.data(), 1, image.bytes.size(), file.get());
  (void)got;
  if (!image.valid()) {
    notifier.applicationMessage(error);
    return false;
  }
  return true;
}

}  // namespace

bool loadStopImages(const std::string& startFolder, StopImages& images, UserNotifier& notifier,
                    std::string_view errorText) {
  images = StopImages{};
  const std::string error(errorText);
  // The missing circular file names the start folder, the missing linear file its own name.
  return loadImage(startFolder + kCircularStopFile, images.circular, notifier, error,
                   startFolder) &&
         loadImage(startFolder + kLinearStopFile, images.linear, notifier, error, kLinearStopFile);
}

}  // namespace ostrel
