// The trace channel's datagrams as a viewer bound to "IPCTrace" receives them.
#include "pipeline/trace.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

// A viewer socket bound to the channel's name (abstract on Linux). Another viewer may hold
// the name for a moment on a shared machine: binding is retried for a while.
class Viewer {
 public:
  Viewer() {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t n = std::strlen(kTraceViewerName);
    std::memcpy(address.sun_path + 1, kTraceViewerName, n);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    for (int attempt = 0; attempt < 100 && !bound_; ++attempt) {
      bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0;
      if (!bound_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    timeval timeout{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  }
  ~Viewer() { ::close(fd_); }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;
  bool bound() const { return bound_; }
  std::vector<uint8_t> receive() {
    std::vector<uint8_t> datagram(8192);
    const ssize_t n = ::recv(fd_, datagram.data(), datagram.size(), 0);
    datagram.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return datagram;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

std::vector<uint8_t> expectedDatagram(const std::string& text) {
  std::vector<uint8_t> d(4 + text.size() + 1, 0);
  const uint8_t tag[] = {0x37, 0x13, 0x03, 0x00};  // 201527, little-endian
  std::memcpy(d.data(), tag, sizeof(tag));
  std::memcpy(d.data() + sizeof(tag), text.data(), text.size());
  return d;
}

// One test: the cases share the one name "IPCTrace" and must not run side by side.
TEST(TraceChannel, SendsTagTextAndZeroToAListeningViewerAndNothingOtherwise) {
  TraceChannel channel;
  {
    Viewer viewer;
    ASSERT_TRUE(viewer.bound());
    EXPECT_EQ(channel.traceText("a"), 1);
    EXPECT_EQ(viewer.receive(), expectedDatagram("a"));

    EXPECT_NE(channel.traceFormat("Fpointer %d BlockNum %d ", 42, 1234), 0);
    EXPECT_EQ(viewer.receive(), expectedDatagram("Fpointer 42 BlockNum 1234 "));

    const std::string longLine(3000, 'x');
    EXPECT_NE(channel.traceFormat("%s!", longLine.c_str()), 0);
    EXPECT_EQ(viewer.receive(), expectedDatagram(std::string(kTraceLineMax, 'x')));

    EXPECT_NE(traceText(" Block seek error "), 0);  // the free form, a channel per call
    EXPECT_EQ(viewer.receive(), expectedDatagram(" Block seek error "));
  }
  // The viewer has gone: nothing is remembered, the next line finds no one.
  EXPECT_EQ(channel.traceText("a"), 0);
  EXPECT_EQ(traceFormat(" Corr +%d", 5), 0);
}

}  // namespace
}  // namespace ostrel
