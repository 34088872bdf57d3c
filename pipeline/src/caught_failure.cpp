/*
 * Turns the exception being handled into a short reason text, and runs a procedure so that
 * anything it throws comes back as such a reason instead of escaping.
 */
#include "pipeline/caught_failure.h"

#include <exception>
#include <new>

namespace ostrel {

// Call only inside a catch block: the bare throw rethrows the active exception, and with none
// active the program terminates.
std::string caughtFailureReason() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unexpected failure";
  }
}

std::optional<std::string> runCatching(const std::function<void()>& procedure) noexcept {
  try {
    procedure();
    return std::nullopt;
  } catch (...) {
    // Copying the reason into a string can throw again; this inner catch keeps the noexcept
    // promise.
    try {
      return caughtFailureReason();
    } catch (...) {
      return std::string("out of memory");  // short enough to need no allocation
    }
  }
}

}  // namespace ostrel
