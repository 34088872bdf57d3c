// ostrel-mkmask: writes the time-stamp glyph picture mask.bmp, or checks that a file holds
// exactly the bytes this generator makes.
//   ostrel-mkmask OUT.bmp
//   ostrel-mkmask --check FILE.bmp     (exit status 1 when FILE differs)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "mask_bitmap.h"

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (!check && argc != 2) {
    std::fprintf(stderr, "usage: ostrel-mkmask OUT.bmp | --check FILE.bmp\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  const std::vector<uint8_t> bytes = ostrel::mask::buildMaskBmp();
  if (check) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> existing((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    if (existing != bytes) {
      std::fprintf(stderr, "%s differs from the generated glyph picture\n", path);
      return 1;
    }
    return 0;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return 0;
}
