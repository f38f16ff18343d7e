// What --dry-run, --check and --verbose print: the run's own plan, in the present
// before it (a preview) or in the past after it (a report), and for a preview the
// unified diff of each file it would write.
#ifndef KELP_CONVERTER_RUN_PREVIEW_H_
#define KELP_CONVERTER_RUN_PREVIEW_H_

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/reading_listener.h"
#include "converter/run/run_plan.h"
#include "platform/disk_interface.h"
#include "platform/overlay_disk.h"

// What a run told of itself.
struct run_outcome {
  run_plan plan;
  size_t mended = 0;         // how many of the plan's first actions mended a killed run
  std::string converted_by;  // on a re-run: the file that showed it converted
  // What the old files held that the new configuration does not carry, one line
  // each, as the readers told it.
  std::vector<report_entry> report;
  // Why an old file was not read at all (its text is no old configuration): told
  // by a failed run too, whose report is otherwise of a conversion that did not
  // happen.
  std::vector<report_entry> unread;
};

// Where each single-value key of kelprc and kelpinfo was last given: the file's
// label and the line.
using given_keys = std::map<std::string, std::pair<std::string, size_t>, std::less<>>;

// Listens to the reading of one old file (named `label` in the report) and writes
// its lines into the outcome's report. With `keys`, shared by the files read one
// after another, a single-value key given again is told.
class file_report : public reading_listener {
 public:
  file_report(std::string label, run_outcome& outcome, given_keys* keys = nullptr)
      : label_(std::move(label)), report_(outcome.report), unread_(outcome.unread), keys_(keys) {}
  void ignored(size_t line_number, std::string_view line, std::string_view why) override;
  void comment(size_t) override { ++comments_; }
  void stored(size_t line_number, std::string_view key) override;
  void marked(text_mark mark) override;
  void noted(size_t line_number, std::string_view note) override;
  void rewritten(size_t line_number, std::string_view kind, std::string_view note) override;
  // Its lines into the report: the ignored lines, the fields stored that the new
  // files of `mode` with `kelpinfo_flags` do not write, and, for a file that moves to
  // a backup, how many comment lines stay only there.
  void finish(int mode, std::int32_t kelpinfo_flags, bool backed_up);

 private:
  std::string label_;
  std::vector<report_entry>& report_;
  std::vector<report_entry>& unread_;
  given_keys* keys_;
  std::vector<report_entry> ignored_;
  std::vector<std::pair<size_t, std::string>> kept_only_in_kelpinfo_;
  size_t comments_ = 0;
};

// One line an action: "move", "write", ... or, done, "moved", "wrote", ...; then,
// with `with_report`, what the old files held that the new configuration does not
// carry, or for a failed run which old file was no old configuration.
// Past this on either side a file is shown as replaced whole; a preview keeps no
// more of a file it writes.
constexpr size_t largest_diffed = 1 << 20;

void report_run(const run_outcome& outcome, bool done, bool with_report, bool failed,
                std::ostream& out);

// For each file the run on `preview` wrote, in order, a unified diff against the
// file it would replace on `below` (/dev/null when there is none, or it moved to a
// backup first), naming the file by its name in `config_dir` so that, after the
// listed moves, `patch -p0` applies it there; "replaced whole (N bytes)" past a
// size or a number of changed lines where a line diff helps nobody; "write
// (device)" for a device or FIFO, which is never read.
void print_diffs(const run_plan& plan, overlay_disk& preview, disk_interface& below,
                 const std::string& config_dir, std::ostream& out);

// True when the run would change any file: anything moved, made or removed, or a
// file written whose bytes differ from those at its name.
bool plan_changes_files(const run_plan& plan, overlay_disk& preview, disk_interface& below);

#endif  // KELP_CONVERTER_RUN_PREVIEW_H_
