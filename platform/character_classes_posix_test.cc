// The locales the programs load nothing for classify every byte as the C locale
// does: the letters and digits and the case of each, on this system's C library.
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <string>

namespace {

std::string classes() {
  std::string seen;
  for (int c = 0; c < 256; ++c) {
    seen += std::isalnum(c) ? 'a' : '.';
    seen += static_cast<char>(std::tolower(c));
  }
  return seen;
}

}  // namespace

TEST(CharacterClasses, TheLocalesLikeCClassifyEveryByteAsC) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  const std::string c = classes();
  for (const char* name : {"POSIX", "C.UTF-8", "C.utf8"}) {
    SCOPED_TRACE(name);
    if (std::setlocale(LC_CTYPE, name) == nullptr) continue;  // not on this system
    EXPECT_EQ(classes(), c);
  }
  std::setlocale(LC_CTYPE, "C");
}
