// The command line's own rules: where the system files are taken from, the exit status of
// each outcome, and the progress line.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ostrel {
namespace {

TEST(CommandLine, StartFolderIsTheWorkingFolderOnlyWhenItHoldsTheSystemFiles) {
  const auto holds = [](const std::string& folder) { return folder == "/data/"; };
  EXPECT_EQ(chooseStartFolder("/data/", "/opt/ostrel/", holds), "/data/");
  EXPECT_EQ(chooseStartFolder("/home/u/", "/opt/ostrel/", holds), "/opt/ostrel/");
  // Without a known program folder the working folder stays (and preparation reports it).
  EXPECT_EQ(chooseStartFolder("/home/u/", "", holds), "/home/u/");
}

TEST(CommandLine, InstalledProgramFindsTheSystemFilesInShareBesideItsFolder) {
  struct Case {
    std::set<std::string> holding;
    std::string expected;
  };
  const Case cases[] = {
      {{"/usr/share/ostrel/"}, "/usr/share/ostrel/"},
      // The program's own folder wins over the installed layout (a portable folder).
      {{"/usr/bin/", "/usr/share/ostrel/"}, "/usr/bin/"},
      // The working folder wins over both.
      {{"/home/u/", "/usr/bin/", "/usr/share/ostrel/"}, "/home/u/"},
      // Nowhere: the program's folder, which the preparation's message then names.
      {{}, "/usr/bin/"},
  };
  for (const Case& c : cases) {
    const auto holds = [&](const std::string& folder) { return c.holding.count(folder) != 0; };
    EXPECT_EQ(chooseStartFolder("/home/u/", "/usr/bin/", holds), c.expected);
  }
  EXPECT_EQ(installedSystemFolder("/opt/ostrel/bin/"), "/opt/ostrel/share/ostrel/");
}

TEST(CommandLine, EveryOutcomeHasItsOwnExitStatusAndOnlySuccessIsZero) {
  const ConversionOutcome outcomes[] = {
      ConversionOutcome::Success,          ConversionOutcome::NoVideo,
      ConversionOutcome::Cancelled,        ConversionOutcome::ReadError,
      ConversionOutcome::OutputNotCreated, ConversionOutcome::PreparationFailed};
  std::set<int> seen;
  for (const ConversionOutcome outcome : outcomes) {
    const int status = exitStatus(exitCodeFor(outcome));
    EXPECT_TRUE(seen.insert(status).second) << "status " << status << " used twice";
    EXPECT_NE(status, exitStatus(ExitCode::BadUsage));
    EXPECT_EQ(status == 0, outcome == ConversionOutcome::Success);
  }
}

TEST(CommandLine, ProgressLineTellsSpeedAndTimeLeftOnceKnown) {
  EXPECT_EQ(formatProgressLine({0, 0, 0, 0.0}), "   0 %         0 pictures      0 bad");
  const std::string line = formatProgressLine({25, 500, 3, 10.0});
  EXPECT_NE(line.find("  25 %"), std::string::npos) << line;
  EXPECT_NE(line.find("500 pictures"), std::string::npos) << line;
  EXPECT_NE(line.find("3 bad"), std::string::npos) << line;
  EXPECT_NE(line.find("50.0 pictures/s"), std::string::npos) << line;
  EXPECT_NE(line.find("0:30 left"), std::string::npos) << line;  // 10 s for 25 %
  EXPECT_NE(formatProgressLine({1, 10, 0, 40.0}).find("1:06:00 left"), std::string::npos);
  EXPECT_EQ(formatProgressLine({100, 500, 0, 10.0}).find("left"), std::string::npos);
}

}  // namespace
}  // namespace ostrel
