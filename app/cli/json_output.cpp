/*
 * Turns JSON documents and file names into output text, keeping names that are not valid UTF-8
 * recoverable through a hex twin.
 */
#include "json_output.h"

namespace ostrel {

bool isValidUtf8(const std::string& text) {
  try {
    (void)JsonObject(text).dump();  // the strict dump refuses invalid UTF-8
    return true;
  } catch (const JsonObject::type_error&) {
    return false;
  }
}

void putFileName(JsonObject& object, const std::string& key, const std::string& name) {
  object[key] = name;
  if (!isValidUtf8(name)) {
    // Two lowercase digits per byte, high nibble first: bytes 0xC3 0x28 give "c328".
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(name.size() * 2);
    for (const char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      hex += kHexDigits[byte >> 4];
      hex += kHexDigits[byte & 0x0F];
    }
    object[key + "_hex"] = hex;
  }
}

std::string jsonText(const JsonObject& document) {
  return document.dump(1, ' ', false, JsonObject::error_handler_t::replace) + "\n";
}

}  // namespace ostrel
