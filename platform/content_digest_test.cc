#include "platform/content_digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

content_digest of(const std::string& text, size_t piece) {
  content_digest d;
  for (size_t at = 0; at < text.size(); at += piece)
    d.add(text.data() + at, std::min(piece, text.size() - at));
  return d;
}

}  // namespace

// One text gives one digest however it is cut into pieces; a changed byte, a byte
// more or a byte less gives another, wherever it is.
TEST(ContentDigest, OneTextOneDigestAndAnyChangeAnother) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(i * 131 % 256);
  const content_digest whole = of(text, text.size());
  for (size_t piece : {1, 3, 7, 8, 9, 64, 999})
    EXPECT_TRUE(of(text, piece) == whole) << "pieces of " << piece;
  for (size_t at : {0, 1, 7, 8, 500, 998, 999}) {
    std::string changed = text;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    EXPECT_FALSE(of(changed, 5) == whole) << "a byte changed at " << at;
  }
  EXPECT_FALSE(of(text + '\0', 5) == whole);
  EXPECT_FALSE(of(text.substr(0, 999), 5) == whole);
  // Zeros of other counts: the count is part of the digest.
  EXPECT_FALSE(of(std::string(8, '\0'), 8) == of(std::string(16, '\0'), 8));
  EXPECT_TRUE(of("", 1) == content_digest());
}
