// The ostrel program on recordings made by ostrel-mkrec: exact pictures with the
// uncompressed compressor, names per section, audio, integrity marks, exit codes, and no
// temporary file left behind whatever the outcome.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../media/avi_test_support.h"
#include "../media/scratch_dir.h"
#include "e2e_support.h"

extern char** environ;

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

using e2e::folderEntries;
using e2e::kBin;
using e2e::makeRecording;
using e2e::quoted;
using e2e::run;
using e2e::RunResult;

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class ConvertTest : public ::testing::Test {
 protected:
  fs::path out() const { return dir.path() / "out"; }
  RunResult convert(const fs::path& source, const std::string& options) {
    fs::create_directories(out());
    return run(kBin + "/ostrel convert " + quoted(source) + " " + quoted(out() / "clip.avi") +
               " --yes --quiet " + options);
  }
  ScratchDir dir;
};

TEST_F(ConvertTest, UncompressedPicturesEqualTheDecoderOutputSectionBySection) {
  const fs::path rec = dir.path() / "rec.bin";
  const fs::path recon = dir.path() / "recon.bgr";
  // Two sections; the first has a counter gap (repeats) and enough sound for an audio
  // stream, the second is short and slow (7500 samples/s): too little sound to keep.
  makeRecording(rec,
                "--size 64x48 --frames 70 --intra-every 10 --sections 2 --tone 300 "
                "--drop-frames 12-13 --seed 3",
                recon);
  const RunResult r = convert(rec, "--codec dib");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string n1 = (out() / "clip_C_64x56_N1.avi").string();
  const std::string n2 = (out() / "clip_C_64x56_N2.avi").string();
  EXPECT_EQ(r.output, "File successfully created\nmade " + n1 + "\nmade " + n2 + "\n");
  EXPECT_EQ(folderEntries(out()),
            (std::vector<std::string>{"clip_C_64x56_N1.avi", "clip_C_64x56_N2.avi"}));

  const std::vector<uint8_t> expected = readFile(recon);
  constexpr size_t kWidth = 64;
  constexpr size_t kRows = 48;
  constexpr size_t kFrameBytes = kWidth * kRows * 3;
  size_t picture = 0;
  for (const std::string& file : {n1, n2}) {
    const test::ReadBack back = test::readBack(file, true);
    ASSERT_TRUE(back.opened) << file;
    EXPECT_EQ(back.decodeErrors, 0);
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 48);
    for (const std::vector<uint8_t>& frame : back.bgrFrames) {
      ASSERT_LE((picture + 1) * kFrameBytes, expected.size()) << "more pictures than made";
      // The reconstruction is stored bottom line first, the read-back top line first.
      for (size_t y = 0; y < kRows; ++y) {
        const uint8_t* want =
            expected.data() + picture * kFrameBytes + (kRows - 1 - y) * kWidth * 3;
        ASSERT_TRUE(std::equal(want, want + kWidth * 3, frame.data() + y * kWidth * 3))
            << file << " picture " << picture << " row " << y;
      }
      ++picture;
    }
  }
  EXPECT_EQ(picture * kFrameBytes, expected.size()) << "pictures missing";

  // Sound: kept when the section holds enough of it, in step with the pictures.
  const test::ReadBack first = test::readBack(n1, false);
  ASSERT_TRUE(first.hasAudio);
  EXPECT_EQ(first.channels, 1);
  const double seconds = first.decodedFrames / 25.0;
  EXPECT_NEAR(static_cast<double>(first.audioBytes.size()), seconds * first.sampleRate,
              0.1 * seconds * first.sampleRate);
}

TEST_F(ConvertTest, ShortQuietSectionGetsNoAudioStream) {
  const fs::path rec = dir.path() / "rec.bin";
  makeRecording(rec, "--size 64x48 --frames 12 --intra-every 4 --rate 7500 --tone 300");
  const RunResult r = convert(rec, "--codec dib");
  ASSERT_EQ(r.status, 0) << r.output;
  const test::ReadBack back = test::readBack((out() / "clip_C_64x56_N1.avi").string(), false);
  EXPECT_GT(back.decodedFrames, 0);
  EXPECT_FALSE(back.hasAudio);
}

TEST_F(ConvertTest, DivxOutputDecodesAndItsMarkBreaksWithOneByte) {
  const fs::path rec = dir.path() / "rec.bin";
  makeRecording(rec, "--size 176x144 --frames 50 --tone 440");
  ASSERT_EQ(convert(rec, "").status, 0);
  const fs::path file = out() / "clip_C_176x152_N1.avi";
  const test::ReadBack back = test::readBack(file.string(), false);
  EXPECT_EQ(back.decodeErrors, 0);
  EXPECT_GE(back.decodedFrames, 49);
  EXPECT_TRUE(back.hasAudio);

  const RunResult intact = run(kBin + "/ostrel verify " + quoted(file));
  EXPECT_EQ(intact.status, 0);
  EXPECT_EQ(intact.output, file.string() + ": intact\n");
  {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(1000);
    const char c = static_cast<char>(f.get());
    f.seekp(1000);
    f.put(static_cast<char>(c ^ 0x01));
  }
  const RunResult changed = run(kBin + "/ostrel verify --json " + quoted(file));
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.output.find("\"intact\": false"), std::string::npos) << changed.output;
}

TEST_F(ConvertTest, FailedRunsReportInOrderAndLeaveNoTemporaryFiles) {
  struct Case {
    const char* name;
    std::string mkrecOptions;  // empty: a 0-byte file
    int status;
    std::string output;
  };
  const Case cases[] = {
      {"empty.bin", "", 4, "Error open resource file\nThere are no video data in source file\n"},
      {"cut.bin", "--size 64x48 --frames 20 --truncate 600", 3,
       "There are no video data in source file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path rec = dir.path() / c.name;
    if (c.mkrecOptions.empty()) {
      std::ofstream(rec).close();
    } else {
      makeRecording(rec, c.mkrecOptions);
    }
    const RunResult r = convert(rec, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.output, c.output);
    EXPECT_TRUE(folderEntries(out()).empty());
  }
}

TEST_F(ConvertTest, InterruptFinishesAndKeepsTheFileBeingWritten) {
  const fs::path rec = dir.path() / "rec.bin";
  makeRecording(rec, "--size 176x144 --frames 300 --tone 440");
  fs::create_directories(out());
  const std::string program = kBin + "/ostrel";
  const std::string source = rec.string();
  const std::string result = (out() / "clip.avi").string();
  const std::string log = (dir.path() / "log.txt").string();
  std::vector<const char*> argv = {program.c_str(), "convert", source.c_str(), result.c_str(),
                                   "--yes",         "--quiet", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr,
                        const_cast<char* const*>(argv.data()), environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
  // Interrupt once the output file exists (the first picture is being written).
  const fs::path file = out() / "clip_C_176x152_N1.avi";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  std::ifstream in(log);
  const std::string output((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(output, "Break by user\nmade " + file.string() + "\n");
  EXPECT_EQ(folderEntries(out()), std::vector<std::string>{"clip_C_176x152_N1.avi"});
  EXPECT_EQ(run(kBin + "/ostrel verify " + quoted(file)).status, 0);
  const test::ReadBack back = test::readBack(file.string(), false);
  EXPECT_EQ(back.decodeErrors, 0);
  EXPECT_GT(back.decodedFrames, 0);
  EXPECT_LT(back.decodedFrames, 300);
}

TEST_F(ConvertTest, InfoCountsSectionsFramesAndFaults) {
  const fs::path rec = dir.path() / "rec.bin";
  makeRecording(rec,
                "--size 64x48 --frames 60 --intra-every 10 --sections 2 --tone 300 "
                "--bad-frame-check 15 --zero-blocks 2 --unknown-blocks 1 --start-time 23:59:58");
  const RunResult r = run(kBin + "/ostrel info --json " + quoted(rec));
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* part : {"\"zero\": 2", "\"unknown\": 1", "\"section_marks\": 1", "\"number\": 2",
                           "\"first_stamp\": \"23:59:58.00\"", "\"bad_frames\": 1"}) {
    EXPECT_NE(r.output.find(part), std::string::npos) << part << " in\n" << r.output;
  }
}

TEST_F(ConvertTest, ResultWithoutFolderIsBadUsageAndRefusedQuestionsStop) {
  const fs::path rec = dir.path() / "rec.bin";
  makeRecording(rec, "--size 64x48 --frames 20");
  const RunResult bare = run(kBin + "/ostrel convert " + quoted(rec) + " clip.avi --quiet");
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.output, "Incorrect path to result file\n");
  // No terminal and no --yes: the question of the missing folder is answered No.
  const RunResult refused =
      run(kBin + "/ostrel convert " + quoted(rec) + " " +
          quoted(dir.path() / "a" / "b" / "clip.avi") + " --quiet 2>/dev/null");
  EXPECT_EQ(refused.status, 8);
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
}

}  // namespace
}  // namespace ostrel
