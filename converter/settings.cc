#include "settings.h"

#include <cstring>

const std::string_view digit_words[10] = {"ZERO", "ONE", "TWO",   "THREE", "FOUR",
                                          "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};

std::string_view converter_settings::keep(std::string_view text) {
  if (text.empty()) return {};
  char* copy = static_cast<char*>(text_pool.allocate(text.size(), 1));
  std::memcpy(copy, text.data(), text.size());
  return {copy, text.size()};
}

std::string spell_out_digits(std::string_view name_source) {
  std::string name;
  spell_out_digits(name_source, name);
  return name;
}

void spell_out_digits(std::string_view name_source, std::string& name) {
  name.clear();
  for (char c : name_source) {
    if (c < '0' || c > '9') {
      // Plain characters are kept whatever the length: the limit guards the words only.
      name.push_back(c);
      continue;
    }
    std::string_view word = digit_words[c - '0'];
    if (name.size() + word.size() > max_command_name_length) break;
    name.append(word);
  }
}

std::optional<std::string> build_pattern_list(std::string_view extensions) {
  if (extensions.empty()) return std::nullopt;
  std::string patterns;
  build_pattern_list(extensions, patterns);
  return patterns;
}

void build_pattern_list(std::string_view extensions, std::string& patterns) {
  patterns.clear();
  for (bool first = true;; first = false) {
    size_t comma = extensions.find(',');
    patterns.append(first ? "*." : ",*.");
    patterns.append(extensions.substr(0, comma));
    if (comma == std::string_view::npos) break;
    extensions.remove_prefix(comma + 1);
    if (extensions.empty()) break;  // a trailing comma adds nothing
  }
}

void add_command(converter_settings& settings, std::string_view name_source,
                 std::optional<std::string_view> action) {
  // Most names fit in the string itself: no allocation beyond their place in the
  // pool. No thread_local scratch: in the Windows build an allocation failure in
  // one never reached the caller, and the run went on without the entry.
  std::string name;
  spell_out_digits(name_source, name);
  command_entry entry;
  entry.name = settings.keep(name);
  if (action) entry.action = settings.keep(*action);
  settings.commands.push_back(entry);
}

void add_bookmark(converter_settings& settings, char mark, std::string_view directory,
                  std::string_view file) {
  settings.bookmarks.push_back({mark, settings.keep(directory), settings.keep(file)});
}

void add_filetype(converter_settings& settings, std::string_view description,
                  std::string_view extensions, std::string_view viewer, std::string_view programs) {
  filetype_entry entry;
  entry.description = settings.keep(description);
  if (!extensions.empty()) {
    std::string patterns;
    build_pattern_list(extensions, patterns);
    entry.patterns = settings.keep(patterns);
  }
  entry.programs = settings.keep(programs);
  entry.viewer = settings.keep(viewer);
  settings.filetypes.push_back(entry);
}
