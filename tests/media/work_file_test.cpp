// The run's temporary files: their names, exclusive creation, the final rename that never
// follows a link, the clean-up that removes only a dead run's files, and the fault seam.
#include "media/work_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_fault_plan.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using test::FailNth;
using testing::readAll;
using testing::ScratchDir;

// WorkFile::create, clearDeadRunDebris and liveWriterOf are given the folder as a string with a
// trailing slash.
std::string folderOf(const ScratchDir& dir) {
  return dir.path().string() + "/";
}

// The unnamed stream is written and then closed at the end of the statement, so the text is on
// disk before the next line.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
  const std::vector<uint8_t> bytes = readAll(path);
  return std::string(bytes.begin(), bytes.end());
}

// The name is built as dot, "ostrel", the process number, the serial, and then the label.
// parseTemporaryFileName must give back all three parts unchanged.
TEST(TemporaryNames, OnlyOurOwnPatternIsRecognised) {
  const std::string name = temporaryFileName("clip_C_64x56_N1.avi", 4711, 3);
  EXPECT_EQ(name, ".ostrel-4711-3.clip_C_64x56_N1.avi");
  const std::optional<TemporaryName> parts = parseTemporaryFileName(name);
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->label, "clip_C_64x56_N1.avi");
  EXPECT_EQ(parts->process, 4711u);
  EXPECT_EQ(parts->serial, 3u);
  // The rejected names cover a missing leading dot, an empty label, a non-numeric or empty process
  // or serial, a missing serial, and plain user file names.
  for (const char* foreign : {"~avi.wav", "clip.avi.spool", ".ostrel-12-3.", ".ostrel-x-3.a",
                              ".ostrel-12.a", "ostrel-1-2.a", ".ostrel--2.a", ".ostrel-1-.a"}) {
    EXPECT_FALSE(parseTemporaryFileName(foreign).has_value()) << foreign;
  }
}

// The final name is a symbolic link to another file, and committing must replace the link itself.
TEST(WorkFile, CommitNamesTheCompleteFileAndReplacesALinkNotItsTarget) {
  ScratchDir dir;
  const fs::path victim = dir.path() / "victim.txt";
  writeText(victim, "keep me");
  const fs::path finalPath = dir.path() / "out.avi";
  fs::create_symlink(victim, finalPath);

  int error = 0;
  std::unique_ptr<WorkFile> file = WorkFile::create(folderOf(dir), "out.avi", error);
  ASSERT_NE(file, nullptr) << error;
  // The file being written carries the temporary pattern, not the final name.
  EXPECT_TRUE(parseTemporaryFileName(fs::path(file->path()).filename().string()));
  ASSERT_TRUE(file->write("content", 7));
  ASSERT_TRUE(file->commit(finalPath.string()));
  file.reset();  // a committed file stays

  EXPECT_FALSE(fs::is_symlink(finalPath));
  EXPECT_EQ(readText(finalPath), "content");
  EXPECT_EQ(readText(victim), "keep me");
  // Exactly two entries remain, victim.txt and out.avi, so the temporary name is gone after the
  // commit.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);
}

TEST(WorkFile, EveryCheckedOperationThatFailsLeavesNoFileAtAll) {
  // Each pass arms the fault plan for one operation kind. The test expects the injected failure to
  // be reported by error() as ENOSPC.
  for (const FileOp op : {FileOp::Write, FileOp::Flush, FileOp::Close, FileOp::Rename}) {
    SCOPED_TRACE(static_cast<int>(op));
    ScratchDir dir;
    const fs::path finalPath = dir.path() / "out.avi";
    FailNth fault(op, 1);
    int error = 0;
    std::unique_ptr<WorkFile> file = WorkFile::create(folderOf(dir), "out.avi", error);
    ASSERT_NE(file, nullptr);
    const std::vector<uint8_t> bytes(200000, 7);  // beyond the write buffer
    const bool written = file->write(bytes.data(), bytes.size());
    // Commit runs only if the buffered write reported success. Either way, the write and the
    // commit together must not both succeed.
    EXPECT_FALSE(written && file->commit(finalPath.string()));
    EXPECT_TRUE(fault.fired);
    EXPECT_EQ(file->error(), ENOSPC);
    // Destroying an uncommitted file must take its temporary file with it, leaving the folder
    // empty.
    file.reset();
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(WorkFile, CleanUpRemovesOnlyUnheldFilesOfOurPattern) {
  ScratchDir dir;
  const std::string folder = folderOf(dir);
  const fs::path source = dir.path() / "source.bin";
  writeText(source, "recording");
  const fs::path victim = dir.path() / "victim.txt";
  writeText(victim, "keep me");

  // Debris is named under a process number that has ended, so that number's files count as those
  // of a dead run.
  const std::uint64_t ended = test::endedProcessNumber();
  const std::string dead = temporaryFileName("clip.avi", ended, 1);
  writeText(dir.path() / dead, "debris");
  const std::string linked = temporaryFileName("clip.avi.spool", ended, 2);
  fs::create_symlink(victim, dir.path() / linked);
  const std::string folderLike = temporaryFileName("x", ended, 3);
  fs::create_directory(dir.path() / folderLike);
  const std::string sourceLike = temporaryFileName("~avi.wav", ended, 4);
  // A file of a live process that holds no lock yet (it has only just created it).
  const std::string fresh =
      temporaryFileName("fresh.avi", static_cast<std::uint64_t>(::getppid()), 5);
  writeText(dir.path() / fresh, "being made");
  // The hard link shares the source's file identity, which is passed to the clean-up below, so the
  // link must survive even though its name matches the pattern.
  fs::create_hard_link(source, dir.path() / sourceLike);
  const std::vector<std::string> usersOwn = {"~avi.wav", "clip.avi.spool", "clip.avi"};
  for (const std::string& name : usersOwn) {
    writeText(dir.path() / name, "the user's");
  }
  int error = 0;
  std::unique_ptr<WorkFile> live = WorkFile::create(folder, "live.avi", error);
  ASSERT_NE(live, nullptr);

  // Of everything planted, only the plain file of the dead run is removed. The symlink, the
  // folder, the link to the source, the live run's file, the unlocked file of the live parent
  // process and the user's own files all stay.
  const std::vector<std::string> removed =
      clearDeadRunDebris(folder, fileIdentityOf(source.string(), true));
  EXPECT_EQ(removed, std::vector<std::string>{dead});
  EXPECT_FALSE(fs::exists(dir.path() / dead));
  EXPECT_TRUE(fs::is_symlink(dir.path() / linked));
  EXPECT_EQ(readText(victim), "keep me");
  EXPECT_TRUE(fs::is_directory(dir.path() / folderLike));
  EXPECT_EQ(readText(dir.path() / sourceLike), "recording");
  EXPECT_TRUE(fs::exists(live->path()));
  EXPECT_TRUE(fs::exists(dir.path() / fresh));
  for (const std::string& name : usersOwn) {
    EXPECT_EQ(readText(dir.path() / name), "the user's") << name;
  }
}

// liveWriterOf reports the process number of a locked temporary file for the given label, or
// nullopt when there is none.
TEST(WorkFile, AnotherLiveRunWritingTheSameNameIsFound) {
  ScratchDir dir;
  const std::string folder = folderOf(dir);
  // Another process's file, held the way a live run holds it.
  const fs::path other = dir.path() / temporaryFileName("clip.avi", 999998, 0);
  // O_EXCL creation and an exclusive non-blocking flock hold the file the way the comment above
  // describes.
  const int fd = ::open(other.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(liveWriterOf(folder, "clip.avi"), std::optional<std::uint64_t>(999998));
  EXPECT_EQ(liveWriterOf(folder, "other.avi"), std::nullopt);
  // This run's own files never count.
  int error = 0;
  std::unique_ptr<WorkFile> own = WorkFile::create(folder, "mine.avi", error);
  ASSERT_NE(own, nullptr);
  // A file held by this process is not reported, even though it is locked.
  EXPECT_EQ(liveWriterOf(folder, "mine.avi"), std::nullopt);
  ::close(fd);  // the other run has ended: its file is debris now
  // Closing the descriptor releases the lock, so the same file is no longer taken as a live
  // writer.
  EXPECT_EQ(liveWriterOf(folder, "clip.avi"), std::nullopt);
}

}  // namespace
}  // namespace ostrel
