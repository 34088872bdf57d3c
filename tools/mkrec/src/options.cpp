/*
 * Turns the command line into MakerOptions. CLI11 fills the plain options directly and leaves the
 * text forms (size, start time, date, frame lists) in local strings. Those strings are then parsed
 * by hand, and tone and truncation are copied only when they were given. validateOptions has the
 * last word. Every failure after parsing prints one message to stderr and returns with exit code
 * 2, and a help request returns with helpShown set.
 */
#include "mkrec/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "mkrec/scene.h"

namespace ostrel::mkrec {
namespace {

// Highest frame number a list may name. It also keeps the insert loop in parseFrameList from
// running with last at UINT_MAX, where k <= last could never turn false.
constexpr unsigned kLargestListedFrame = 10'000'000;

// Accepts only text that is decimal digits from end to end. Both "12a" (ptr stops before the end)
// and a value too large for unsigned (result_out_of_range) return false.
bool parseUnsigned(std::string_view text, unsigned& out) {
  if (text.empty()) {
    return false;
  }
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

bool parseStampExtra(std::string_view text, StampFields& out) {
  // "DD.MM.YY": three numbers 0..99 shown after the time.
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    const std::string_view part = i < 2 ? text.substr(0, dot) : text;
    unsigned v = 0;
    // For the first two parts a missing dot fails: "24.12" gets through the first part and then
    // fails on the second, which has no dot.
    if ((i < 2 && dot == std::string_view::npos) || !parseUnsigned(part, v) || v > 99) {
      return false;
    }
    out.extra[i] = static_cast<uint8_t>(v);
    if (i < 2) {
      text.remove_prefix(dot + 1);
    }
  }
  return true;
}

}  // namespace

// "5,9-11" gives {5, 9, 10, 11}. Empty items, a trailing comma, reversed ranges and signs all give
// nullopt, and an empty text gives an empty set. Repeated numbers merge in the set but still count
// toward kMaxListedFrames.
std::optional<std::set<unsigned>> parseFrameList(std::string_view text) {
  std::set<unsigned> out;
  uint64_t listed = 0;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    unsigned first = 0;
    unsigned last = 0;
    if (dash == std::string_view::npos) {
      if (!parseUnsigned(item, first)) {
        return std::nullopt;
      }
      last = first;
    } else if (!parseUnsigned(item.substr(0, dash), first) ||
               !parseUnsigned(item.substr(dash + 1), last) || last < first) {
      return std::nullopt;
    }
    // The count is 64-bit, so 0-4294967295 adds 4294967296 without wrapping. It is rejected here,
    // before the insert loop runs.
    listed += uint64_t{last} - first + 1;
    if (last > kLargestListedFrame || listed > kMaxListedFrames) {
      return std::nullopt;
    }
    for (unsigned k = first; k <= last; ++k) {
      out.insert(k);
    }
    if (comma == std::string_view::npos) {
      break;
    }
    text.remove_prefix(comma + 1);
    if (text.empty()) {
      return std::nullopt;
    }
  }
  return out;
}

// Requires exactly two digits per field, so "7:05:00" fails on length. out is written only after
// every check passes.
bool parseClock(std::string_view text, StampFields& out) {
  unsigned h = 0;
  unsigned m = 0;
  unsigned s = 0;
  if (text.size() != 8 || text[2] != ':' || text[5] != ':' ||
      !parseUnsigned(text.substr(0, 2), h) || !parseUnsigned(text.substr(3, 2), m) ||
      !parseUnsigned(text.substr(6, 2), s) || h > 23 || m > 59 || s > 59) {
    return false;
  }
  out.hours = static_cast<uint8_t>(h);
  out.minutes = static_cast<uint8_t>(m);
  out.seconds = static_cast<uint8_t>(s);
  return true;
}

// Splits at the first 'x': "704x576" gives 704 and 576, while "7x5x3" fails on "5x3".
bool parseSize(std::string_view text, unsigned& width, unsigned& height) {
  const std::size_t x = text.find('x');
  return x != std::string_view::npos && parseUnsigned(text.substr(0, x), width) &&
         parseUnsigned(text.substr(x + 1), height);
}

ParsedCommandLine parseCommandLine(int argc, char** argv) {
  ParsedCommandLine result;
  MakerOptions& o = result.options;
  CLI::App app{
      "ostrel-mkrec: makes recorder recordings (512-byte blocks of coded video frames, audio\n"
      "and section marks) from built-in scenes or y4m files, with optional faults."};
  app.name("ostrel-mkrec");
  // Scratch values are parsed after CLI11 runs, so each bad form gets its own message with an
  // example.
  std::string size;
  std::string startTime;
  std::string date;
  std::string drop;
  std::string badCheck;
  bool bw = false;
  bool colour = false;
  double tone = 0;
  uint64_t truncate = 0;
  app.add_option("OUT.bin", o.output, "recording file to write")->required();
  auto* y4m =
      app.add_option("--y4m", o.y4mPath, "input pictures: YUV4MPEG2, 4:2:0, 4:2:2, 4:4:4 or mono")
          ->check(CLI::ExistingFile);
  app.add_option("--pattern", o.pattern,
                 "built-in moving scene: " + std::string(kSceneNames) + " (default clock)")
      ->excludes(y4m);
  app.add_option("--size", size, "coded picture size WxH, multiples of 8 (default 352x288)");
  auto* colourFlag = app.add_flag("--colour", colour, "colour recording (default)");
  // Only bw decides o.colour (see below), so --colour only documents the default and blocks a
  // clash with --bw.
  app.add_flag("--bw", bw, "black-and-white recording")->excludes(colourFlag);
  // The option handle is kept so that count() can tell "--frames 0" apart from --frames not given.
  auto* framesOpt = app.add_option(
      "--frames", o.frames, "number of pictures (default: all of the y4m file, 50 for a scene)");
  app.add_option("--intra-every", o.intraEvery, "an intra frame every N pictures (default 25)");
  app.add_option("--quality", o.quality, "0..100, higher keeps more detail (default 80)");
  app.add_option("--sections", o.sections, "split into N equal sections with marks between");
  app.add_option("--rate", o.rate, "audio samples per second: 7500 or 15500 (default 15500)");
  auto* audioOpt = app.add_option("--audio", o.wavPath,
                                  "PCM WAV (8/16/24/32-bit, any channels and rate) to resample")
                       ->check(CLI::ExistingFile);
  auto* toneOpt =
      app.add_option("--tone", tone, "sine tone of this frequency in Hz")->excludes(audioOpt);
  app.add_option("--start-time", startTime, "stamp time of the first picture HH:MM:SS");
  app.add_option("--date", date, "three stamp numbers shown after the time, DD.MM.YY");
  app.add_option("--seed", o.seed, "seed for noise and fault placement (default 1)");
  app.add_option("--drop-frames", drop, "frame numbers left out but counted, e.g. 5,9-11");
  app.add_option("--bad-frame-check", badCheck, "frame numbers written with a wrong check byte");
  app.add_option("--bad-block-check", o.badBlockCheck,
                 "N random video blocks get a wrong check byte");
  app.add_option("--zero-blocks", o.zeroBlocks, "insert N all-zero blocks at random places");
  app.add_option("--unknown-blocks", o.unknownBlocks, "insert N blocks with an unknown marker");
  auto* truncateOpt = app.add_option("--truncate", truncate, "keep only the first BYTES bytes");
  app.add_option("--recon", o.reconPath,
                 "also write the pictures a converter shows (raw BGR24, bottom line first) to "
                 "FILE and a manifest to FILE.json");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    result.exitCode = app.exit(e);
    result.helpShown = true;
    return result;
  } catch (const CLI::ParseError& e) {
    result.exitCode = app.exit(e);
    // A parse error must never end with a zero exit code.
    if (result.exitCode == 0) {
      result.exitCode = 2;
    }
    return result;
  }
  // Returns a copy of result with exitCode 2, so each check can return fail(...) directly.
  auto fail = [&result](const std::string& message) {
    std::fprintf(stderr, "ostrel-mkrec: %s\n", message.c_str());
    result.exitCode = 2;
    return result;
  };
  o.colour = !bw;
  if (framesOpt->count() > 0 && o.frames == 0) {
    return fail("--frames must be at least 1");
  }
  if (!size.empty() && !parseSize(size, o.width, o.height)) {
    return fail("--size must look like 704x576");
  }
  // A zero side would read as "no size given" and silently become the default.
  if (!size.empty() && (o.width == 0 || o.height == 0)) {
    return fail("--size must be at least 8x8");
  }
  if (!startTime.empty() && !parseClock(startTime, o.start)) {
    return fail("--start-time must look like 13:45:07");
  }
  if (!date.empty() && !parseStampExtra(date, o.start)) {
    return fail("--date must look like 24.12.26");
  }
  // Both frame-list options share one parse-and-report path. Each tuple points at the source text,
  // the target set and the option name used in the message.
  for (auto [text, target, name] : {std::tuple{&drop, &o.dropFrames, "--drop-frames"},
                                    std::tuple{&badCheck, &o.badFrameCheck, "--bad-frame-check"}}) {
    if (text->empty()) {
      continue;
    }
    auto list = parseFrameList(*text);
    if (!list) {
      return fail(std::string(name) + " must be a list like 3,7,10-12");
    }
    *target = std::move(*list);
  }
  // Copied only when given, so the default in o is kept otherwise; tone and truncate hold zero
  // whether or not the option appeared.
  if (toneOpt->count() > 0) {
    o.toneHz = tone;
  }
  if (truncateOpt->count() > 0) {
    o.truncate = truncate;
  }
  const std::string problem = validateOptions(o);
  if (!problem.empty()) {
    return fail(problem);
  }
  return result;
}

}  // namespace ostrel::mkrec
