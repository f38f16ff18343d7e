#include "converter/settings.h"

#include <algorithm>
#include <cstring>

#include "platform/copy_bytes.h"

const std::string_view digit_words[10] = {"ZERO", "ONE", "TWO",   "THREE", "FOUR",
                                          "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};

size_t spell_out_digits(std::string_view name_source, char* name) {
  size_t length = 0;
  for (char c : name_source) {
    if (c < '0' || c > '9') {
      // Plain characters are kept whatever the length: the limit guards the words only.
      if (name) name[length] = c;
      ++length;
      continue;
    }
    const std::string_view word = digit_words[c - '0'];
    if (length + word.size() > max_command_name_length) break;
    if (name) copy_bytes(name + length, word.data(), word.size());
    length += word.size();
  }
  return length;
}

size_t build_pattern_list(std::string_view extensions, char* patterns) {
  if (extensions.back() == ',') extensions.remove_suffix(1);  // adds nothing
  const auto commas = static_cast<size_t>(std::count(extensions.begin(), extensions.end(), ','));
  const size_t length = 2 + extensions.size() + 2 * commas;
  if (!patterns) return length;
  *patterns++ = '*';
  *patterns++ = '.';
  for (char c : extensions) {
    *patterns++ = c;
    if (c != ',') continue;
    *patterns++ = '*';
    *patterns++ = '.';
  }
  return length;
}

void add_command(converter_settings& settings, std::string_view name_source,
                 std::optional<std::string_view> action) {
  // A name of up to 50 characters spells out to at most 250, within the limit: one
  // pass into a buffer here. A longer one is counted first, then spelled in place.
  char short_name[250];
  const bool is_short = name_source.size() <= sizeof short_name / 5;
  const size_t name_length = spell_out_digits(name_source, is_short ? short_name : nullptr);
  const size_t size =
      packing::length_size(name_length) + name_length + packing::packed_size(action);
  settings.commands.append(size, [&](char* out) {
    out = packing::put_length(out, name_length);
    if (is_short)
      copy_bytes(out, short_name, name_length);
    else
      spell_out_digits(name_source, out);
    packing::put(out + name_length, action);
  });
}

void add_bookmark(converter_settings& settings, char mark, std::string_view directory,
                  std::string_view file) {
  const size_t size = 1 + packing::packed_size(directory) + packing::packed_size(file);
  settings.bookmarks.append(size, [&](char* out) {
    *out++ = mark;
    packing::put(packing::put(out, directory), file);
  });
}

void add_filetype(converter_settings& settings, std::string_view description,
                  std::string_view extensions, std::string_view viewer, std::string_view programs) {
  // An empty extension list gives no pattern list at all.
  const size_t patterns_length = extensions.empty() ? 0 : build_pattern_list(extensions, nullptr);
  const size_t patterns_size =
      extensions.empty() ? 1 : packing::length_size(patterns_length) + patterns_length;
  const size_t size = packing::packed_size(description) + patterns_size +
                      packing::packed_size(programs) + packing::packed_size(viewer);
  settings.filetypes.append(size, [&](char* out) {
    out = packing::put(out, description);
    if (extensions.empty()) {
      out = packing::put(out, std::nullopt);
    } else {
      out = packing::put_length(out, patterns_length);
      build_pattern_list(extensions, out);
      out += patterns_length;
    }
    packing::put(packing::put(out, programs), viewer);
  });
}
