#include <windows.h>

#include <algorithm>
#include <cstring>

#include "e2e_test_support.h"
#include "spawn.h"

const bool text_files_use_crlf = true;
const int link_refused_status = -1;
const bool links_are_observable = false;
const bool can_limit_processes = false;
const bool has_posix_permissions = false;

namespace {

// Quotes one argument so that the C run-time's parser gives it back unchanged.
std::string quote(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

HANDLE create_inheritable(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

spawn_result spawn(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::optional<std::string>>& environment,
                   const std::string& working_dir, const std::string& scratch_dir,
                   const spawn_limits&) {
  std::string block;
  if (char* strings = GetEnvironmentStringsA()) {
    for (const char* e = strings; *e != '\0'; e += std::strlen(e) + 1) {
      std::string entry = e;
      // Entries such as "=C:=C:\\dir" have a name that starts with "=".
      size_t equals = entry.find('=', 1);
      std::string name = entry.substr(0, equals);
      bool replaced = std::any_of(environment.begin(), environment.end(), [&](const auto& v) {
        return _stricmp(v.first.c_str(), name.c_str()) == 0;
      });
      if (!replaced) block += entry + '\0';
    }
    FreeEnvironmentStringsA(strings);
  }
  for (const auto& [name, value] : environment)
    if (value) block += name + "=" + *value + '\0';
  block += '\0';

  std::string exe = program;
  std::replace(exe.begin(), exe.end(), '/', '\\');
  std::string command_line = quote(exe);
  for (const std::string& a : args) command_line += " " + quote(a);

  const std::string out_path = scratch_dir + "\\spawn.out";
  const std::string err_path = scratch_dir + "\\spawn.err";
  HANDLE out = create_inheritable(out_path);
  HANDLE err = create_inheritable(err_path);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  spawn_result result;
  BOOL started = CreateProcessA(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                                block.data(), working_dir.c_str(), &startup, &process);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) return result;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  result.status = static_cast<int>(code);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

bool mount_small_disk(const std::string&, size_t) { return false; }
void unmount_small_disk(const std::string&) {}
bool make_device_node(const std::string&, unsigned, unsigned) { return false; }
bool make_fifo(const std::string&) { return false; }
bool set_owner(const std::string&, unsigned, unsigned) { return false; }
std::pair<unsigned, unsigned> owner_of(const std::string&) { return {0, 0}; }
unsigned current_umask() { return 0; }

std::shared_ptr<void> make_unreadable(const std::string& path) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  std::shared_ptr<void> holder(file, [](void* h) { CloseHandle(static_cast<HANDLE>(h)); });
  OVERLAPPED everything{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                  &everything))
    return nullptr;
  // The lock must fail a read through another handle; wine's locks do not.
  HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  char first;
  DWORD got = 0;
  const bool read_fails =
      other != INVALID_HANDLE_VALUE && !ReadFile(other, &first, 1, &got, nullptr);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  return read_fails ? holder : nullptr;
}
