// Runs a real program the way a user's shell would: with a chosen environment, in
// a chosen directory, its output captured. One implementation per platform.
#ifndef KELP_TESTS_SPAWN_H_
#define KELP_TESTS_SPAWN_H_

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct spawn_result {
  int status = -1000;  // the exit status as the platform reports it; -N for signal N
  std::string out;     // standard output, bytes as written
  std::string err;     // standard error, bytes as written
};

// Limits set in the child before the program starts; POSIX only.
struct spawn_limits {
  // RLIMIT_FSIZE, with SIGXFSZ at its default: the program itself must turn the
  // limit into a failed write, as on a full disk.
  std::optional<unsigned long> file_size;
  std::optional<unsigned long> address_space;  // RLIMIT_AS: too little memory
};

// The parent's environment with each named variable set to its value, or removed
// when the value is nullopt. Output goes through files in `scratch_dir`.
spawn_result spawn(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::optional<std::string>>& environment,
                   const std::string& working_dir, const std::string& scratch_dir,
                   const spawn_limits& limits = {});

// A program started and not yet waited for.
struct running_program {
  virtual ~running_program() = default;
  // Asks it to stop, as Ctrl-C does (SIGINT); only where can_interrupt.
  virtual void interrupt() = 0;
  // Ends it at once, with no chance to clean up (SIGKILL, TerminateProcess).
  virtual void kill() = 0;
  virtual spawn_result wait() = 0;
  // The result once it has ended, or none when it is still running after `limit`.
  virtual std::optional<spawn_result> wait_for(std::chrono::milliseconds limit) = 0;
};
std::unique_ptr<running_program> start(
    const std::string& program, const std::vector<std::string>& args,
    const std::map<std::string, std::optional<std::string>>& environment,
    const std::string& working_dir, const std::string& scratch_dir,
    const spawn_limits& limits = {});
extern const bool can_interrupt;      // false under wine: no console signals to send
extern const int interrupted_status;  // the status of a program ended by SIGINT

// A message as the program writes it to a file: on Windows in the ANSI code page
// with CRLF line ends, elsewhere the UTF-8 bytes as they are.
std::string redirected_message(const std::string& utf8);

// What differs between the platforms, as the tests see it.
extern const bool text_files_use_crlf;   // Windows writes "\r\n" for each "\n"
extern const int link_refused_status;    // status -1 as the platform shows it
extern const bool links_are_observable;  // false under wine, whose link call is a stub
extern const bool can_limit_processes;   // spawn_limits take effect

// Mounts an empty file system of about `bytes` at the existing directory `dir`, for
// tests of a full disk; false where that cannot be done (not root, not Linux).
bool mount_small_disk(const std::string& dir, size_t bytes);
void unmount_small_disk(const std::string& dir);

// Makes a character device node of the test's own, as `mknod` does; false where that
// cannot be done (not root, not POSIX). Never the machine's own /dev nodes: a faulty
// build could rename over them.
bool make_device_node(const std::string& path, unsigned major, unsigned minor);
// Makes a FIFO; false where there are none.
bool make_fifo(const std::string& path);

// Makes reading the file at `path` fail with an I/O error for as long as the
// returned holder lives: on POSIX the file becomes a link to /proc/self/mem, whose
// start no process can read; on Windows the test holds a lock on every byte of it,
// as another program may. Null where neither can be done (wine: no links, and its
// locks do not fail reads).
std::shared_ptr<void> make_unreadable(const std::string& path);

// Makes a socket file at `path`, bound by its name relative to its directory (so
// that no length limit of socket names stands in the way); false where there are
// none.
bool make_socket(const std::string& path);
// A user other than root (nobody) as its user and group ids, where the tests run as
// root and there is one; none elsewhere.
std::optional<std::pair<unsigned, unsigned>> unprivileged_user();

// POSIX owners and permission bits, for the tests that they are kept.
extern const bool has_posix_permissions;
bool set_owner(const std::string& path, unsigned user, unsigned group);  // false unless root
// The same of a link itself, not followed.
bool set_link_owner(const std::string& path, unsigned user, unsigned group);
std::pair<unsigned, unsigned> owner_of(const std::string& path);
unsigned current_umask();

#endif  // KELP_TESTS_SPAWN_H_
