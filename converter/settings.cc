#include "converter/settings.h"

#include <algorithm>

#include "platform/copy_bytes.h"

const std::string_view digit_words[10] = {"ZERO", "ONE", "TWO",   "THREE", "FOUR",
                                          "FIVE", "SIX", "SEVEN", "EIGHT", "NINE"};

namespace {

// Writes the name or only counts it: which one, decided once for a name rather
// than tested at each character (measured on the 10 MB bench input: 124.4 M
// instructions before, 121.9 M after, 2%).
template <bool writing>
size_t spell_out(std::string_view name_source, char* name) {
  size_t length = 0;
  for (char c : name_source) {
    if (c < '0' || c > '9') {
      // Plain characters are kept whatever the length: the limit guards the words only.
      if (writing) name[length] = c;
      ++length;
      continue;
    }
    const std::string_view word = digit_words[c - '0'];
    if (length + word.size() > max_command_name_length) break;
    if (writing) copy_bytes(name + length, word.data(), word.size());
    length += word.size();
  }
  return length;
}

}  // namespace

size_t spell_out_digits(std::string_view name_source, char* name) {
  return name ? spell_out<true>(name_source, name) : spell_out<false>(name_source, nullptr);
}

size_t build_pattern_list(std::string_view extensions, char* patterns) {
  if (extensions.back() == ',') extensions.remove_suffix(1);  // adds nothing
  if (!patterns)
    return 2 + extensions.size() +
           2 * static_cast<size_t>(std::count(extensions.begin(), extensions.end(), ','));
  char* const start = patterns;
  *patterns++ = '*';
  *patterns++ = '.';
  for (char c : extensions) {
    *patterns++ = c;
    if (c != ',') continue;
    *patterns++ = '*';
    *patterns++ = '.';
  }
  return static_cast<size_t>(patterns - start);
}

namespace {

// Packs a text that `write(char*)` writes, returning its length, when its length
// is at most `most`: with a length of one byte (so the text goes straight after
// it, in one pass) where `most` allows, else counted first by `count()`.
template <class Count, class Write>
char* put_written(char* out, size_t most, Count&& count, Write&& write) {
  if (most <= packing::one_byte_length) {
    const size_t length = write(out + 1);
    return packing::put_short_length(out, length) + length;
  }
  const size_t length = count();
  out = packing::put_length(out, length);
  write(out);
  return out + length;
}

}  // namespace

void add_command(converter_settings& settings, std::string_view name_source,
                 std::optional<std::string_view> action) {
  // The spelled-out name: at most five characters for each of the source's, and
  // the words never take it past 254.
  const size_t most_name =
      std::min(5 * name_source.size(), name_source.size() + max_command_name_length);
  const size_t most =
      packing::most_packed_size(most_name) + packing::most_packed_size(action ? action->size() : 0);
  settings.commands.append(most, [&](char* out) {
    out = put_written(
        out, most_name, [&] { return spell_out_digits(name_source, nullptr); },
        [&](char* name) { return spell_out_digits(name_source, name); });
    return packing::put(out, action);
  });
}

void add_bookmark(converter_settings& settings, char mark, std::string_view directory,
                  std::string_view file) {
  const size_t most =
      1 + packing::most_packed_size(directory.size()) + packing::most_packed_size(file.size());
  settings.bookmarks.append(most, [&](char* out) {
    *out++ = mark;
    return packing::put(packing::put(out, directory), file);
  });
}

void add_filetype(converter_settings& settings, std::string_view description,
                  std::string_view extensions, std::string_view viewer, std::string_view programs) {
  // The patterns: "*." before each extension, at most three characters for each.
  const size_t most_patterns = 2 + 3 * extensions.size();
  const size_t most =
      packing::most_packed_size(description.size()) + packing::most_packed_size(most_patterns) +
      packing::most_packed_size(programs.size()) + packing::most_packed_size(viewer.size());
  settings.filetypes.append(most, [&](char* out) {
    out = packing::put(out, description);
    if (extensions.empty()) {
      out = packing::put(out, std::nullopt);  // an empty extension list gives no list at all
    } else {
      out = put_written(
          out, most_patterns, [&] { return build_pattern_list(extensions, nullptr); },
          [&](char* patterns) { return build_pattern_list(extensions, patterns); });
    }
    return packing::put(packing::put(out, programs), viewer);
  });
}
