// What the unit tests, the end-to-end tests and the fuzzers share: the test data,
// a snapshot of a directory tree, and the one check of the converter's promise.
#ifndef KELP_TESTS_SUPPORT_PROMISE_CHECKS_H_
#define KELP_TESTS_SUPPORT_PROMISE_CHECKS_H_

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// The bytes of a file under converter/testdata; a note in their place when missing.
std::string read_testdata(const std::string& name);

// Everything below `dir`, by its path relative to `dir` with "/" between names: a
// file's bytes, "(dir)", "(link) TARGET" for a symbolic link (not followed), or
// "(special)". Empty when `dir` is missing. The lock file a run leaves in a
// configuration directory is left out.
using tree = std::map<std::string, std::string>;
tree snapshot(const std::filesystem::path& dir);
// A file's bytes, however long its path; a note in their place when there is none.
std::string file_bytes(const std::filesystem::path& path);
// The same of an in-memory disk, every entry by its path: a run's tree there.
struct memory_disk;
tree snapshot(const memory_disk& disk);

// How `after` breaks the promise to `before`: each file of `before` that is not
// whole at its name or at a backup name (NAME.bak, NAME.bak.N), leaving out the
// names a run may replace (`replaced`), and each temporary file left in `after`
// (.NAME.tmp-PID-N: a scheme may well be named "a.tmp-b").
// Empty when the promise holds.
std::vector<std::string> promise_broken(const tree& before, const tree& after,
                                        const std::set<std::string>& replaced = {});

// The tree as the user sees it: the run's hidden records (the record of the last
// conversion aside) and its temporary files, which the next run removes by their
// names, left out; with `empty_directories`, also each directory that holds
// nothing (one an undo could not remove).
tree as_the_user_sees(tree t, bool empty_directories = false);

// The action lines of a preview (before its diffs), as the run that did them says
// them: what --verbose then prints.
std::string preview_in_the_past(const std::string& preview);

// One file's unified diff in a preview: the name it gives the file (unquoted, as
// `patch` reads it), whether it is against nothing, and its text, headers and all.
struct preview_diff {
  std::string name;
  bool from_nothing;
  std::string text;
};
// The diffs of a preview, in order, each read by its hunks' line counts (so a
// removed line "-- x" is no header); `whole` counts the files shown as replaced
// whole or written to a device instead.
std::vector<preview_diff> preview_diffs(const std::string& preview, size_t& whole);

#endif  // KELP_TESTS_SUPPORT_PROMISE_CHECKS_H_
