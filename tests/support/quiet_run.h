// What a pipeline test hands the run where it expects no trace and no message: a trace sink
// that drops every line and a notifier that fails the test on any message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pipeline/trace.h"
#include "pipeline/user_notifier.h"

namespace ostrel::testing {

class SilentTrace final : public TraceSink {
 public:
  int traceText(const char* /*text*/) override { return 0; }
};

class FailOnMessage final : public UserNotifier {
 public:
  void applicationMessage(const std::string& text) override { ADD_FAILURE() << text; }
};

}  // namespace ostrel::testing
