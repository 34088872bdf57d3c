// Loading the stop images of the system files from the start folder.
#include "pipeline/stop_images.h"

#include "media/owned_file.h"

#include <cstdio>
#include <memory>

namespace ostrel {
namespace {

// Reads up to one block into the image; the rest stays zero.
void readImage(std::FILE* file, StopImage& image) {
  const size_t got = std::fread(image.bytes.data(), 1, image.bytes.size(), file);
  (void)got;
}

}  // namespace

bool loadStopImages(const std::string& startFolder, StopImages& images, UserNotifier& notifier,
                    std::string_view errorText) {
  images = StopImages{};
  const std::string error(errorText);

  OwnedFile circular = openFile((startFolder + kCircularStopFile).c_str(), "rb");
  if (!circular) {
    notifier.applicationMessage(error + startFolder);
    return false;
  }
  readImage(circular.get(), images.circular);
  if (!images.circular.valid()) {
    notifier.applicationMessage(error);
    return false;
  }
  circular.reset();

  OwnedFile linear = openFile((startFolder + kLinearStopFile).c_str(), "rb");
  if (!linear) {
    notifier.applicationMessage(error + kLinearStopFile);
    return false;
  }
  readImage(linear.get(), images.linear);
  if (!images.linear.valid()) {
    notifier.applicationMessage(error);
    return false;
  }
  return true;
}

}  // namespace ostrel
