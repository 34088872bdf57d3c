// ostrel: converts recorder recordings into AVI files from the command line.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "commands.h"

namespace {

constexpr const char* kExitCodes =
    "Exit status of convert:\n"
    "  0  File successfully created\n"
    "  2  bad usage (wrong arguments, unknown compressor, result path without a folder)\n"
    "  3  There are no video data in source file\n"
    "  4  Error open resource file (read error; what was written is kept)\n"
    "  5  Break by user (Ctrl-C; what was written is finished and kept)\n"
    "  6  preparation failed (system files, source, decoder library or mask)\n"
    "  7  System error: an output file could not be created or written completely\n"
    "     (it is removed; earlier files are kept)\n"
    "  8  result path refused (a question answered No, an existing file kept, the folder\n"
    "     not creatable, or an output that is the source)\n"
    "info: 0; 4 when the recording cannot be read to its end; 6 when the system files or\n"
    "the source cannot be read. verify: 0 only when every file is intact, else 1.";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ostrel: converts the recording of the miniature recorder into AVI files."};
  app.name("ostrel");
  app.footer(kExitCodes);
  app.require_subcommand(1);

  ostrel::ConvertOptions convert;
  CLI::App* convertCommand = app.add_subcommand(
      "convert", "convert SOURCE into one AVI file per recording section, named from RESULT");
  convertCommand->add_option("SOURCE", convert.source, "recording file")->required();
  convertCommand->add_option("RESULT", convert.result, "result path, e.g. out/video.avi")
      ->required();
  convertCommand->add_option("--codec", convert.codec,
                             "video compressor (see ostrel codecs); default divx, or dib "
                             "(uncompressed, with a note) where divx is not installed");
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
  verifyCommand->add_option("FILE", verifyFiles, "AVI files")->required();
  verifyCommand->add_flag("--json", verifyJson, "print JSON");

  CLI::App* codecsCommand = app.add_subcommand("codecs", "list the video compressors");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return ostrel::exitStatus(ostrel::ExitCode::BadUsage);
  }

  if (convertCommand->parsed()) {
    return ostrel::runConvertCommand(convert);
  }
  if (infoCommand->parsed()) {
    return ostrel::runInfoCommand(infoSource, infoSystemDir, infoJson);
  }
  if (verifyCommand->parsed()) {
    return ostrel::runVerifyCommand(verifyFiles, verifyJson);
  }
  if (codecsCommand->parsed()) {
    return ostrel::runCodecsCommand();
  }
  return ostrel::exitStatus(ostrel::ExitCode::BadUsage);
}
