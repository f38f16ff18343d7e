// What the converter asks of the operating system, behind one small interface so
// that the conversion logic runs unchanged on Windows, on POSIX and in memory.
// Each implementation answers a few questions (stat, resolve_links) and makes a
// few changes; everything else is asked through them, so the three cannot drift.
#ifndef KELP_PLATFORM_DISK_INTERFACE_H_
#define KELP_PLATFORM_DISK_INTERFACE_H_

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/output_stream.h"

// A file opened for reading: its bytes exactly as stored (readers fold CRLF
// themselves, the same way on every platform).
struct input_file {
  virtual ~input_file() = default;
  virtual std::istream& stream() = 0;
  // True once a read has failed with an error of the system, as opposed to
  // reaching the end of the file: what was read is then not the whole file.
  virtual bool failed() const = 0;
};

// A file opened for writing as text: every '\n' written to stream() becomes one
// line end of the platform's text files. The stream reports nothing itself.
struct output_file {
  virtual ~output_file() = default;
  virtual output_stream& stream() = 0;
  // Writes out what is buffered and has the system put the file on the disk.
  // False when a write or the flush failed.
  virtual bool flush_to_disk() = 0;
  // Writes out what is buffered and closes. False when any write or the close
  // itself failed: buffered writes report a full disk only here.
  virtual bool close() = 0;
};

// What is at a path. `link` only when links are not followed.
enum class file_kind { missing, regular, directory, link, other };

// Tells one file from any other while it exists, moved or not: the device (or
// volume) and the file's number on it. Comparing two allocates nothing, so an
// undo can ask.
struct file_id {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  friend bool operator==(const file_id& a, const file_id& b) {
    return a.device == b.device && a.number == b.number;
  }
  friend bool operator!=(const file_id& a, const file_id& b) { return !(a == b); }
};

struct file_status {
  file_kind kind = file_kind::missing;
  file_id id;  // when there is something there
  // With kind missing: the system would not say (no permission to look, an I/O
  // error), so it may be there all the same. Not for "no such file".
  bool unknown = false;
  // `id` is the file's own. Not where the system would not open the file to tell
  // (on Windows another program may hold it without sharing it): its kind is known,
  // its identity is not, and no check of identity can be made.
  bool identified = true;
  // True when neither the file's presence nor, where it is there, its identity is in doubt.
  bool known() const { return !unknown && (kind == file_kind::missing || identified); }
  // The effective user owns it (POSIX); on Windows, where an elevated installer's
  // files belong to Administrators, always.
  bool owned = true;
  // A regular file's size, when its bytes last changed and when its entry did (its
  // bytes, permissions, links) on the system's clock, only ever compared for
  // equality: an edit that keeps the file's identity shows here.
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
};

// `missing`: there was nothing at the name to move, so a caller need not look first.
enum class move_result { moved, name_taken, missing, failed };

// Held while it lives: an open handle of the system, so that it goes with the
// process however that ends.
struct directory_lock {
  virtual ~directory_lock() = default;
  // For a look without a lock file (see look_lock_directory): true while still no
  // run has made one, so that what was read was read with no run at work.
  virtual bool undisturbed() { return true; }
};

enum class lock_status {
  locked,        // the lock is this process's
  held,          // another process holds it: worth waiting for
  no_directory,  // nothing to lock
  unwritable,    // the lock cannot be made: the directory may not be written
  unsupported,   // no lock can be had here: none is made, on this file system
};

// Why a new file was not created.
enum class create_failure {
  none,
  name_taken,    // something is at the name
  disk_failure,  // the disk is full, over quota or failing: a write failure
  refused,       // for a reason of the name or the place: no such directory, no permission
};

struct disk_interface {
  virtual ~disk_interface() = default;

  // What `path` names: with `follow`, at the end of its links (a dangling link is
  // missing); without, the entry at the name itself.
  virtual file_status stat(const std::string& path, bool follow) = 0;
  // The path that a chain of symbolic links at `path` ends at, whether or not
  // anything is there; `path` itself when it is no link; none for a loop.
  virtual std::optional<std::string> resolve_links(const std::string& path) = 0;

  virtual bool remove_file(const std::string& path) = 0;
  // Removes an empty directory.
  virtual bool remove_directory(const std::string& path) = 0;
  // The names in a directory, "." and ".." left out; none when it cannot be read.
  virtual std::optional<std::vector<std::string>> list_directory(const std::string& path) = 0;
  // Tries once to take the exclusive lock of a directory, without waiting.
  struct lock_attempt {
    std::unique_ptr<directory_lock> lock;
    lock_status status = lock_status::unsupported;
    // With `held`, who holds it where that is known: "process PID on HOST, owner
    // file "PATH"".
    std::string holder;
  };
  virtual lock_attempt try_lock_directory(const std::string& path) = 0;
  // The same for a run that changes nothing (a preview): where it can, a lock that
  // makes nothing (shared with other previews, never with a run); where no lock
  // file is there, none, and the lock then tells whether one appeared meanwhile.
  // Where a lock can only be had by making a file, the exclusive lock.
  virtual lock_attempt look_lock_directory(const std::string& path) {
    return try_lock_directory(path);
  }
  // Moves a file or directory to a name that must be free: never replaces, even
  // when another process takes the name between a look and the move.
  virtual move_result move_no_replace(const std::string& from, const std::string& to) = 0;
  // Moves a file over whatever file is at `to`, in one step.
  virtual bool replace_file(const std::string& from, const std::string& to) = 0;
  // Makes one directory; its parent must exist.
  virtual bool make_directory(const std::string& path) = 0;
  // Null when the file cannot be opened.
  virtual std::unique_ptr<input_file> open_read(const std::string& path) = 0;
  // Opens for writing, creating or truncating: for names that are no regular file
  // (a device, a FIFO), which are written where they are. Null on failure.
  virtual std::unique_ptr<output_file> open_write(const std::string& path) = 0;

  struct created {
    std::unique_ptr<output_file> file;  // null when the file was not created
    create_failure failure = create_failure::none;
    file_id id;  // of the new file, told by the creation itself
  };
  // Creates a new file exclusively: never opens one that is already there. When
  // `like` names a regular file (links followed), the new one takes its permission bits and,
  // where the process may, its owner and group; else the defaults. Exception-safe:
  // a file is never left behind without its stream.
  virtual created create_new(const std::string& path, const std::string& like) = 0;
  // Creates a new file exclusively, as create_new does, that only this user may
  // read or write (0600 on POSIX; on Windows its folder's ACL), never through a link.
  virtual created create_private(const std::string& path) { return create_new(path, ""); }

  // A file the run itself wrote (a record), opened only when it still is one: a
  // regular file that the effective user owns (on Windows: no reparse point),
  // opened without following a link and without blocking on a FIFO.
  enum class own_file_status { opened, missing, refused };
  struct own_file {
    std::unique_ptr<input_file> file;  // when opened
    own_file_status status = own_file_status::missing;
  };
  // `missing` only when nothing is at the name; `refused` for anything else there,
  // and when the name gets no answer.
  virtual own_file open_own_file(const std::string& path);

  // True when a '\n' written to an output file becomes CRLF on this disk.
  virtual bool writes_crlf() const { return false; }
  // Has the system put a directory's entries on the disk, so that names given in it
  // survive a power cut; nothing to do where the system keeps them so itself.
  // False when the system says it could not.
  virtual bool flush_directory(const std::string&) { return true; }

  // The questions every caller asks, answered from stat alone.
  file_kind kind(const std::string& path) { return stat(path, true).kind; }
  bool is_directory(const std::string& path) { return kind(path) == file_kind::directory; }
  // Anything at all, links followed.
  bool exists(const std::string& path) { return kind(path) != file_kind::missing; }
  // An entry at the name itself: a dangling link counts.
  bool entry_exists(const std::string& path) {
    return stat(path, false).kind != file_kind::missing;
  }
  // This user may write what is at the path, links followed (a directory: make and
  // remove names in it); never a missing path. Asked apart from stat: the system
  // answers it with a look of its own, which most looks need not make.
  virtual bool writable(const std::string& path) = 0;
  // The entry at the name itself (links not followed); none when nothing is there.
  std::optional<file_id> file_identity(const std::string& path);
  // True when both paths name the same entry: the same directory, by identity, and
  // the same last name by the platform's rules. The entry itself need not exist.
  bool same_entry(const std::string& a, const std::string& b);
};

#endif  // KELP_PLATFORM_DISK_INTERFACE_H_
