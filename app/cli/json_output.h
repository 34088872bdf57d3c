#pragma once
// JSON output of `ostrel info --json` and `ostrel verify --json`, built with the JSON
// library. File names are byte strings: a name that is not valid UTF-8 is written with
// each invalid byte replaced by U+FFFD, and a second field "<key>_hex" carries the name's
// bytes as lowercase hex, so nothing is lost and the output is always valid JSON.

#include <nlohmann/json.hpp>
#include <string>

namespace ostrel {

using JsonObject = nlohmann::ordered_json;

bool isValidUtf8(const std::string& text);
// Sets `key` to `name` and, when `name` is not valid UTF-8, `key` + "_hex" to its bytes.
void putFileName(JsonObject& object, const std::string& key, const std::string& name);
// The document's text (one space of indent), invalid UTF-8 replaced, ending in a newline.
std::string jsonText(const JsonObject& document);

}  // namespace ostrel
