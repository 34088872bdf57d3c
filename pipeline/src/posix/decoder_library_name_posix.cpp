// The decoder library's file name on POSIX.
#include "pipeline/decoder_binding.h"

namespace ostrel {

const char* decoderLibraryFileName() {
  return "libveltra.so";
}

}  // namespace ostrel
