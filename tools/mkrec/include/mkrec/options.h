// Command line of ostrel-mkrec.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "mkrec/maker.h"

namespace ostrel::mkrec {

struct ParsedCommandLine {
  MakerOptions options;
  bool helpShown = false;  // --help printed: exit with success
  int exitCode = 0;        // non-zero: the parser already printed the error
};

ParsedCommandLine parseCommandLine(int argc, char** argv);

// Most frame numbers one list may name, its ranges counted in full (repeats included): more
// than an hour of pictures, and few enough that expanding the list takes a fraction of a second.
constexpr unsigned kMaxListedFrames = 100'000;

// "3,7,10-12" -> {3, 7, 10, 11, 12}. Nothing on a malformed list or one naming more than
// kMaxListedFrames numbers.
std::optional<std::set<unsigned>> parseFrameList(std::string_view text);
// "HH:MM:SS" -> the three stamp fields.
bool parseClock(std::string_view text, StampFields& out);
// "WxH" -> width and height.
bool parseSize(std::string_view text, unsigned& width, unsigned& height);

}  // namespace ostrel::mkrec
