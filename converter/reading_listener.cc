/*
 * Makes at most one listener call per line, judging `why` before the text.
 */
#include "converter/reading_listener.h"

#include "converter/text_util.h"

void tell_listener(reading_listener& listener, size_t number, std::string_view line,
                   std::string_view key, const char* why) {
  if (why == nullptr) {
    listener.stored(number, key);
  } else if (*why != '\0') {
    // Only this by-value view is shortened; the caller's keeps its line end.
    chomp(line);
    listener.ignored(number, line, why);
  } else if (!line.empty() && line.front() == '#') {
    listener.comment(number);
  }
}
