// Failures that arrive as exceptions (an allocation that fails, a filesystem error) turned
// into values at the edge of a thread or a run, so that none of them ends the program.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// Words for the exception being handled; called inside a catch block. An allocation failure
// is "out of memory", other standard exceptions give their own message.
std::string caughtFailureReason();

// Runs `procedure`; nullopt when it returned, else why it failed, in words.
std::optional<std::string> runCatching(const std::function<void()>& procedure) noexcept;

}  // namespace ostrel
