// The pieces of the converter's JSON result, as text: strings with RFC 8259's
// escapes, and names (paths, lines of the old files) that keep their bytes whether
// or not they are text. Output only: the program never reads JSON.
#ifndef KELP_CONVERTER_JSON_OUTPUT_H_
#define KELP_CONVERTER_JSON_OUTPUT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
std::string json_string(std::string_view text);
// A name: {"text": "..."} when it is valid UTF-8, else {"bytes": "BASE64"} of its
// bytes, so that a reader gets back exactly the name the system holds.
std::string json_name(std::string_view name);
// A file's own bytes (a diff): as a name is, but "bytes" are the bytes themselves.
std::string json_content(std::string_view bytes);
// `value`, or null.
std::string json_or_null(const std::optional<std::string>& value);
// An array of values already made JSON.
std::string json_array(const std::vector<std::string>& values);

// An object made member by member, in the order given.
class json_object {
 public:
  json_object& add(std::string_view key, std::string value);  // `value` is JSON already
  std::string text() const { return text_ + "}"; }

 private:
  std::string text_ = "{";
};

#endif  // KELP_CONVERTER_JSON_OUTPUT_H_
