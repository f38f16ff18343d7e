/*
 * Splits each old text into lines and keeps every list entry in memory, while keys of one value go
 * to read_legacy_line and so into the settings. List lines are split here, apart from the reader's
 * own splitting, though both use spell_out_digits and build_pattern_list. The constructor does all
 * the reading; the three visiting methods then replay the entries in the order read.
 */
#include "converter/legacy_oracle.h"

#include <cctype>
#include <string_view>

#include "converter/legacy_reader.h"

oracle_lists::oracle_lists(const std::vector<std::string>& texts, converter_settings& settings) {
  for (const std::string& text : texts) read(text, settings);
}

void oracle_lists::read(const std::string& text, converter_settings& settings) {
  std::string_view rest = text;
  // A text that starts with a UTF-16 byte order mark is passed over whole; a UTF-8 mark is only
  // removed, since it would otherwise become part of the first key.
  if (rest.substr(0, 2) == "\xFF\xFE" || rest.substr(0, 2) == "\xFE\xFF") return;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  while (!rest.empty()) {
    // A line with its line end as one '\n'; the separators are its first four '='.
    const size_t end = rest.find('\n');
    std::string line(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (end != std::string_view::npos) {
      // Only a '\r' before a '\n' is dropped; one at the end of an unfinished last line stays in
      // the value.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      line += '\n';
    }
    line_separators s;
    for (size_t i = 0; i < line.size() && line[i] != '\n' && s.count < line_separators::most; ++i)
      if (line[i] == '=') s.at[s.count++] = i;
    if (!line.empty() && line.front() == '#') continue;
    // The line cannot be empty here: it has its '\n' or is the non-empty rest of the text.
    if (line.back() == '\n') line.pop_back();
    if (s.count == 0) continue;
    // In "FILETYPE=a=b=c" the separators are at 8, 10 and 12, so field(1) is the one character at
    // 11, "b".
    const auto field = [&](int n) {
      const size_t start = s.at[n] + 1;
      return line.substr(start, (n + 1 < s.count ? s.at[n + 1] : line.size()) - start);
    };
    const auto rest_after = [&](int n) { return line.substr(s.at[n] + 1); };
    const std::string key = line.substr(0, s.at[0]);
    const auto spelled = [](const std::string& source) {
      std::string name(spell_out_digits(source, nullptr), '\0');
      spell_out_digits(source, name.data());
      return name;
    };
    if (s.count == 1) {
      if (key == "COMMAND")
        commands_.push_back({spelled(rest_after(0)), std::nullopt});
      else
        read_legacy_line(line, s, settings);  // a key of one value, if it is one
      continue;
    }
    // The action keeps further separators: "COMMAND=a=b=c" gives the name "a" and the action
    // "b=c".
    if (key == "COMMAND") {
      commands_.push_back({spelled(field(0)), rest_after(1)});
      continue;
    }
    // This also drops a key of one value whose value holds an '=', as the reader does.
    if ((key != "BOOKMARKS" && key != "FILETYPE") || s.count == 2) continue;
    // Both keys share this split: for a bookmark, the description is the mark and the extensions
    // are the directory.
    filetype f{field(0), std::nullopt, {}, {}};
    const std::string extensions = field(1);
    if (!extensions.empty()) {
      f.patterns = std::string(build_pattern_list(extensions, nullptr), '\0');
      build_pattern_list(extensions, f.patterns->data());
    }
    if (s.count == 3) {
      if (key == "FILETYPE") {
        f.programs = rest_after(2);
        filetypes_.push_back(f);
      } else if (!f.description.empty() &&
                 std::isalnum(static_cast<unsigned char>(f.description.front()))) {
        bookmarks_.push_back({f.description.front(), extensions, rest_after(2)});
      }
    } else if (key == "FILETYPE") {
      f.viewer = field(2);
      f.programs = rest_after(3);
      filetypes_.push_back(f);
    }
  }
}

bool oracle_lists::bookmarks(entry_visitor<bookmark_entry>& visitor) {
  for (const bookmark& b : bookmarks_) visitor.visit({b.mark, b.directory, b.file});
  return true;
}

bool oracle_lists::commands(entry_visitor<command_entry>& visitor) {
  for (const command& c : commands_) {
    // No action and an empty one stay distinct: "COMMAND=x" has none, "COMMAND=x=" an empty one.
    command_entry entry{c.name, std::nullopt};
    if (c.action) entry.action = *c.action;
    visitor.visit(entry);
  }
  return true;
}

bool oracle_lists::filetypes(entry_visitor<filetype_entry>& visitor) {
  for (const filetype& f : filetypes_) {
    filetype_entry entry{f.description, std::nullopt, f.programs, f.viewer};
    if (f.patterns) entry.patterns = *f.patterns;
    visitor.visit(entry);
  }
  return true;
}
