// Helpers for tests of the run's files: a fault plan that fails the n-th operation of one
// kind with ENOSPC for the life of the object, and the number of a process that has ended.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "media/work_file.h"

namespace ostrel::test {

class FailNth final : public FileFaultPlan {
 public:
  FailNth(FileOp op, int n) : op_(op), n_(n) { setFileFaultPlan(this); }
  ~FailNth() override { setFileFaultPlan(nullptr); }
  FailNth(const FailNth&) = delete;
  FailNth& operator=(const FailNth&) = delete;
  int before(FileOp op) override {
    if (op == op_ && ++seen_ == n_) {
      fired = true;
      return ENOSPC;
    }
    return 0;
  }
  std::atomic<bool> fired{false};

 private:
  FileOp op_;
  int n_;
  std::atomic<int> seen_{0};  // the pictures are written on a thread of their own
};

// The number of a process that has ended (a child that exited and was reaped), for names
// of a dead run's files.
inline std::uint64_t endedProcessNumber() {
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
  return static_cast<std::uint64_t>(child);
}

}  // namespace ostrel::test
