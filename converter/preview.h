// What --dry-run, --check and --verbose print: the run's own plan, in the present
// before it (a preview) or in the past after it (a report), and for a preview the
// unified diff of each file it would write.
#ifndef KELP_CONVERTER_PREVIEW_H_
#define KELP_CONVERTER_PREVIEW_H_

#include <ostream>
#include <string>
#include <string_view>

#include "disk_interface.h"
#include "overlay_disk.h"
#include "run_plan.h"

// What a run told of itself.
struct run_outcome {
  run_plan plan;
  std::string converted_by;  // on a re-run: the file that showed it converted
};

// One line an action: "move", "write", ... or, done, "moved", "wrote", ...
void report_run(const run_outcome& outcome, bool done, std::ostream& out);

// For each file the run on `preview` wrote, in order, a unified diff against the
// file it would replace on `below` (none when there is none, or it moved to a
// backup first); "replaced whole (N bytes)" past a size where a line diff helps
// nobody; "write (device)" for a device or FIFO, which is never read.
void print_diffs(const run_plan& plan, overlay_disk& preview, disk_interface& below,
                 std::ostream& out);

// True when the run would change any file: anything moved, made or removed, or a
// file written whose bytes differ from those at its name.
bool plan_changes_files(const run_plan& plan, overlay_disk& preview, disk_interface& below);

// A unified diff of `before` and `after` (one hunk around what differs), headed by
// the two labels; nothing when they are the same.
void write_unified_diff(std::ostream& out, const std::string& before_label,
                        const std::string& after_label, std::string_view before,
                        std::string_view after);

#endif  // KELP_CONVERTER_PREVIEW_H_
