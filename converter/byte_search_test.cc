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
