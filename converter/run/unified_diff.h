// A unified diff of two texts as `diff -u` prints it and `patch` reads it: the
// shortest line edit (Myers' O(ND) algorithm), in hunks with three lines of context.
// A line is its bytes with its line end, so a change of CR alone shows; a last line
// without one is marked "\ No newline at end of file".
#ifndef KELP_CONVERTER_RUN_UNIFIED_DIFF_H_
#define KELP_CONVERTER_RUN_UNIFIED_DIFF_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

// The most lines an edit may add and remove before a file is shown as replaced
// whole: the search costs memory in the square of that number.
constexpr size_t most_diffed_edits = 2000;

// Writes the diff of `before` and `after` under the two header lines, nothing when
// they are the same. False, having written nothing, when more than `most_edits`
// lines differ. The lines the diff adds (its headers, its hunks' headers, "\ No
// newline") end with `line_end`; the texts' own lines as they are.
bool write_unified_diff(std::ostream& out, std::string_view before_label,
                        std::string_view after_label, std::string_view before,
                        std::string_view after, size_t most_edits = most_diffed_edits,
                        std::string_view line_end = "\n");

// A path as a diff's header names it: as it is, or, when it holds a blank, a tab, a
// quote, a backslash or a control character, in double quotes with C escapes.
std::string diff_label(std::string_view path);

#endif  // KELP_CONVERTER_RUN_UNIFIED_DIFF_H_
