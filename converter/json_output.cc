/*
 * Builds JSON text from the inside out: strings are quoted and escaped first, then arrays and
 * objects join finished pieces. Names and contents that are not valid UTF-8 go out as base64,
 * because json_string passes bytes from 0x80 up unchanged. Arrays, objects and json_or_null insert
 * values as they stand, so callers must pass JSON.
 */
#include "converter/json_output.h"

#include "converter/text_util.h"
#include "platform/native_path.h"

namespace {

std::string base64(std::string_view bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    unsigned long group = 0;
    for (size_t k = 0; k < 3; ++k)
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // n bytes give n + 1 letters, and padding fills the rest: the single byte 0x4D makes the group
    // 0x4D0000, the indexes 19 and 16, and the text "TQ==".
    for (size_t k = 0; k < 4; ++k) text += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return text;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string quoted = "\"";
  for (const char ch : text) {
    // Where char is signed, a UTF-8 byte would be negative, count as below 0x20 and index digits
    // out of range.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          const char digits[] = "0123456789abcdef";
          quoted += "\\u00";
          quoted += digits[c >> 4];
          quoted += digits[c & 15];
        } else {
          quoted += ch;
        }
    }
  }
  return quoted + "\"";
}

std::string json_name(std::string_view name) {
  if (is_valid_utf8(name)) return "{\"text\": " + json_string(name) + "}";
  return "{\"bytes\": \"" + base64(native_name_units(name)) + "\"}";
}

std::string json_content(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return "{\"text\": " + json_string(bytes) + "}";
  return "{\"bytes\": \"" + base64(bytes) + "\"}";
}

std::string json_or_null(const std::optional<std::string>& value) {
  return value ? *value : "null";
}

std::string json_array(const std::vector<std::string>& values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + values[i];
  return text + "]";
}

json_object& json_object::add(std::string_view key, std::string value) {
  // Longer than the opening brace means a member is already there.
  if (text_.size() > 1) text_ += ", ";
  text_ += json_string(key) + ": " + value;
  return *this;
}
