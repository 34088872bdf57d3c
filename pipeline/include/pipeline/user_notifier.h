// How pipeline code that runs before or outside the conversion loop tells the user about a
// failure: the application message box (text only, no owner, the program's path as caption).
// The conversion job implements it over its ConversionUi; tests record the texts.
#pragma once

#include <string>

namespace ostrel {

class UserNotifier {
 public:
  virtual ~UserNotifier() = default;
  virtual void applicationMessage(const std::string& text) = 0;
};

}  // namespace ostrel
