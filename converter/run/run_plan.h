// What a run does, action by action, in its order: told by the run itself, so that
// a preview (the run on an overlay) and a report (the run on the disk) say exactly
// what the run does.
#ifndef KELP_CONVERTER_RUN_RUN_PLAN_H_
#define KELP_CONVERTER_RUN_RUN_PLAN_H_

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
};

using run_plan = std::vector<plan_action>;

#endif  // KELP_CONVERTER_RUN_RUN_PLAN_H_
