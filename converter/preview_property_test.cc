// A preview is the run: over generated configurations (old files of hostile lines,
// earlier backups and scheme files, given outputs, a run killed at a random point,
// places the user may not write), the preview's actions, messages and status are
// the run's, and --check says 0 exactly when the run changes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "converter/driver.h"
#include "converter/test_support.h"
#include "platform/native_path.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"
#include "tests/support/promise_checks.h"
#include "tests/support/scratch_dir.h"

namespace {

struct killed {};

std::string native(std::string path) {
  to_native_separators(path);
  return path;
}

struct generated {
  memory_disk disk;
  std::vector<std::string> args;
};

generated generate(std::mt19937& random) {
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  const char* const lines[] = {"VI_COMMAND=vim -X\n", "USE_TRASH=0\n",
                               "HISTORY_LENGTH=42\n", "COMMAND=ls2=ls -l %d\n",
                               "BOOKMARKS=a=/x=y\n",  "FILETYPE=Web=html=links\n",
                               "SAVE_LOCATION=1\n",   "garbage\n",
                               "KEY=\xff\xfe\r\n",    "\n",
                               "# a comment\n",       "VI_COMMAND=vi"};
  const auto text = [&](size_t most) {
    std::string t;
    for (size_t n = pick(most); n > 0; --n) t += lines[pick(std::size(lines))];
    return t;
  };
  const char* const scheme_names[] = {"Dark", "Light", "a b", "..", "Dark", ""};
  generated g;
  memory_disk& d = g.disk;
  for (const char* dir : {"/home", "/home/u", "/home/u/.kelp", "/out"})
    d.add_directory(native(dir));
  const std::string config = native("/home/u/.kelp/");
  if (pick(4) != 0) d.add_file(config + "kelprc", text(8));
  if (pick(2) != 0) d.add_file(config + "kelpinfo", text(5));
  if (pick(3) != 0) {
    std::string schemes;
    for (size_t n = pick(4); n > 0; --n)
      schemes += std::string("COLORSCHEME=") + scheme_names[pick(std::size(scheme_names))] +
                 "\nCOLOR=WIN=red=black\n";
    d.add_file(config + "colorschemes", schemes);
  }
  if (pick(3) == 0) d.add_file(config + "startup", text(3));
  if (pick(3) == 0) d.add_file(config + "kelprc.bak", "an older backup\n");
  if (pick(3) == 0) {
    d.add_directory(config + "colors");
    if (pick(2) == 0) d.add_file(config + native("colors/Dark"), "an earlier scheme\n");
    if (pick(4) == 0) d.entries[config + "colors"].read_only = true;
  }
  if (pick(8) == 0) d.entries[config.substr(0, config.size() - 1)].read_only = true;
  if (pick(5) == 0) d.entries[native("/out")].read_only = true;
  g.args = {std::to_string(pick(3))};
  if (pick(3) == 0) {
    g.args.push_back(native("/out/rc"));
    g.args.push_back(native("/out/info"));
    if (pick(2) == 0) d.add_file(native("/out/rc"), "an earlier output\n");
  }
  // Now and then the leftovers of the same run killed at a random point.
  if (pick(3) == 0) {
    memory_disk killed_run;
    killed_run.entries = d.entries;
    faulty_disk faults(killed_run);
    const size_t kill_at = pick(60) + 1;
    auto at_kill = killed_run.entries;
    bool fired = false;
    faults.before_operation = [&](size_t n) {
      if (n == kill_at) {
        at_kill = killed_run.entries;
        fired = true;
        throw killed();
      }
    };
    try {
      run_at_home(faults, g.args);
    } catch (const killed&) {
    }
    d.entries = fired ? at_kill : killed_run.entries;
  }
  return g;
}

std::pair<int, std::string> streams(disk_interface& disk, const std::vector<std::string>& args,
                                    std::string& err) {
  std::ostringstream out, errors;
  const int status = run_converter(
      args,
      [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "HOME") return native("/home/u");
        return std::nullopt;
      },
      disk, out, errors);
  err = errors.str();
  return {status, out.str()};
}

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& args) {
  options.insert(options.end(), args.begin(), args.end());
  return options;
}

// Each diff of `preview` applied by `patch` to the file it names as `before` held
// it (to nothing when it is against nothing) gives that file as `after` holds it,
// byte for byte; what a diff names relative to the configuration directory is
// looked for there. The number of diffs applied.
int expect_diffs_apply(const std::string& preview, const memory_disk& before,
                       const memory_disk& after, const std::filesystem::path& scratch) {
  size_t whole = 0;
  int applied = 0;
  for (const preview_diff& d : preview_diffs(preview, whole)) {
    SCOPED_TRACE(d.text);
    const std::string path =
        d.name.front() == '/' ? native(d.name) : native("/home/u/.kelp/" + d.name);
    const auto at = before.entries.find(path);
    const std::string old_text =
        d.from_nothing || at == before.entries.end() ? "" : at->second.content;
    std::ofstream(scratch / "old", std::ios::binary) << old_text;
    std::ofstream(scratch / "diff", std::ios::binary) << d.text;
    std::filesystem::remove(scratch / "new");
    const std::string command = "patch -s --binary -r - -o '" + (scratch / "new").string() + "' '" +
                                (scratch / "old").string() + "' '" + (scratch / "diff").string() +
                                "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream patched(scratch / "new", std::ios::binary);
    const std::string got{std::istreambuf_iterator<char>(patched), {}};
    EXPECT_EQ(got, after.entries.at(path).content) << path;
    ++applied;
  }
  return applied;
}

}  // namespace

TEST(PreviewProperty, APreviewIsTheRun) {
  std::mt19937 random(2026);
  int cases = 0, failed_runs = 0, changing_runs = 0, diffs_applied = 0;
  // patch is a POSIX program: the Windows build's diffs are held to the same bytes
  // by the end-to-end tests.
  const bool can_patch = !windows_path_rules && std::system("patch --version >/dev/null 2>&1") == 0;
  scratch_dir scratch;
  for (int i = 0; i < 1000; ++i) {
    generated g = generate(random);
    SCOPED_TRACE("case " + std::to_string(i) + ": " + g.args[0]);
    memory_disk start;
    start.entries = g.disk.entries;
    std::string preview_err, check_err, run_err;
    const auto [preview_status, preview_out] =
        streams(g.disk, with({"--dry-run", "--verbose"}, g.args), preview_err);
    const int check_status = streams(g.disk, with({"--check"}, g.args), check_err).first;
    ASSERT_EQ(snapshot(g.disk), snapshot(start)) << "a preview changed the disk";
    const auto [run_status, run_out] = streams(g.disk, with({"--verbose"}, g.args), run_err);
    EXPECT_EQ(preview_status, run_status);
    EXPECT_EQ(preview_err, run_err);
    // A failed run too: what it did and left, as its preview said.
    EXPECT_EQ(preview_in_the_past(preview_out), run_out);
    if (run_status == 0 && can_patch)
      diffs_applied += expect_diffs_apply(preview_out, start, g.disk, scratch.path());
    const bool changed = snapshot(g.disk) != snapshot(start);
    if (run_status == 1) {
      EXPECT_EQ(check_status, 1);
      ++failed_runs;
    } else {
      EXPECT_EQ(check_status, changed ? 2 : 0);
      changing_runs += changed;
    }
    ++cases;
    if (HasFailure()) break;
  }
  RecordProperty("cases", cases);
  RecordProperty("failed runs", failed_runs);
  RecordProperty("runs that changed files", changing_runs);
  RecordProperty("diffs applied", diffs_applied);
  std::printf("%d cases: %d runs failed, %d changed files, %d diffs applied by patch\n", cases,
              failed_runs, changing_runs, diffs_applied);
}
