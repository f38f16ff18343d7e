#include "converter/run/preview.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/overlay_disk.h"
#include "platform/testing/memory_disk.h"

namespace {

// A file written on the overlay as a run writes it: whole under a temporary name,
// then renamed over what is at `path`.
void write_on(overlay_disk& preview, const std::string& path, const std::string& text) {
  disk_interface::created made = preview.create_new(path + ".tmp", path);
  ASSERT_TRUE(made.file);
  made.file->stream() << std::string_view(text);
  ASSERT_TRUE(made.file->close());
  ASSERT_TRUE(preview.replace_file(path + ".tmp", path));
}

}  // namespace

// A file past the diff limit is never held: the preview keeps its size and digest,
// tells whether it changes what it replaces by reading that in pieces, and shows
// it as replaced whole; one within the limit is held and diffed.
TEST(Preview, AFileTooLargeToHoldIsComparedWithoutBeingHeld) {
  const auto lines_of = [](size_t size) {
    std::string text(size, 'x');
    for (size_t i = 0; i < text.size(); i += 80) text[i] = '\n';
    return text;
  };
  const std::string large = lines_of(largest_diffed + 100);
  // At the limit, and one byte past it; edited in one line, well within the count
  // of changed lines a diff is shown for.
  const std::string at_limit = lines_of(largest_diffed), past_limit = lines_of(largest_diffed + 1);
  const auto edited = [](std::string text) { return text.replace(4000, 1, "y"); };
  const struct {
    const char* name;
    std::string there, written;
    bool changes;
  } cases[] = {
      {"large, the same", large, large, false},
      {"large, one byte other", large, large.substr(0, 500) + "y" + large.substr(501), true},
      {"large, one byte more", large, large + "x", true},
      {"large over small", "small\n", large, true},
      {"small over large", large, "small\n", true},
      {"small, the same", "small\n", "small\n", false},
      {"a prefix of what is written", "small\n", "small\nand more\n", true},
      {"what is written a prefix of it", "small\nand more\n", "small\n", true},
      {"a large prefix", large.substr(0, largest_diffed - 1), large, true},
      {"at the limit written", edited(at_limit), at_limit, true},
      {"at the limit there", at_limit, edited(at_limit), true},
      {"at the limit, the same", at_limit, at_limit, false},
      {"past the limit written", edited(past_limit), past_limit, true},
      {"past the limit there", past_limit, edited(at_limit), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memory_disk disk;
    disk.add_directory("/c");
    disk.add_file("/c/f", c.there);
    overlay_disk preview(disk, largest_diffed);
    write_on(preview, "/c/f", c.written);
    const written_text* kept = preview.written("/c/f");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->size, c.written.size());
    EXPECT_EQ(kept->whole, c.written.size() <= largest_diffed);
    EXPECT_EQ(kept->bytes.size(), kept->whole ? c.written.size() : 0u);
    const run_plan plan = {{plan_action::kind::write, "/c/f", "/c/f"}};
    EXPECT_EQ(plan_changes_files(plan, preview, disk), c.changes);
    std::ostringstream diffs;
    print_diffs(plan, preview, disk, "/c", diffs);
    const bool either_large = c.written.size() > largest_diffed || c.there.size() > largest_diffed;
    EXPECT_EQ(diffs.str().find("replaced whole (" + std::to_string(c.written.size()) + " bytes)") !=
                  std::string::npos,
              either_large)
        << diffs.str().substr(0, 200);
    // Within the limit on both sides, a change is shown line by line.
    EXPECT_EQ(diffs.str().find("\n@@ ") != std::string::npos, c.changes && !either_large);
    if (!kept->whole) {
      EXPECT_TRUE(preview.open_read("/c/f")->failed());
    }
  }
}
