// What a run does, action by action, in its order: told by the run itself, so that
// a preview (the run on an overlay) and a report (the run on the disk) say exactly
// what the run does.
#ifndef KELP_CONVERTER_RUN_RUN_PLAN_H_
#define KELP_CONVERTER_RUN_RUN_PLAN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct plan_action {
  enum class kind { move, write, keep, skip, make_directory, complete, remove };
  plan_action(kind what_, std::string path_, std::string to_ = {}, bool in_place_ = false)
      : what(what_), path(std::move(path_)), to(std::move(to_)), in_place(in_place_) {}
  kind what;
  std::string path;
  std::string to;         // where a move goes
  bool in_place = false;  // a write to a device or a FIFO
  // A written file's size as the run left it, where the command asks (--json).
  std::optional<std::uint64_t> size;
};

using run_plan = std::vector<plan_action>;

// One line of the report: what became of a line of an old file (or, of a restore,
// of a file), as a person reads it (`shown`) and in its parts.
struct report_entry {
  std::string file;            // kelprc, kelpinfo, colorschemes; a restore's path
  std::optional<size_t> line;  // the line it tells of, where one does
  std::string kind;            // ignored, replaced, not_written, noted, ...
  std::string text;            // the line's or the name's own bytes, or the key
  std::string reason;          // why, in words
  std::string shown;           // the report's line
};

#endif  // KELP_CONVERTER_RUN_RUN_PLAN_H_
