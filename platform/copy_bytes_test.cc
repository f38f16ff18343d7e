#include "platform/copy_bytes.h"

#include <gtest/gtest.h>

#include <string>

// Every size around the widths the copy works in, to places of every alignment:
// the bytes arrive and none beside them changes.
TEST(CopyBytes, CopiesEverySizeAndNothingBeside) {
  std::string source(80, '\0');
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7 + 1);
  for (size_t size = 0; size <= 70; ++size)
    for (size_t offset = 0; offset < 3; ++offset) {
      std::string target(100, '#');
      copy_bytes(&target[offset + 8], source.data() + offset, size);
      const std::string expected = std::string(offset + 8, '#') + source.substr(offset, size) +
                                   std::string(100 - offset - 8 - size, '#');
      EXPECT_EQ(target, expected) << size << " " << offset;
    }
}
