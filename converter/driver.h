// The converter's driver: checks the command line, finds the configuration
// directory and runs the phases in their fixed order.
#ifndef KELP_CONVERTER_DRIVER_H_
#define KELP_CONVERTER_DRIVER_H_

#include <ostream>
#include <string>
#include <vector>

#include "converter/command_line.h"
#include "converter/config_paths.h"
#include "converter/run/run_hooks.h"
#include "platform/disk_interface.h"
#include "platform/program_entry.h"

// The whole run, given the arguments after the program name. Returns the exit status.
// An allocation failure is "Not enough memory" and status 1, after the run's
// transaction was undone.
// A run holds the lock of its configuration directory throughout, and first mends
// what a killed run left there. One the user asked to stop (run_hooks) stops
// before any old file moves, its changes undone, or else finishes.
int convert_or_report(const std::vector<std::string>& args, const environment& env,
                      disk_interface& disk, std::ostream& out, std::ostream& err,
                      const run_hooks& hooks = {});
// The same, with an allocation failure left to the caller.
int run_converter(const std::vector<std::string>& args, const environment& env,
                  disk_interface& disk, std::ostream& out, std::ostream& err,
                  const run_hooks& hooks = {});

#endif  // KELP_CONVERTER_DRIVER_H_
