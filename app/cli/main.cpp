// ostrel: converts recorder recordings into AVI files from the command line.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "commands.h"

namespace {

// The help footer; it is only text, and each command sets its actual status through exitStatus.
constexpr const char* kExitCodes =
    "Exit status of convert:\n"
    "  0  File successfully created\n"
    "  2  bad usage (wrong arguments, unknown compressor, result path without a folder)\n"
    "  3  There are no video data in source file\n"
    "  4  Error open resource file (read error; what was written is kept)\n"
    "  5  Break by user (Ctrl-C; what was written is finished and kept)\n"
    "  6  preparation failed (system files, source, decoder library, mask or the AVI\n"
    "     writer's module)\n"
    "  7  System error: an output file could not be created or written completely\n"
    "     (it is removed; earlier files are kept)\n"
    "  8  result path refused (a question answered No, an existing file kept, the folder\n"
    "     not creatable, or an output that is the source)\n"
    "info: 0; 4 when the recording cannot be read to its end; 6 when the system files or\n"
    "the source cannot be read. verify: 0 only when every file is intact, else 1.\n"
    "codecs: 0; 6 when the AVI writer's module cannot be loaded.\n"
    "sheet and still: 0; 2 bad usage or a time the recording does not hold (the message\n"
    "names the times it holds); 3 no pictures; 4 read error (made from what was read);\n"
    "6 system files, source or decoder library; 7 the PNG file could not be written;\n"
    "8 the output is the source.";

// The options bind to the caller's struct, which must outlive parsing and the run. A range check
// makes CLI11 refuse an out-of-range value as a parse error, so it never reaches the command.
CLI::App* addSheetCommand(CLI::App& app, ostrel::SheetCommandOptions& sheet) {
  CLI::App* sheetCommand = app.add_subcommand(
      "sheet",
      "make one PNG picture showing the whole recording as a grid of small captioned pictures "
      "(not available in the Windows build)");
  sheetCommand->add_option("SOURCE", sheet.source, "recording file")->required();
  sheetCommand->add_option("SHEET", sheet.sheet, "PNG file to make, e.g. sheet.png")->required();
  // The text is stored unparsed; an empty value is how the command knows --every was not given.
  sheetCommand->add_option("--every", sheet.every,
                           "recording time from one picture to the next: 30s, 2m, 1h or "
                           "HH:MM:SS (default: about 48 pictures); each picture is the intra "
                           "picture at or before its instant");
  sheetCommand->add_option("--columns", sheet.columns, "pictures per row (default 6)")
      ->check(CLI::Range(1, 100));
  sheetCommand
      ->add_option("--width", sheet.width,
                   "width of the sheet in pixels (default 1200); pictures are reduced "
                   "by the smallest whole factor that fits")
      ->check(CLI::Range(16, 100000));
  sheetCommand->add_option("--system-dir", sheet.systemDir, "folder of the system files");
  return sheetCommand;
}

// SOURCE and OUT are positional and taken in declaration order, while --at is a required option.
CLI::App* addStillCommand(CLI::App& app, ostrel::StillCommandOptions& still) {
  CLI::App* stillCommand = app.add_subcommand(
      "still",
      "save the picture shown at one recording time as a PNG file, pixel for pixel as convert "
      "--codec dib writes it (not available in the Windows build)");
  stillCommand->add_option("SOURCE", still.source, "recording file")->required();
  stillCommand
      ->add_option("--at", still.at,
                   "recording time: HH:MM:SS or HH:MM:SS.ff (ff in "
                   "1/25 second, as the stamp counts)")
      ->required();
  stillCommand->add_option("OUT", still.still, "PNG file to make, e.g. still.png")->required();
  // Because the range starts at 1, the 0 default, meaning the first section that holds the time,
  // only remains when --section is omitted.
  stillCommand
      ->add_option("--section", still.section,
                   "look only in this section (1, 2, ...; default: the first section "
                   "that holds the time)")
      ->check(CLI::Range(1, 1000000));
  stillCommand->add_flag("--mark", still.mark, "draw the recording time as convert --mark does");
  stillCommand->add_option("--system-dir", still.systemDir, "folder of the system files");
  return stillCommand;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ostrel: converts the recording of the miniature recorder into AVI files."};
  app.name("ostrel");
  app.footer(kExitCodes);
  // Exactly one subcommand is required, so a bare call or two subcommands is a parse error and
  // ends with BadUsage.
  app.require_subcommand(1);

  // Each command's options are locals of main bound by reference; parse fills them and the chosen
  // command reads them afterwards.
  ostrel::ConvertOptions convert;
  CLI::App* convertCommand = app.add_subcommand(
      "convert", "convert SOURCE into one AVI file per recording section, named from RESULT");
  convertCommand->add_option("SOURCE", convert.source, "recording file")->required();
  convertCommand->add_option("RESULT", convert.result, "result path, e.g. out/video.avi")
      ->required();
  convertCommand->add_option("--codec", convert.codec,
                             "video compressor (see ostrel codecs); default divx, or dib "
                             "(uncompressed, with a note) where divx is not installed");
  // The range check leaves 0 only for an omitted --quality, which the header reads as the
  // compressor's default.
  convertCommand->add_option("--quality", convert.quality, "1..100 (default: the compressor's)")
      ->check(CLI::Range(1, 100));
  convertCommand->add_flag("--mark", convert.addMark, "draw the recording time into every picture");
  convertCommand->add_option("--system-dir", convert.systemDir,
                             "folder of SecStopCirc.bin, SecStopLin.bin, mask.bmp and locale.ini "
                             "(default: the working directory when it holds them, else the "
                             "program's folder)");
  convertCommand->add_flag("--yes", convert.assumeYes, "answer every question with Yes");
  convertCommand->add_flag("--quiet", convert.quiet, "no progress line");

  std::string infoSource;
  std::string infoSystemDir;
  bool infoJson = false;
  CLI::App* infoCommand =
      app.add_subcommand("info", "summarise a recording: blocks, sections, frames, faults");
  infoCommand->add_option("SOURCE", infoSource, "recording file")->required();
  infoCommand->add_option("--system-dir", infoSystemDir, "folder of the system files");
  infoCommand->add_flag("--json", infoJson, "print JSON");

  std::vector<std::string> verifyFiles;
  bool verifyJson = false;
  CLI::App* verifyCommand =
      app.add_subcommand("verify", "check the integrity mark of finished AVI files");
  // required() on a vector demands at least one file, so verify always checks something.
  verifyCommand->add_option("FILE", verifyFiles, "AVI files")->required();
  verifyCommand->add_flag("--json", verifyJson, "print JSON");

  CLI::App* codecsCommand = app.add_subcommand("codecs", "list the video compressors");

  ostrel::SheetCommandOptions sheet;
  CLI::App* sheetCommand = addSheetCommand(app, sheet);
  ostrel::StillCommandOptions still;
  CLI::App* stillCommand = addStillCommand(app, still);

  // CLI11 derives CallForHelp and CallForAllHelp from ParseError, so they must be caught first;
  // app.exit then prints the help and returns a success status.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // For real parse errors, app.exit prints the message and usage, but its own code is replaced
    // by BadUsage so the status matches the documented 2.
    app.exit(e);
    return ostrel::exitStatus(ostrel::ExitCode::BadUsage);
  }

  // With exactly one subcommand required, at most one of these parsed tests succeeds, and the
  // options it reads were filled by the parse above.
  if (convertCommand->parsed()) {
    return ostrel::runConvertCommand(convert);
  }
  if (infoCommand->parsed()) {
    return ostrel::runInfoCommand(infoSource, infoSystemDir, infoJson);
  }
  if (verifyCommand->parsed()) {
    return ostrel::runVerifyCommand(verifyFiles, verifyJson);
  }
  if (sheetCommand->parsed()) {
    return ostrel::runSheetCommand(sheet);
  }
  if (stillCommand->parsed()) {
    return ostrel::runStillCommand(still);
  }
  if (codecsCommand->parsed()) {
    return ostrel::runCodecsCommand();
  }
  // The fallback when no parsed test matched keeps every path returning a documented status.
  return ostrel::exitStatus(ostrel::ExitCode::BadUsage);
}
