/*
 * Describes the fixed list of video compressors a user can pick, and maps between their handler
 * codes and names. Codes are compared without regard to case, and an all-zero code counts as
 * kHandlerUncompressed, both in comparisons and when a name is made. Names are the code's
 * lowercase letters, so parseCompressorName accepts only the names of listed entries, and
 * knownCompressors asks the backend anew on each call whether each one can be used.
 */
#include "media/compressors.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "avi_backend.h"

namespace ostrel {
namespace {

struct KnownCompressor {
  FourCc handler;
  const char* description;
};

// In the order listings show them: uncompressed first, then the preset.
constexpr std::array<KnownCompressor, 6> kKnownCompressors{{
    {kHandlerUncompressed, "uncompressed 24-bit pictures, exact pixels"},
    {kHandlerDivx, "MPEG-4 part 2 (FourCC DIVX), the preset"},
    {makeFourCc("xvid"), "MPEG-4 part 2 (FourCC XVID)"},
    {makeFourCc("mjpg"), "Motion JPEG"},
    {makeFourCc("ffv1"), "FFV1 lossless"},
    {makeFourCc("h264"), "H.264 / AVC"},
}};

// Casts through unsigned char first, because std::tolower on a negative char value is undefined.
char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool isZero(const FourCc& code) {
  return std::all_of(code.begin(), code.end(), [](char c) { return c == 0; });
}

}  // namespace

bool sameHandler(const FourCc& a, const FourCc& b) {
  const FourCc& left = isZero(a) ? kHandlerUncompressed : a;
  const FourCc& right = isZero(b) ? kHandlerUncompressed : b;
  return std::equal(left.begin(), left.end(), right.begin(),
                    [](char x, char y) { return lower(x) == lower(y); });
}

// Skips spaces and zero bytes, so a code padded with a trailing space, such as 'a','b','c',' ',
// gives "abc".
std::string compressorName(const FourCc& handler) {
  const FourCc& code = isZero(handler) ? kHandlerUncompressed : handler;
  std::string name;
  for (char c : code) {
    if (c != ' ' && c != 0) {
      name.push_back(lower(c));
    }
  }
  return name;
}

std::optional<FourCc> parseCompressorName(std::string_view name) {
  for (const KnownCompressor& known : kKnownCompressors) {
    const std::string knownName = compressorName(known.handler);
    // The length test comes first, so "mjp" does not match "mjpg"; only the caller's text is
    // lowered, since the table names already are.
    if (knownName.size() == name.size() &&
        std::equal(knownName.begin(), knownName.end(), name.begin(),
                   [](char k, char n) { return k == lower(n); })) {
      return known.handler;
    }
  }
  return std::nullopt;
}

// The flag is false only when some entry matching the preset is marked available; otherwise, an
// empty list included, the result is uncompressed with the flag true.
DefaultCompressor chooseDefaultCompressor(const std::vector<CompressorInfo>& known) {
  for (const CompressorInfo& info : known) {
    if (info.available && sameHandler(info.handler, kHandlerDivx)) {
      return {kHandlerDivx, false};
    }
  }
  return {kHandlerUncompressed, true};
}

std::vector<CompressorInfo> knownCompressors() {
  std::vector<CompressorInfo> list;
  for (const KnownCompressor& known : kKnownCompressors) {
    list.push_back({known.handler, compressorName(known.handler), known.description,
                    compressorAvailable(known.handler)});
  }
  return list;
}

}  // namespace ostrel
