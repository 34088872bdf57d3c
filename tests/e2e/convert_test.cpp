// The ostrel program on recordings made by ostrel-mkrec: exact pictures with the
// uncompressed compressor, names per section, audio, integrity marks, exit codes, and no
// temporary file left behind whatever the outcome.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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
#include "e2e_support.h"
#include "media/integrity_mark.h"
#include "media/work_file.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

extern char** environ;

namespace ostrel::e2e {
namespace {

namespace fs = std::filesystem;
using testing::readAll;
using testing::ScratchDir;

// A running ostrel, its standard output and error going to files.
struct Child {
  pid_t pid = -1;
  fs::path out;
  fs::path err;
  // The exit status, or -1 when the program did not exit by itself.
  int wait() const {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output() const { return text(out); }
  std::string errors() const { return text(err); }
  static std::string text(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
};

// Starts ostrel with `args`; `fileSizeLimit` (bytes) becomes the child's RLIMIT_FSIZE.
Child launch(const std::vector<std::string>& args, const fs::path& logFolder,
             rlim_t fileSizeLimit = RLIM_INFINITY) {
  static int launched = 0;
  Child child;
  child.out = logFolder / ("out" + std::to_string(launched) + ".txt");
  child.err = logFolder / ("err" + std::to_string(launched++) + ".txt");
  const std::string program = kBin + "/ostrel";
  std::vector<const char*> argv = {program.c_str()};
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  argv.push_back(nullptr);
  const std::string outPath = child.out.string();
  const std::string errPath = child.err.string();
  child.pid = fork();
  if (child.pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, STDIN_FILENO);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  return child;
}

// A file's bytes without the 512-byte mark at its end.
std::vector<uint8_t> withoutMark(std::vector<uint8_t> bytes) {
  bytes.resize(bytes.size() > kMarkBlockSize ? bytes.size() - kMarkBlockSize : 0);
  return bytes;
}

// Whether `folder` holds a temporary file of ours labelled `label`.
bool temporaryFileFor(const fs::path& folder, const std::string& label) {
  for (const std::string& name : folderEntries(folder)) {
    const std::optional<TemporaryName> parts = parseTemporaryFileName(name);
    if (parts && parts->label == label) {
      return true;
    }
  }
  return false;
}

// Waits until `folder` holds a temporary file of ours labelled `label` (at most 30 s).
void waitForTemporaryFile(const fs::path& folder, const std::string& label) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!temporaryFileFor(folder, label) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Waits until the files in `folder` hold at least `bytes` in all (at most 30 s); files may
// come and go meanwhile.
void waitForBytesInFolder(const fs::path& folder, std::uintmax_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    std::uintmax_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::uintmax_t size = it->file_size(error);
      total += error ? 0 : size;
      error.clear();
    }
    if (total >= bytes || std::chrono::steady_clock::now() >= deadline) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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

  const std::vector<uint8_t> expected = readAll(recon);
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

// Ctrl-C, SIGTERM and a closed terminal (SIGHUP) all cancel: the file being written is
// finished, marked and kept.
TEST_F(ConvertTest, InterruptFinishesAndKeepsTheFileBeingWritten) {
  const fs::path rec = dir.path() / "rec.bin";
  makeRecording(rec, "--size 176x144 --frames 300 --tone 440");
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    fs::remove_all(out());
    fs::create_directories(out());
    const fs::path file = out() / "clip_C_176x152_N1.avi";
    const Child child = launch(
        {"convert", rec.string(), (out() / "clip.avi").string(), "--yes", "--quiet"}, dir.path());
    // Interrupt once the output file is being written (under its temporary name).
    waitForTemporaryFile(out(), file.filename().string());
    kill(child.pid, signalNumber);
    EXPECT_EQ(child.wait(), 5);
    EXPECT_EQ(child.output(), "Break by user\nmade " + file.string() + "\n");
    EXPECT_EQ(folderEntries(out()), std::vector<std::string>{"clip_C_176x152_N1.avi"});
    EXPECT_EQ(run(kBin + "/ostrel verify " + quoted(file)).status, 0);
    const test::ReadBack back = test::readBack(file.string(), false);
    EXPECT_EQ(back.decodeErrors, 0);
    EXPECT_GT(back.decodedFrames, 0);
    EXPECT_LT(back.decodedFrames, 300);
  }
}

// A second interrupt is announced and gives the unfinished file up: no file, no debris.
// The second interrupt must arrive while the file is still being finished; on a loaded
// machine the run may finish first, which keeps the file as after one interrupt, and on a
// fast one every picture may be written before the first interrupt comes, which ends the run
// as a whole one; either way the scene is tried again until the second interrupt finds the
// file unfinished.
TEST_F(ConvertTest, SecondInterruptGivesTheUnfinishedFileUp) {
  const fs::path rec = dir.path() / "rec.bin";
  makeRecording(rec, "--size 352x288 --frames 800 --tone 440");
  bool gaveUp = false;
  for (int attempt = 0; attempt < 5 && !gaveUp; ++attempt) {
    SCOPED_TRACE(attempt);
    fs::remove_all(out());
    fs::create_directories(out());
    const Child child = launch({"convert", rec.string(), (out() / "clip.avi").string(), "--yes",
                                "--quiet", "--codec", "dib"},
                               dir.path());
    waitForTemporaryFile(out(), "clip_C_352x296_N1.avi");
    // Enough pictures for finishing the file to take a while (about 50 of the 800).
    waitForBytesInFolder(out(), std::uintmax_t{16} << 20);
    kill(child.pid, SIGINT);
    // The first interrupt is announced; a second one sent before would merge with it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (child.errors().find("interrupt again") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child.pid, SIGINT);
    const int status = child.wait();
    if (status == 0) {
      // Every picture was written before the first interrupt came.
      EXPECT_EQ(child.output(), "File successfully created\n");
      continue;
    }
    EXPECT_EQ(status, 5);
    EXPECT_EQ(child.output(), "Break by user\n");
    gaveUp = child.errors().find("interrupted again: the unfinished file is given up") !=
             std::string::npos;
    if (gaveUp) {
      EXPECT_TRUE(folderEntries(out()).empty());
    } else {
      // Finished before the second interrupt: the shortened file is whole.
      for (const std::string& name : folderEntries(out())) {
        EXPECT_EQ(readIntegrityMark((out() / name).string()).verdict, MarkVerdict::kIntact) << name;
      }
    }
  }
  EXPECT_TRUE(gaveUp) << "the second interrupt never arrived while the file was unfinished";
}

// A file-size limit fails the write at a chosen size: the run says which file is incomplete
// and why, ends with 7, and leaves no file and no temporary file behind.
TEST_F(ConvertTest, FileSizeLimitEndsTheRunNamingTheIncompleteFile) {
  const fs::path rec = dir.path() / "rec.bin";
  makeRecording(rec, "--size 64x48 --frames 60 --sections 2 --tone 300");
  const fs::path n1 = out() / "clip_C_64x56_N1.avi";
  ASSERT_EQ(convert(rec, "--codec dib").status, 0);
  const auto whole = static_cast<rlim_t>(fs::file_size(n1));
  struct Case {
    rlim_t limit;
    int status;
  };
  // The limit holds for the child's log files as well: none is below their size.
  for (const Case& c : {Case{4096, 7}, Case{whole / 2, 7}, Case{whole * 4, 0}}) {
    SCOPED_TRACE(c.limit);
    fs::remove_all(out());
    fs::create_directories(out());
    const Child child = launch({"convert", rec.string(), (out() / "clip.avi").string(), "--yes",
                                "--quiet", "--codec", "dib"},
                               dir.path(), c.limit);
    ASSERT_EQ(child.wait(), c.status) << child.output() << child.errors();
    if (c.status == 0) {
      for (const std::string& name : folderEntries(out())) {
        EXPECT_EQ(readIntegrityMark((out() / name).string()).verdict, MarkVerdict::kIntact);
      }
      EXPECT_EQ(folderEntries(out()).size(), 2u);
      continue;
    }
    EXPECT_EQ(child.output(), " System error \n" + n1.string() + ": " + errorText(EFBIG) + "\n");
    EXPECT_TRUE(folderEntries(out()).empty());
  }
}

// SIGKILL at many moments of a run: every file under a final name is complete and intact,
// and the next run into the folder clears what the killed runs left.
TEST_F(ConvertTest, KilledRunsLeaveOnlyCompleteFilesAndTheNextRunClearsTheirDebris) {
  const fs::path rec = dir.path() / "rec.bin";
  makeRecording(rec, "--size 176x144 --frames 150 --sections 3 --tone 440");
  fs::create_directories(out());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(convert(rec, "--codec dib").status, 0);
  const auto solo = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  fs::remove_all(out());
  fs::create_directories(out());
  constexpr int kMoments = 12;
  for (int moment = 0; moment < kMoments; ++moment) {
    SCOPED_TRACE(moment);
    const Child child = launch({"convert", rec.string(), (out() / "clip.avi").string(), "--yes",
                                "--quiet", "--codec", "dib"},
                               dir.path());
    std::this_thread::sleep_for(solo * moment / kMoments);
    kill(child.pid, SIGKILL);
    child.wait();
    for (const std::string& name : folderEntries(out())) {
      if (!parseTemporaryFileName(name)) {
        EXPECT_EQ(readIntegrityMark((out() / name).string()).verdict, MarkVerdict::kIntact) << name;
      }
    }
  }
  ASSERT_EQ(run(kBin + "/ostrel convert " + quoted(rec) + " " + quoted(out() / "next.avi") +
                " --yes --quiet --codec dib >/dev/null")
                .status,
            0);
  for (const std::string& name : folderEntries(out())) {
    EXPECT_FALSE(parseTemporaryFileName(name).has_value()) << name;
    EXPECT_EQ(readIntegrityMark((out() / name).string()).verdict, MarkVerdict::kIntact) << name;
  }
}

// Two runs into one folder at the same time make exactly the files of two runs alone (all
// but the mark, which holds the clock and the path); nothing is shared between them.
TEST_F(ConvertTest, ConcurrentRunsIntoOneFolderEqualTheirSoloRuns) {
  const fs::path a = dir.path() / "a.bin";
  const fs::path b = dir.path() / "b.bin";
  makeRecording(a, "--size 176x144 --frames 150 --sections 2 --tone 440 --seed 1");
  makeRecording(b, "--size 176x144 --frames 150 --sections 2 --tone 900 --seed 2 --rate 7500");
  for (const char* codec : {"dib", "ffv1"}) {
    SCOPED_TRACE(codec);
    const fs::path solo = dir.path() / "solo";
    const fs::path shared = dir.path() / "shared";
    fs::remove_all(solo);
    fs::remove_all(shared);
    fs::create_directories(solo / "a");
    fs::create_directories(solo / "b");
    fs::create_directories(shared);
    for (const auto& [source, result] :
         {std::pair{a, solo / "a" / "clip.avi"}, std::pair{b, solo / "b" / "clip.avi"}}) {
      ASSERT_EQ(launch({"convert", source.string(), result.string(), "--quiet", "--codec", codec},
                       dir.path())
                    .wait(),
                0);
    }
    const Child first =
        launch({"convert", a.string(), (shared / "a.avi").string(), "--quiet", "--codec", codec},
               dir.path());
    const Child second =
        launch({"convert", b.string(), (shared / "b.avi").string(), "--quiet", "--codec", codec},
               dir.path());
    EXPECT_EQ(first.wait(), 0) << first.errors();
    EXPECT_EQ(second.wait(), 0) << second.errors();
    const std::vector<std::string> expected = {"a_C_176x152_N1.avi", "a_C_176x152_N2.avi",
                                               "b_C_176x152_N1.avi", "b_C_176x152_N2.avi"};
    ASSERT_EQ(folderEntries(shared), expected);
    for (const std::string& name : expected) {
      const fs::path made = shared / name;
      const fs::path alone = solo / name.substr(0, 1) / ("clip" + name.substr(1));
      EXPECT_EQ(readIntegrityMark(made.string()).verdict, MarkVerdict::kIntact) << name;
      EXPECT_TRUE(withoutMark(readAll(made)) == withoutMark(readAll(alone))) << name;
    }
  }
}

// Two runs writing the same names at the same time: each one either makes the files or
// refuses because the other is writing them; what is made equals a run alone.
TEST_F(ConvertTest, ConcurrentRunsOnTheSameNamesNeverMixTheirFiles) {
  const fs::path a = dir.path() / "a.bin";
  makeRecording(a, "--size 176x144 --frames 150 --sections 2 --tone 440");
  const fs::path solo = dir.path() / "solo";
  fs::create_directories(solo);
  ASSERT_EQ(
      launch({"convert", a.string(), (solo / "clip.avi").string(), "--quiet", "--codec", "dib"},
             dir.path())
          .wait(),
      0);
  fs::create_directories(out());
  const std::vector<std::string> args = {
      "convert", a.string(), (out() / "clip.avi").string(), "--quiet", "--yes", "--codec", "dib"};
  const Child first = launch(args, dir.path());
  const Child second = launch(args, dir.path());
  int made = 0;
  for (const Child* child : {&first, &second}) {
    const int status = child->wait();
    if (status == 0) {
      ++made;
    } else {
      EXPECT_EQ(status, 7);
      EXPECT_NE(child->output().find("is writing this file"), std::string::npos) << child->output();
    }
  }
  EXPECT_GE(made, 1);
  for (const std::string& name : folderEntries(out())) {
    EXPECT_FALSE(parseTemporaryFileName(name).has_value()) << name;
    EXPECT_EQ(readIntegrityMark((out() / name).string()).verdict, MarkVerdict::kIntact) << name;
    EXPECT_TRUE(withoutMark(readAll(out() / name)) == withoutMark(readAll(solo / name))) << name;
  }
}

// Links named like temporary files, files of the user's and the source itself are never
// written through, replaced or removed.
TEST_F(ConvertTest, HostileFolderLosesNothing) {
  const fs::path rec = dir.path() / "rec.bin";
  makeRecording(rec, "--size 64x48 --frames 60 --sections 2 --tone 300");
  fs::create_directories(out());
  const fs::path victim = dir.path() / "victim.txt";
  std::ofstream(victim) << "keep me";
  fs::create_symlink(victim, out() / "~avi.wav");
  fs::create_symlink(victim, out() / "clip_C_64x56_N1.avi.spool");
  std::ofstream(out() / "clip_C_64x56_N2.avi.spool") << "the user's";
  const RunResult r = convert(rec, "--codec dib");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(readAll(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  EXPECT_TRUE(fs::is_symlink(out() / "~avi.wav"));
  EXPECT_TRUE(fs::is_symlink(out() / "clip_C_64x56_N1.avi.spool"));
  EXPECT_EQ(readAll(out() / "clip_C_64x56_N2.avi.spool").size(), 10u);

  // The source named like an output is refused even with --yes.
  const fs::path named = out() / "clip_C_64x56_N1.avi";
  fs::remove(named);
  fs::copy_file(rec, named);
  const std::vector<uint8_t> before = readAll(named);
  const RunResult refused = run(kBin + "/ostrel convert " + quoted(named) + " " +
                                quoted(out() / "clip.avi") + " --yes --quiet --codec dib");
  EXPECT_EQ(refused.status, 8);
  EXPECT_NE(refused.output.find(named.string() +
                                ": this is the source recording; it is never replaced\n"),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(readAll(named), before);
}

// An existing output is replaced only after Yes; without a terminal the answer is No.
TEST_F(ConvertTest, ExistingOutputIsReplacedOnlyAfterYes) {
  const fs::path rec = dir.path() / "rec.bin";
  makeRecording(rec, "--size 64x48 --frames 20");
  fs::create_directories(out());
  const fs::path existing = out() / "clip_C_64x56_N1.avi";
  std::ofstream(existing) << "old";
  const std::string command =
      kBin + "/ostrel convert " + quoted(rec) + " " + quoted(out() / "clip.avi") + " --quiet";
  const RunResult no = run(command + " 2>/dev/null");
  EXPECT_EQ(no.status, 8);
  EXPECT_EQ(no.output, existing.string() + " exists. Replace it?\n");
  EXPECT_EQ(readAll(existing).size(), 3u);
  const RunResult yes = run(command + " --yes");
  EXPECT_EQ(yes.status, 0) << yes.output;
  EXPECT_EQ(readIntegrityMark(existing.string()).verdict, MarkVerdict::kIntact);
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
}  // namespace ostrel::e2e
