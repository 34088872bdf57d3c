// On Windows the AVI writer is part of the program (the system's AVIFile interface).
#include "media/avi_output.h"

namespace ostrel {

std::string aviWriterUnavailableReason() {
  return {};
}

}  // namespace ostrel
