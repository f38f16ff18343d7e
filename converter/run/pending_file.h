// One new file on its way to its name: written under a temporary name beside its
// final place, created exclusively so that two runs never share one, and flushed to
// disk. The journal executor gives it its name once whole (then keep() says so);
// anything else (a failure, an exception, a return) takes the temporary file back
// in the destructor. The new kelprc, kelpinfo and every scheme file arrive this way.
#ifndef KELP_CONVERTER_RUN_PENDING_FILE_H_
#define KELP_CONVERTER_RUN_PENDING_FILE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "converter/run/run_names.h"
#include "platform/disk_interface.h"

// How the finished file takes its name.
enum class arrival {
  // Over whatever file is there (a given output path, a scheme file). A link there
  // is followed: its last target gets the new file, and the link stays a link.
  replace,
  // Into a name that must be free, one the backups emptied: never over a file that
  // arrived there meanwhile.
  free_name,
};

// The part of a temporary name that tells attempts apart, given the attempt's
// number: the program draws it at random from the system; tests may take the
// attempt's number itself (the default), so that names are known in advance.
using name_part_source = std::function<unsigned long long(int attempt)>;

enum class begin_result {
  started,
  // For a reason of the name or the place: a directory or a loop of links
  // there, a file this user may not write, no such directory.
  refused,
  // The disk is full, over quota or failing: a write failure.
  disk_failure,
  // The name it was to take could not be recorded first (see announce_with).
  unrecorded,
  // The system would not tell whether a file is at its name (an I/O error), where
  // a file could be made beside it: what may be the user's is not written over.
  unanswered,
};

class pending_file {
 public:
  // A new file takes the permission bits (and, where the process may, the owner
  // and group) of the file it replaces; with none there, those of `model`, the
  // file it succeeds (the old kelprc for the new one, ...); else the defaults.
  // `process_id` goes into the temporary name: the id of the process that writes it.
  pending_file(disk_interface& disk, std::string path, arrival how, unsigned long process_id,
               std::string model = {}, name_part_source parts = {});
  ~pending_file() { take_back(); }
  pending_file(const pending_file&) = delete;
  pending_file& operator=(const pending_file&) = delete;

  // Creates the temporary file. A name that is neither a regular file nor a link to
  // one (a device, a FIFO) is opened and written in place: there is nothing to rename.
  begin_result begin();
  // Called with each temporary name before the file is made under it, free as far as
  // a look tells: false (the name not recorded) stops the beginning.
  void announce_with(std::function<bool(const std::string& temporary)> announce) {
    announce_ = std::move(announce);
  }
  // The temporary name its first attempt takes, drawn now (where a link is at its
  // name, beside the link's target), so that a run can name every file in its
  // intent in one writing before it makes the first.
  std::string planned_temporary();
  // The part its first attempt's name takes, drawn already.
  void use_first_part(unsigned long long part) { first_part_ = part; }
  // Where the content goes, once begun.
  output_stream& stream() { return file_->stream(); }
  // Checks that every write went through, flushes to disk and closes; false when
  // anything of that failed.
  bool finish();
  // From now on the file stays, whatever happens: it has its name, or the journal
  // that gives it one stays for the next run.
  void keep() noexcept { kept_ = true; }
  // Removes the temporary file while it is still the one this run made (another
  // program may have put a file of its own there since), unless kept. A file
  // written in place cannot be taken back. Allocates nothing.
  void take_back() noexcept;

  // Where the file ends up: the name, or the last target of the links there.
  const std::string& path() const { return path_; }
  const std::string& temporary_path() const { return temp_path_; }
  bool in_place() const { return in_place_; }
  // A file was at its name when it began: it replaces that one.
  bool replaces() const { return replaces_; }
  bool arrives(arrival how) const { return how_ == how; }
  // The file at its name moves aside (to a backup) before this one is named: it
  // arrives at a free name then, never over what arrived there meanwhile.
  void arrive_at_emptied_name() {
    how_ = arrival::free_name;
    replaces_ = false;
  }
  // The new file, once begun (its temporary file, moved or not).
  const file_id& identity() const { return identity_; }

 private:
  begin_result create_temporary(const std::string& like);

  disk_interface& disk_;
  std::string path_;
  std::string model_;
  unsigned long process_id_;
  std::string temp_path_;  // empty until created, and when written in place
  arrival how_;
  bool replaces_ = false;  // a file was at path_ when it began
  bool in_place_ = false;  // a device or a FIFO
  bool kept_ = false;
  std::function<bool(const std::string&)> announce_;
  name_part_source parts_;
  std::optional<unsigned long long> first_part_;  // drawn before the file began
  file_id identity_;                              // of the file this run made
  std::unique_ptr<output_file> file_;
};

// Where a file planned at `path` will be made: at the end of the links there when it
// `replaces` what is at its name, else at the name.
std::string planned_target(disk_interface& disk, const std::string& path, bool replaces);

#endif  // KELP_CONVERTER_RUN_PENDING_FILE_H_
