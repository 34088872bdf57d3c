// Outside input of the recording maker: WAV files, y4m files and the frame lists of the
// command line.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "mkrec/audio.h"
#include "mkrec/options.h"
#include "mkrec/y4m.h"

// Feeds the same bytes to the WAV parser, the frame-list and clock parsers, and the y4m reader in
// turn.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace ostrel::mkrec;
  std::string error;
  if (auto pcm = parseWav({data, size}, error)) {
    // Resampling only runs on inputs of under a million samples.
    if (pcm->samples.size() < 1'000'000) {
      (void)toRecorderSamples(*pcm, kRateLow);
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
  // The frame list is parsed from the first 12 bytes. A list longer than kMaxListedFrames traps,
  // so the fuzzer reports it as a crash.
  if (const auto list = parseFrameList(text.substr(0, 12));
      list && list->size() > kMaxListedFrames) {
    __builtin_trap();
  }
  StampFields stamp;
  (void)parseClock(text, stamp);

  // Each process gets its own file. The y4m magic is written first so the fuzzed bytes reach the
  // header fields.
  static const std::string path = "/tmp/fuzz_mkrec_y4m_" + std::to_string(::getpid());
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fputs("YUV4MPEG2 ", f);
    if (size > 0) {
      std::fwrite(data, 1, size, f);
    }
    std::fclose(f);
    if (auto reader = Y4mReader::open(path, error)) {
      // The parity of the input size picks the picture's colour flag, and at most three pictures
      // are read.
      Picture picture = makePicture(reader->width(), reader->height(), size % 2 == 0);
      for (int i = 0; i < 3 && reader->read(picture); ++i) {
      }
    }
    std::remove(path.c_str());
  }
  return 0;
}
