/*
 * Starts a program with CreateProcessW, its output going to two inheritable files, and reports its
 * exit code as a signed status. start builds the environment block and the quoted command line,
 * then hands the process handle to a windows_program, which closes it when destroyed. A start that
 * fails still yields an object, with a null handle, whose wait returns the default result. Limits
 * are ignored, and the POSIX-only helpers answer with fixed values.
 */
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <filesystem>

#include "platform/win32_text.h"
#include "tests/e2e_test_support.h"
#include "tests/spawn.h"

const bool text_files_use_crlf = true;
const int link_refused_status = -1;
const bool links_are_observable = false;
const bool can_limit_processes = false;
const bool has_posix_permissions = false;

namespace {

// Quotes one argument so that the C run-time's parser gives it back unchanged.
std::wstring quote(const std::wstring& arg) {
  // Backslashes alone need no quoting, as they are literal unless a quote follows. An empty
  // argument must be quoted or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more escapes the quote: one backslash and a
    // quote become three and a quote. Before any other character they stay as they are.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  // Trailing backslashes now stand before the closing quote, so they are doubled to keep it from
  // being escaped.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

HANDLE create_inheritable(const std::wstring& path) {
  // The TRUE makes the handle inheritable; the child receives it only because CreateProcessW is
  // also told to inherit handles.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

const bool can_interrupt = false;
// The code 0xC000013A is negative as an int, -1073741510, the same conversion that wait applies to
// an exit code.
const int interrupted_status = static_cast<int>(STATUS_CONTROL_C_EXIT);

namespace {

class windows_program : public running_program {
 public:
  windows_program(HANDLE process, std::string out_path, std::string err_path)
      : process_(process), out_path_(std::move(out_path)), err_path_(std::move(err_path)) {}
  ~windows_program() override {
    if (process_ == nullptr) return;
    // TerminateProcess only requests the end, so wait follows it before the handle is closed.
    if (!waited_) TerminateProcess(process_, 1), wait();
    CloseHandle(process_);
  }
  void interrupt() override {}
  void kill() override {
    if (process_ != nullptr) TerminateProcess(process_, 1);
  }
  std::optional<spawn_result> wait_for(std::chrono::milliseconds limit) override {
    // A null handle skips the timed wait and goes on to wait, which returns status -1000 at once.
    if (process_ != nullptr &&
        WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) == WAIT_TIMEOUT)
      return std::nullopt;
    return wait();
  }
  spawn_result wait() override {
    spawn_result result;
    waited_ = true;
    if (process_ == nullptr) return result;
    // The exit code is final only after the process has ended. The handle stays open, so a second
    // wait gives the same status again.
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    result.status = static_cast<int>(code);
    result.out = read_file(fs::u8path(out_path_));
    result.err = read_file(fs::u8path(err_path_));
    return result;
  }

 private:
  HANDLE process_;
  std::string out_path_, err_path_;
  bool waited_ = false;
};

}  // namespace

spawn_result spawn(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::optional<std::string>>& environment,
                   const std::string& working_dir, const std::string& scratch_dir,
                   const spawn_limits& limits) {
  return start(program, args, environment, working_dir, scratch_dir, limits)->wait();
}

// Wide throughout, as a Windows shell starts a program: values outside the ANSI
// code page reach the program whole.
std::unique_ptr<running_program> start(
    const std::string& program, const std::vector<std::string>& args,
    const std::map<std::string, std::optional<std::string>>& environment,
    const std::string& working_dir, const std::string& scratch_dir, const spawn_limits&) {
  std::wstring block;
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    // The block is a run of NUL-terminated strings closed by an empty one, so each step skips a
    // string and its NUL.
    for (const wchar_t* e = strings; *e != L'\0'; e += std::wcslen(e) + 1) {
      std::wstring entry = e;
      // Entries such as "=C:=C:\\dir" have a name that starts with "=".
      size_t equals = entry.find(L'=', 1);
      std::wstring name = entry.substr(0, equals);
      bool replaced = std::any_of(environment.begin(), environment.end(), [&](const auto& v) {
        // Variable names ignore case on Windows: a given "PATH" must replace an inherited "Path",
        // or the block would hold both.
        return _wcsicmp(utf8_to_utf16(v.first).c_str(), name.c_str()) == 0;
      });
      if (!replaced) block += entry + L'\0';
    }
    FreeEnvironmentStringsW(strings);
  }
  for (const auto& [name, value] : environment)
    if (value) block += utf8_to_utf16(name + "=" + *value) + L'\0';
  // This second NUL, after the one ending the last entry, closes the block.
  block += L'\0';

  std::wstring exe = utf8_to_utf16(program);
  std::replace(exe.begin(), exe.end(), L'/', L'\\');
  std::wstring command_line = quote(exe);
  for (const std::string& a : args) command_line += L" " + quote(utf8_to_utf16(a));

  const std::string out_path = scratch_dir + "\\spawn.out";
  const std::string err_path = scratch_dir + "\\spawn.err";
  HANDLE out = create_inheritable(utf8_to_utf16(out_path));
  HANDLE err = create_inheritable(utf8_to_utf16(err_path));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  // With STARTF_USESTDHANDLES all three handles are taken from here, so standard input has to be
  // passed on explicitly.
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring directory = utf8_to_utf16(working_dir);
  // Under wine with many tests at once a start is now and then refused for no
  // reason of the test's: tried again a few times before the test sees it.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    started = CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, block.data(), directory.c_str(), &startup,
                             &process);
  }
  // The parent's copies allow other handles to read but not write, so left open they would make
  // the next start's CREATE_ALWAYS on these files fail.
  CloseHandle(out);
  CloseHandle(err);
  if (!started) return std::make_unique<windows_program>(nullptr, out_path, err_path);
  // The thread handle is not used; the process handle passes to windows_program.
  CloseHandle(process.hThread);
  return std::make_unique<windows_program>(process.hProcess, out_path, err_path);
}

// These keep the interface complete, so the same tests link on both platforms; false or none tells
// a test that the thing cannot be done here.
bool mount_small_disk(const std::string&, size_t) { return false; }
void unmount_small_disk(const std::string&) {}
bool make_device_node(const std::string&, unsigned, unsigned) { return false; }
bool make_fifo(const std::string&) { return false; }
bool make_socket(const std::string&) { return false; }
std::optional<std::pair<unsigned, unsigned>> unprivileged_user() { return std::nullopt; }
bool set_owner(const std::string&, unsigned, unsigned) { return false; }
bool set_link_owner(const std::string&, unsigned, unsigned) { return false; }
std::pair<unsigned, unsigned> owner_of(const std::string&) { return {0, 0}; }
unsigned current_umask() { return 0; }

std::shared_ptr<void> make_unreadable(const std::string& path) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  // Takes over the handle before the lock is tried, so the early returns close it. Closing it also
  // releases the lock.
  std::shared_ptr<void> holder(file, [](void* h) { CloseHandle(static_cast<HANDLE>(h)); });
  // All zero, so the locked range starts at offset 0; the two MAXDWORD halves give its length.
  OVERLAPPED everything{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                  &everything))
    return nullptr;
  // The lock must fail a read through another handle; wine's locks do not.
  HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  char first;
  DWORD got = 0;
  // Locks belong to a handle, so a second handle in this same process is refused just as another
  // program's would be.
  const bool read_fails =
      other != INVALID_HANDLE_VALUE && !ReadFile(other, &first, 1, &got, nullptr);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  return read_fails ? holder : nullptr;
}

std::string redirected_message(const std::string& utf8) {
  // Line ends are converted first, then the encoding: under code page 1252, "é\n" goes from C3 A9
  // 0A to E9 0D 0A.
  return utf16_to_ansi(utf8_to_utf16(native_text(utf8)));
}
