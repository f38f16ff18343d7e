// Puts a new file at its name whole or not at all: it is written under a temporary
// name beside its final place, created exclusively so that two runs never share
// one, flushed to disk, and renamed into place only once it is complete. The new
// kelprc, kelpinfo and every scheme file go through here.
#ifndef KELP_CONVERTER_WHOLE_FILE_H_
#define KELP_CONVERTER_WHOLE_FILE_H_

#include <memory>
#include <optional>
#include <string>

#include "disk_interface.h"

// How the finished file takes its name.
enum class arrival {
  // Over whatever file is there (a given output path, a scheme file). A link there
  // is followed: its last target gets the new file, and the link stays a link.
  replace,
  // Into a name that must be free, one the backups emptied: never over a file that
  // arrived there meanwhile.
  free_name,
};

struct new_file {
  std::string path;       // where the file ends up: the name, or the target of its links
  std::string temp_path;  // its name until then; empty when it is written in place
  arrival how = arrival::replace;
  bool replaces = false;                // a file was at `path` when it was started
  bool in_place = false;                // written directly at `path`: a device or a FIFO
  std::optional<std::string> identity;  // of the file this run made
  std::unique_ptr<output_file> file;
};

// Starts the file that is to become `path`. A name that is neither a regular file
// nor a link to one (a device, a FIFO) is opened and written in place: there is
// nothing to rename. None when the file cannot be created: a directory or a loop of
// links at the name, a file there this user may not write, no such directory.
std::optional<new_file> start_new_file(disk_interface& disk, const std::string& path, arrival how);

// Flushes to disk and closes; false when a write, the flush or the close failed.
bool finish_new_file(new_file& file);

// Gives the finished file its name; false when that fails.
bool place_new_file(disk_interface& disk, new_file& file);

// Takes the file back after a failure: removes the temporary file, or the placed
// file while it is still the one this run made (another run may have put a file of
// its own there since). Never a file written in place.
void discard_new_file(disk_interface& disk, new_file& file);

// The temporary name of attempt `n` for `path`: hidden, beside it, and telling
// which run made it, so that a file left by a killed run is recognisable.
std::string temporary_name(const std::string& path, unsigned long process_id, int n);

#endif  // KELP_CONVERTER_WHOLE_FILE_H_
