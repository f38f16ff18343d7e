/*
 * Starts a program with fork and execve, sends its output to two files and turns the way it ended
 * into one signed status. start prepares the argument and environment arrays, the child redirects
 * and limits itself, and the parent gets a posix_program through which it waits for or signals the
 * child. The output files have fixed names, so programs running at once need different scratch
 * directories. The later functions set up mounts, special files and owners for tests.
 */
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "tests/e2e_test_support.h"
#include "tests/spawn.h"

extern char** environ;

// A const at namespace scope is internal to its file unless declared extern first, so these
// definitions need the declarations in tests/spawn.h.
const bool text_files_use_crlf = false;
// An exit status keeps only its low 8 bits: exit(-1) arrives as 255.
const int link_refused_status = 255;
const bool links_are_observable = true;
const bool can_limit_processes = true;
const bool has_posix_permissions = true;

const bool can_interrupt = true;
const int interrupted_status = -SIGINT;

namespace {

class posix_program : public running_program {
 public:
  posix_program(pid_t pid, std::string out_path, std::string err_path)
      : pid_(pid), out_path_(std::move(out_path)), err_path_(std::move(err_path)) {}
  ~posix_program() override {
    // Kills and reaps a program nobody waited for, so that it leaves no zombie. The member kill
    // hides the system call, hence the "::".
    if (!waited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  void interrupt() override { ::kill(pid_, SIGINT); }
  void kill() override { ::kill(pid_, SIGKILL); }
  std::optional<spawn_result> wait_for(std::chrono::milliseconds limit) override {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int wait_status = 0;
      const pid_t done = waitpid(pid_, &wait_status, WNOHANG);
      // The child is checked before the clock, so a limit of 0 still collects a program that has
      // already ended.
      if (done == pid_ || done < 0) return finish(done == pid_, wait_status);
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      usleep(2000);
    }
  }
  spawn_result wait() override {
    int wait_status = 0;
    // waitpid(-1) would wait for any child, so the -1 of a failed fork is kept from it and yields
    // the default status -1000.
    const bool done = pid_ >= 0 && waitpid(pid_, &wait_status, 0) == pid_;
    return finish(done, wait_status);
  }

 private:
  spawn_result finish(bool done, int wait_status) {
    spawn_result result;
    waited_ = true;
    if (!done) return result;
    // exit(3) gives 3, death by SIGKILL gives -9: the sign tells the two apart.
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) result.status = -WTERMSIG(wait_status);
    result.out = read_file(out_path_);
    result.err = read_file(err_path_);
    return result;
  }

  pid_t pid_;
  std::string out_path_, err_path_;
  bool waited_ = false;
};

}  // namespace

std::unique_ptr<running_program> start(
    const std::string& program, const std::vector<std::string>& args,
    const std::map<std::string, std::optional<std::string>>& environment,
    const std::string& working_dir, const std::string& scratch_dir, const spawn_limits& limits) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    // Inherited entries named in `environment` are dropped here; those with a value come back
    // below. {"HOME", nullopt} thus removes HOME, and {"LANG", "C"} replaces LANG.
    if (environment.count(entry.substr(0, entry.find('='))) == 0) env_strings.push_back(entry);
  }
  for (const auto& [name, value] : environment)
    if (value) env_strings.push_back(name + "=" + *value);

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The pointers are taken once env_strings has stopped growing, since a reallocation would leave
  // them dangling.
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string out_path = scratch_dir + "/spawn.out";
  const std::string err_path = scratch_dir + "/spawn.err";
  pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir, so a relative scratch directory is resolved against the parent's
    // directory, while a relative program path is resolved against working_dir.
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(working_dir.c_str()) != 0)
      _exit(125);
    // What a shell gives a program: the signals at their defaults.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) signal(s, SIG_DFL);
    if (limits.file_size) {
      // Soft and hard limit are both set, so an unprivileged program cannot raise its own. The
      // limit covers the captured output files too.
      rlimit limit{*limits.file_size, *limits.file_size};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (limits.address_space) {
      rlimit limit{*limits.address_space, *limits.address_space};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. 126 marks that, 125 a failed setup step before it; a program
    // may also exit with either number itself.
    _exit(126);
  }
  return std::make_unique<posix_program>(pid, out_path, err_path);
}

spawn_result spawn(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::optional<std::string>>& environment,
                   const std::string& working_dir, const std::string& scratch_dir,
                   const spawn_limits& limits) {
  return start(program, args, environment, working_dir, scratch_dir, limits)->wait();
}

bool mount_small_disk(const std::string& dir, size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

void unmount_small_disk(const std::string& dir) { umount(dir.c_str()); }

bool make_device_node(const std::string& path, unsigned major, unsigned minor) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0;
}

bool make_fifo(const std::string& path) { return mkfifo(path.c_str(), 0666) == 0; }

bool make_socket(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "/tmp/t/s.sock" splits into "/tmp/t" and "s.sock"; a bare name is bound in the current
  // directory.
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // In a child, so that the test's own working directory stays.
  pid_t pid = fork();
  if (pid == 0) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // ">=" leaves room for the terminating NUL that memcpy copies along with the name.
    if (chdir(dir.c_str()) != 0 || name.size() >= sizeof(address.sun_path)) _exit(1);
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    _exit(fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

std::optional<std::pair<unsigned, unsigned>> unprivileged_user() {
  if (geteuid() != 0) return std::nullopt;
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == 0) return std::nullopt;
  return std::make_pair(static_cast<unsigned>(nobody->pw_uid),
                        static_cast<unsigned>(nobody->pw_gid));
}

bool set_owner(const std::string& path, unsigned user, unsigned group) {
  // The explicit root check matters because an ordinary user's chown to the ids a file already has
  // can succeed.
  return geteuid() == 0 && chown(path.c_str(), user, group) == 0;
}

bool set_link_owner(const std::string& path, unsigned user, unsigned group) {
  return geteuid() == 0 && lchown(path.c_str(), user, group) == 0;
}

std::pair<unsigned, unsigned> owner_of(const std::string& path) {
  struct stat st;
  // A failed stat gives the largest unsigned value for both ids.
  if (stat(path.c_str(), &st) != 0) return {~0u, ~0u};
  return {st.st_uid, st.st_gid};
}

unsigned current_umask() {
  // umask can only be read by setting it, so the old mask is put back at once.
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

std::shared_ptr<void> make_unreadable(const std::string& path) {
  const char* unreadable = "/proc/self/mem";
  // The target is checked first, so a system without it keeps the original file.
  if (access(unreadable, F_OK) != 0 || unlink(path.c_str()) != 0 ||
      symlink(unreadable, path.c_str()) != 0)
    return nullptr;
  return std::make_shared<int>(0);
}

std::string redirected_message(const std::string& utf8) { return utf8; }
