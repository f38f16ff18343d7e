// The whole converter on a fuzzed old configuration directory in a scratch HOME.
// The input is a mode byte, then the old kelprc, kelpinfo, colorschemes and startup
// files, separated by "\n--8<--\n"; files the input does not reach are absent.
// Aborts when the run loses an old file, moves anything when it fails, leaves a
// temporary file, writes outside the configuration directory, or ends with a status
// other than 0 or 1. Then, in memory, the same run killed after a fuzzed number of
// its operations and followed by a run: the tree must be that of one whole run.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "converter/driver.h"
#include "platform/real_disk.h"
#include "platform/testing/faulty_disk.h"
#include "platform/testing/memory_disk.h"
#include "tests/support/promise_checks.h"

namespace fs = std::filesystem;

namespace {

const char* const old_names[] = {"kelprc", "kelpinfo", "colorschemes", "startup"};
const std::string separator = "\n--8<--\n";

void check(bool condition) {
  if (!condition) std::abort();
}

struct killed {};

using entries = std::map<std::string, memory_disk::entry, memory_disk::path_order>;

int run_in_memory(disk_interface& disk, const std::string& mode) {
  std::ostringstream out, err;
  return convert_or_report(
      {mode},
      [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "HOME") return std::string("/h");
        return std::nullopt;
      },
      disk, out, err);
}

// A run killed after `kill_after` operations, then a whole run: one whole run's tree.
void check_kill(const std::vector<std::optional<std::string>>& old_files, const std::string& mode,
                size_t kill_after) {
  memory_disk start;
  start.add_directory("/h");
  start.add_directory("/h/.kelp");
  for (size_t i = 0; i < old_files.size(); ++i)
    if (old_files[i]) start.add_file(std::string("/h/.kelp/") + old_names[i], *old_files[i]);
  memory_disk whole;
  whole.entries = start.entries;
  const int status = run_in_memory(whole, mode);

  memory_disk disk;
  disk.entries = start.entries;
  faulty_disk faults(disk);
  entries at_kill = disk.entries;
  bool was_killed = false;
  faults.before_operation = [&](size_t n) {
    if (n == kill_after + 1) {
      at_kill = disk.entries;
      was_killed = true;
      throw killed();  // an undo swallows it and goes on: the copy is what counts
    }
  };
  try {
    run_in_memory(faults, mode);
  } catch (const killed&) {
  }
  memory_disk after;
  after.entries = was_killed ? at_kill : disk.entries;
  check(run_in_memory(after, mode) == status);
  check(snapshot(after) == snapshot(whole));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path home =
      fs::temp_directory_path() / ("kelp-converter-fuzz-" + std::to_string(getpid()));
  const fs::path config = home / ".kelp";
  if (size == 0) return 0;
  const std::string mode(1, static_cast<char>('0' + data[0] % 3));
  const size_t kill_after = data[0] / 3;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  fs::remove_all(home);
  fs::create_directories(config);
  std::vector<std::optional<std::string>> old_files(std::size(old_names));
  for (size_t i = 0; i < old_files.size(); ++i) {
    size_t end = rest.find(separator);
    old_files[i] = rest.substr(0, end);
    std::ofstream(config / old_names[i], std::ios::binary) << *old_files[i];
    if (end == std::string::npos) break;
    rest.erase(0, end + separator.size());
  }

  const tree before = snapshot(config);
  real_disk disk;
  const std::string home_text = home.string();
  std::ostringstream out, err;
  int status = run_converter(
      {mode},
      [&](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "HOME") return home_text;
        return std::nullopt;
      },
      disk, out, err);
  check(status == 0 || status == 1);
  check(out.str().empty());

  // Every old file is still there, whole, at its name or its backup name; a run
  // that failed changed nothing; no temporary file is left.
  const tree after = snapshot(config);
  check(promise_broken(before, after).empty());
  if (status == 1) check(after == before);
  // And the lock file a run leaves, and the record of the last conversion, for good.
  const std::set<std::string> allowed = {"kelprc",
                                         "kelpinfo",
                                         "kelprc.bak",
                                         "kelpinfo.bak",
                                         "colorschemes",
                                         "startup",
                                         "colors",
                                         ".kelprc-converter.lock",
                                         ".kelprc-converter.last"};
  for (const auto& entry : fs::directory_iterator(home)) check(entry.path() == config);
  for (const auto& entry : fs::directory_iterator(config))
    check(allowed.count(entry.path().filename().string()) == 1);
  const std::string temporary = ".tmp-" + std::to_string(getpid()) + "-";
  if (fs::is_directory(config / "colors"))
    for (const auto& entry : fs::directory_iterator(config / "colors"))
      check(entry.is_regular_file() &&
            entry.path().filename().string().find(temporary) == std::string::npos);
  check_kill(old_files, mode, kill_after);
  return 0;
}
