// The trace channel as a viewer receives it: the datagram's fields, the sender's process,
// a viewer that stops reading (the sender never waits, and the viewer learns how many
// lines were lost), and a trace folder that is not the user's own (nothing is sent).
// Every test listens under a name of its own, never the viewer's usual one.
#include "pipeline/trace.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "pipeline/trace_viewer.h"

namespace ostrel {
namespace {

std::string uniqueName(const char* what) {
  return std::string("ostrel-test-") + what + "-" + std::to_string(::getpid());
}

TraceViewerSocket openViewer(const std::string& name) {
  std::string error;
  std::optional<TraceViewerSocket> viewer = TraceViewerSocket::open(name, error);
  if (!viewer) {
    ADD_FAILURE() << error;
    std::abort();
  }
  return std::move(*viewer);
}

// The next line the viewer receives within a second; none fails the test.
ReceivedTraceLine nextLine(TraceViewerSocket& viewer) {
  std::optional<ReceivedTraceLine> line = viewer.receive(1000);
  if (!line) {
    ADD_FAILURE() << "no line arrived within a second";
    return {};
  }
  return *line;
}

// A datagram socket bound at `path` as a viewer binds it, for a socket that is not ours.
int bindSocketAt(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  return fd;
}

TEST(TraceChannel, SendsTagTextZeroAndTheSenderToAListeningViewerAndNothingOtherwise) {
  const std::string name = uniqueName("lines");
  TraceChannel channel(name);
  {
    TraceViewerSocket viewer = openViewer(name);
    EXPECT_EQ(channel.traceText("a"), 1);
    const ReceivedTraceLine line = nextLine(viewer);
    EXPECT_EQ(line.text, "a");
    EXPECT_EQ(line.droppedBefore, 0u);
    EXPECT_EQ(line.pid, ::getpid());
    EXPECT_EQ(line.uid, ::geteuid());

    EXPECT_NE(channel.traceFormat("Fpointer %d BlockNum %d ", 42, 1234), 0);
    EXPECT_EQ(nextLine(viewer).text, "Fpointer 42 BlockNum 1234 ");

    const std::string longLine(3000, 'x');
    EXPECT_NE(channel.traceFormat("%s!", longLine.c_str()), 0);
    EXPECT_EQ(nextLine(viewer).text, std::string(kTraceLineMax, 'x'));
  }
  // The viewer has gone: the next line finds no one, and a line without a viewer is not
  // counted as lost.
  EXPECT_EQ(channel.traceText("a"), 0);
  EXPECT_EQ(channel.droppedLines(), 0u);
  // A viewer that starts again is not asked for at once, but a moment later it gets the
  // lines.
  TraceViewerSocket viewer = openViewer(name);
  EXPECT_EQ(channel.traceText("soon"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(channel.traceText("now"), 1);
  EXPECT_EQ(nextLine(viewer).text, "now");
}

TEST(TraceChannel, AViewerThatStopsReadingNeverHoldsTheSenderUpAndLearnsWhatWasLost) {
  const std::string name = uniqueName("stalled");
  TraceViewerSocket viewer = openViewer(name);
  TraceChannel channel(name);
  // Far more lines than a socket queue holds; each send returns at once.
  constexpr int kLines = 20000;
  int taken = 0;
  for (int i = 0; i < kLines; ++i) {
    taken += channel.traceFormat(" Corr +%d", i);
  }
  ASSERT_LT(taken, kLines);
  EXPECT_EQ(channel.droppedLines(), static_cast<uint32_t>(kLines - taken));

  int received = 0;
  while (viewer.receive(0)) {
    ++received;
  }
  EXPECT_EQ(received, taken);
  ASSERT_EQ(channel.traceText("after"), 1);
  const ReceivedTraceLine line = nextLine(viewer);
  EXPECT_EQ(line.text, "after");
  EXPECT_EQ(line.droppedBefore, static_cast<uint32_t>(kLines - taken));
  EXPECT_EQ(channel.droppedLines(), 0u);
}

// Sets XDG_RUNTIME_DIR for the length of a test.
class RuntimeFolder {
 public:
  explicit RuntimeFolder(const std::string& folder) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
      old_ = old;
    }
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  ~RuntimeFolder() {
    if (old_) {
      ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(TraceChannel, ATraceFolderOthersMayEnterGetsNoLines) {
  // A short folder name: socket paths are limited to about a hundred bytes.
  char made[] = "/tmp/ostrel-XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  const std::string folder = made;
  struct RemoveFolder {
    std::string folder;
    ~RemoveFolder() { std::filesystem::remove_all(folder); }
  } removeFolder{folder};
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  RuntimeFolder runtime(folder);
  const std::string name = uniqueName("shared");

  std::string error;
  EXPECT_FALSE(TraceViewerSocket::open(name, error));
  EXPECT_NE(error.find("only this user"), std::string::npos) << error;

  // Someone else's socket in that folder, listening: the channel does not send to it.
  const std::string path = folder + "/" + name;
  const int listener = bindSocketAt(path);
  TraceChannel channel(name);
  EXPECT_EQ(channel.traceText("secret"), 0);
  char byte = 0;
  EXPECT_LT(::recv(listener, &byte, 1, MSG_DONTWAIT), 0);
  ::close(listener);

  // The same folder made private: now it is the user's own and lines arrive.
  ::unlink(path.c_str());
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  TraceViewerSocket viewer = openViewer(name);
  TraceChannel later(name);
  EXPECT_EQ(later.traceText("mine"), 1);
  EXPECT_EQ(nextLine(viewer).text, "mine");
}

TEST(TraceChannel, AViewerThatDiedLeavesNothingInTheWayOfTheNext) {
  const std::string name = uniqueName("restart");
  std::string error;
  {
    TraceViewerSocket first = openViewer(name);
    EXPECT_FALSE(TraceViewerSocket::open(name, error)) << "two viewers under one name";
  }
  // A viewer that was killed leaves its socket file behind.
  const std::string path = traceSocketPath(name);
  ::close(bindSocketAt(path));  // the file stays, nobody listens
  TraceViewerSocket second = openViewer(name);
  TraceChannel channel(name);
  EXPECT_EQ(channel.traceText("again"), 1);
  EXPECT_TRUE(second.receive(1000));
}

}  // namespace
}  // namespace ostrel
