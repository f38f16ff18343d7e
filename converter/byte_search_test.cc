#include "converter/byte_search.h"

#include <gtest/gtest.h>

#include <string>

// Either byte at every place of texts around the eight and sixteen bytes searched
// at once, bytes above 127, NUL and neighbours of the wanted bytes among the
// others, and the text with neither.
TEST(FindEither, FindsTheFirstOfTheTwoBytesAnywhere) {
  for (size_t length = 0; length < 70; ++length) {
    std::string text(length, 'x');
    for (size_t i = 0; i < length; ++i) text[i] = "x\0\xff\x80y>\x0b<\t"[i % 9];
    const char* end = text.data() + text.size();
    EXPECT_EQ(find_either(text.data(), end, '=', '\n'), end) << length;
    for (size_t at = 0; at < length; ++at) {
      for (char wanted : {'=', '\n'}) {
        std::string with = text;
        with[at] = wanted;
        if (at + 3 < length) with[at + 3] = wanted == '=' ? '\n' : '=';
        const char* begin = with.data();
        const char* found = find_either(begin, begin + length, '=', '\n');
        EXPECT_EQ(found - begin, static_cast<std::ptrdiff_t>(at)) << length << " " << at;
        EXPECT_EQ(found, find_either_bytewise(begin, begin + length, '=', '\n'));
      }
    }
  }
}

// The range may end anywhere inside a larger text: a wanted byte at each place of
// the sixteen just past its end, or just before its start, is no part of it, at
// every length around the sixteen bytes searched at once (a search that reads its
// last sixteen from the wrong place finds it, or reads past the end of the text).
TEST(FindEither, NeverLooksPastEitherEndOfTheRange) {
  constexpr size_t margin = 17;
  for (size_t length = 0; length < 70; ++length) {
    for (size_t away = 0; away < margin; ++away) {
      for (char wanted : {'=', '\n'}) {
        std::string text(margin + length + margin, 'x');
        const size_t start = margin, after = margin + length;
        text[after + away] = wanted;
        text[start - 1 - away] = wanted;
        const char* begin = text.data() + start;
        const char* end = text.data() + after;
        EXPECT_EQ(find_either(begin, end, '=', '\n'), end) << length << " " << away;
        if (length == 0) continue;
        text[after - 1] = wanted == '=' ? '\n' : '=';  // the range's last byte
        EXPECT_EQ(find_either(begin, end, '=', '\n'), end - 1) << length << " " << away;
      }
    }
  }
}
