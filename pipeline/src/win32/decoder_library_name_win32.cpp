// The decoder library's file name on Windows.
#include "pipeline/decoder_binding.h"

namespace ostrel {

const char* decoderLibraryFileName() {
  return "veltra.dll";
}

}  // namespace ostrel
