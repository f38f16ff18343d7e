/*
 * Reads the whole stream into memory, turns away UTF-16 text, then cuts the rest at line ends or
 * NULs into a list of names.
 */
#include "converter/directory_list.h"

#include <iterator>

std::optional<std::vector<std::string>> read_directory_list(std::istream& in, bool null_separated) {
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return std::nullopt;
  if (text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0) return std::nullopt;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  const char end = null_separated ? '\0' : '\n';
  std::vector<std::string> names;
  for (size_t start = 0; start < text.size();) {
    // The last entry needs no end mark: `stop` then becomes the text's size and the next `start`
    // lies past it, which ends the loop. "a\n\nb" gives a and b.
    size_t stop = text.find(end, start);
    if (stop == std::string::npos) stop = text.size();
    std::string name = text.substr(start, stop - start);
    if (!null_separated && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
    start = stop + 1;
  }
  return names;
}
