// A fault plan for the run's files: fails the n-th operation of one kind with ENOSPC for
// the life of the object.
#pragma once

#include <cerrno>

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
  bool fired = false;

 private:
  FileOp op_;
  int n_;
  int seen_ = 0;
};

}  // namespace ostrel::test
