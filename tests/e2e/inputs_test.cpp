// What ostrel makes of its inputs: `info` against what `convert` writes over recordings
// with faults, JSON output for file names that are not UTF-8, sources that never end, and
// the progress line on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "../media/avi_test_support.h"
#include "e2e_support.h"
#include "support/scratch_dir.h"

namespace ostrel::e2e {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Flips bytes of a recording at seeded random places, as a damaged medium would.
void mutate(const fs::path& file, unsigned seed, int flips) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  const auto size = static_cast<uint64_t>(fs::file_size(file));
  std::mt19937 random(seed);
  for (int i = 0; i < flips; ++i) {
    const uint64_t at = std::uniform_int_distribution<uint64_t>(0, size - 1)(random);
    f.seekg(static_cast<std::streamoff>(at));
    const int byte = f.get();
    f.seekp(static_cast<std::streamoff>(at));
    f.put(static_cast<char>(byte ^ (1 + random() % 255)));
  }
}

TEST(InfoAndConvert, InfoDescribesExactlyTheFilesConvertWrites) {
  struct Case {
    const char* name;
    std::string mkrec;
    unsigned mutationSeed = 0;  // 0: no mutation
  };
  const std::string base = "--size 64x48 --intra-every 10 --tone 300 ";
  const Case cases[] = {
      {"first intra of a section fails its check", base + "--frames 50 --sections 2 "
                                                          "--bad-frame-check 25"},
      {"bad frames and gaps over three sections",
       base + "--frames 60 --sections 3 --drop-frames 20,41-42 --bad-frame-check 5,33"},
      {"gap just before a section", base + "--bw --frames 40 --sections 2 --drop-frames 20"},
      {"damaged blocks", base + "--frames 60 --sections 2 --bad-block-check 6 --zero-blocks 3 "
                                "--unknown-blocks 2 --seed 5"},
      {"every section's first frame bad",
       base + "--frames 60 --sections 3 --bad-frame-check 0,20,40 --rate 7500"},
      {"cut in a frame", base + "--frames 40 --truncate 30000"},
      {"mutated 1", base + "--frames 60 --sections 2", 11},
      {"mutated 2", base + "--frames 60 --sections 3", 12},
      {"mutated 3", base + "--frames 60 --sections 2 --drop-frames 7", 13},
      {"mutated 4", base + "--frames 60", 14},
      {"mutated 5", base + "--frames 60 --sections 3 --bad-frame-check 30", 15},
      {"mutated 6", base + "--frames 60 --sections 2", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const fs::path rec = dir.path() / "rec.bin";
    makeRecording(rec, c.mkrec);
    if (c.mutationSeed != 0) {
      mutate(rec, c.mutationSeed, 12);
    }
    const RunResult info = run(kBin + "/ostrel info --json " + quoted(rec));
    ASSERT_TRUE(info.status == 0 || info.status == 4) << info.output;
    const nlohmann::json summary = nlohmann::json::parse(info.output);

    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    const RunResult converted = run(kBin + "/ostrel convert " + quoted(rec) + " " +
                                    quoted(out / "clip.avi") + " --yes --quiet --codec dib");
    ASSERT_TRUE(converted.status == 0 || converted.status == 3 || converted.status == 4)
        << converted.output;

    std::vector<std::string> expected;
    for (const nlohmann::json& section : summary["sections"]) {
      expected.push_back("clip" + section["file_suffix"].get<std::string>());
    }
    ASSERT_EQ(folderEntries(out), expected) << info.output;
    for (const nlohmann::json& section : summary["sections"]) {
      const std::string file =
          (out / ("clip" + section["file_suffix"].get<std::string>())).string();
      const test::ReadBack back = test::readBack(file, false);
      ASSERT_TRUE(back.opened) << file;
      EXPECT_EQ(back.decodedFrames, section["pictures"].get<int>()) << file;
      EXPECT_EQ(back.width, section["width"].get<int>()) << file;
      EXPECT_EQ(back.height, section["picture_height"].get<int>()) << file;
    }
  }
}

// Python's json module as the independent reader: it prints the field named `key` of the
// document (or of its first element), decoded from the "_hex" field when there is one.
std::string nameFromJsonByPython(const std::string& json, const std::string& key,
                                 const fs::path& scratch) {
  const fs::path file = scratch / "doc.json";
  std::ofstream(file, std::ios::binary) << json;
  const std::string script =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1],'rb'))\n"
      "d=d[0] if isinstance(d,list) else d\n"
      "k=sys.argv[2]\n"
      "sys.stdout.buffer.write(bytes.fromhex(d[k+'_hex']) if k+'_hex' in d "
      "else d[k].encode())\n";
  const fs::path scriptFile = scratch / "read.py";
  std::ofstream(scriptFile) << script;
  const RunResult r = run("python3 " + quoted(scriptFile) + " " + quoted(file) + " " + key);
  EXPECT_EQ(r.status, 0) << json;
  return r.output;
}

TEST(JsonOutput, NamesThatAreNotUtf8StayValidJsonAndComeBackWhole) {
  ScratchDir dir;
  const std::string name = "rec-\xff\xfe-\xc3(.bin";  // invalid bytes and a broken sequence
  const fs::path rec = dir.path() / name;
  makeRecording(rec, "--size 64x48 --frames 20");

  const RunResult info = run(kBin + "/ostrel info --json " + quoted(rec));
  ASSERT_EQ(info.status, 0);
  EXPECT_EQ(nameFromJsonByPython(info.output, "source", dir.path()), rec.string());

  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  ASSERT_EQ(run(kBin + "/ostrel convert " + quoted(rec) + " " + quoted(out / "c.avi") +
                " --yes --quiet --codec dib")
                .status,
            0);
  const fs::path avi = out /
                       "\xfe"
                       "clip.avi";
  fs::rename(out / "c_C_64x56_N1.avi", avi);
  const RunResult verify = run(kBin + "/ostrel verify --json " + quoted(avi));
  ASSERT_EQ(verify.status, 0) << verify.output;
  EXPECT_EQ(nameFromJsonByPython(verify.output, "file", dir.path()), avi.string());

  // A valid UTF-8 name is carried as it is, without the hex field.
  const fs::path plain = dir.path() / "récit.bin";
  fs::copy_file(rec, plain);
  const nlohmann::json doc =
      nlohmann::json::parse(run(kBin + "/ostrel info --json " + quoted(plain)).output);
  EXPECT_EQ(doc["source"], plain.string());
  EXPECT_FALSE(doc.contains("source_hex"));
}

// A bound Unix socket file in `folder` (its path kept short enough for the address).
class SocketFile {
 public:
  explicit SocketFile(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_DGRAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    std::memcpy(address.sun_path, text.c_str(), std::min(text.size(), sizeof address.sun_path - 1));
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~SocketFile() { ::close(fd_); }
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST(Sources, OnlyFilesThatEndAreReadAndTheRestIsRefusedAtOnce) {
  char made[] = "/tmp/ostrel-src-XXXXXX";  // short: a socket's path must fit its address
  ASSERT_NE(::mkdtemp(made), nullptr);
  const fs::path dir = made;
  struct Remove {
    fs::path dir;
    ~Remove() { fs::remove_all(dir); }
  } remove{dir};
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir / "folder";
  fs::create_directories(folder);
  SocketFile socket(dir / "sock");
  ASSERT_TRUE(socket.bound());

  struct Case {
    fs::path source;
    const char* reason;
  };
  const Case cases[] = {
      {fifo, "a FIFO"},
      {folder, "a folder"},
      {"/dev/null", "a character device"},
      {dir / "sock", "a socket"},
      {dir / "missing.bin", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.string());
    // `timeout` ends a run that would hang; the test then sees its status 124.
    const std::string t = "timeout 20 " + kBin + "/ostrel ";
    const fs::path result = dir / "result" / "clip.avi";
    const RunResult convert =
        run(t + "convert " + quoted(c.source) + " " + quoted(result) + " --yes 2>&1");
    EXPECT_EQ(convert.status, 6) << convert.output;
    EXPECT_NE(convert.output.find(c.reason), std::string::npos) << convert.output;
    EXPECT_FALSE(fs::exists(dir / "result")) << "a result folder was made";

    const RunResult info = run(t + "info " + quoted(c.source) + " 2>&1");
    EXPECT_EQ(info.status, 6) << info.output;
    EXPECT_NE(info.output.find(c.reason), std::string::npos) << info.output;

    const RunResult verify = run(t + "verify " + quoted(c.source));
    EXPECT_EQ(verify.status, 1) << verify.output;
    EXPECT_NE(verify.output.find(c.reason), std::string::npos) << verify.output;
  }
}

// Runs `argv` with a pseudo-terminal as its standard input, output and error, and returns
// every byte the program wrote to it.
std::string runOnTerminal(const std::vector<std::string>& args, int& status) {
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string bytes;
  if (pid < 0) {
    return bytes;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has ended and closed the terminal
    }
  }
  ::close(master);
  ::waitpid(pid, &status, 0);
  return bytes;
}

TEST(ProgressLine, EndsAtTheWholeRunIsClearedBeforeMessagesAndNeverFollowsTheOutcome) {
  ScratchDir dir;
  const fs::path rec = dir.path() / "rec.bin";
  makeRecording(rec, "--size 64x48 --frames 120 --sections 2 --tone 300");
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  int status = -1;
  const std::string bytes = runOnTerminal({kBin + "/ostrel", "convert", rec.string(),
                                           (out / "clip.avi").string(), "--yes", "--codec", "dib"},
                                          status);
  ASSERT_TRUE(WIFEXITED(status)) << bytes;
  ASSERT_EQ(WEXITSTATUS(status), 0) << bytes;

  const std::string kDraw = "\r";  // every drawing of the line begins at the line's start
  const std::string kClear = "\r\033[K";
  const size_t outcome = bytes.find("File successfully created");
  ASSERT_NE(outcome, std::string::npos) << bytes;
  // The last drawing before the outcome shows the whole run with every picture.
  const size_t lastDraw = bytes.rfind(kDraw + " 100 %", outcome);
  ASSERT_NE(lastDraw, std::string::npos) << bytes;
  EXPECT_NE(bytes.find("     120 pictures", lastDraw), std::string::npos) << bytes;
  // Then the line is cleared, and the message starts on the cleared line.
  EXPECT_EQ(bytes.find(kClear, lastDraw), outcome - kClear.size()) << bytes;
  // Nothing is drawn or cleared after the outcome: only the outcome and the files made.
  const std::string after = bytes.substr(outcome);
  EXPECT_EQ(after.find('%'), std::string::npos) << after;
  EXPECT_EQ(after.find("\033["), std::string::npos) << after;
}

// The AVI writer lives in a module of its own beside the program. A program whose module is
// missing still reads recordings, and the commands that need the writer refuse with the
// loader's reason instead of failing later or crashing.
TEST(WriterModule, MissingModuleRefusesConvertAndCodecsButNotInfo) {
  ScratchDir dir;
  const fs::path rec = dir.path() / "rec.bin";
  makeRecording(rec, "--size 64x48 --intra-every 10 --frames 30 --sections 2 --tone 300");
  const fs::path program = dir.path() / "alone";
  fs::create_directories(program);
  fs::copy_file(kBin + "/ostrel", program / "ostrel");
  fs::copy_file(fs::canonical(kBin + "/libveltra.so"), program / "libveltra.so");
  for (const char* file : {"SecStopCirc.bin", "SecStopLin.bin", "mask.bmp"}) {
    fs::copy_file(kBin + "/" + file, program / file);
  }
  const std::string alone = "cd " + quoted(dir.path()) + " && " + quoted(program / "ostrel");

  const RunResult info = run(alone + " info --json " + quoted(rec));
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.output, run(kBin + "/ostrel info --json " + quoted(rec)).output);

  const RunResult codecs = run(alone + " codecs 2>&1");
  EXPECT_EQ(codecs.status, 6);
  EXPECT_NE(codecs.output.find("AVI writer cannot be loaded: libostrel_avi.so"), std::string::npos)
      << codecs.output;

  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  const RunResult converted = run(alone + " convert --yes --codec dib " + quoted(rec) + " " +
                                  quoted(out / "clip.avi") + " 2>&1");
  EXPECT_EQ(converted.status, 6);
  EXPECT_NE(converted.output.find("libostrel_avi.so"), std::string::npos) << converted.output;
  EXPECT_TRUE(folderEntries(out).empty());
}

}  // namespace
}  // namespace ostrel::e2e
