// The operating system half of real_disk on Windows.
#include <windows.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/internal/system_file.h"
#include "platform/internal/win32_move.h"
#include "platform/internal/win32_path.h"
#include "platform/native_path.h"
#include "platform/process_id.h"
#include "platform/real_disk.h"
#include "platform/win32_text.h"

const bool text_line_end_is_crlf = true;

namespace {

HANDLE handle(system_handle file) { return reinterpret_cast<HANDLE>(file); }
system_handle to_system(HANDLE file) { return reinterpret_cast<system_handle>(file); }

DWORD attributes(const std::string& path) { return GetFileAttributesW(system_path(path).c_str()); }

// Opens what the path names, links followed, only to ask about it.
HANDLE open_for_query(const std::string& path) {
  return CreateFileW(system_path(path).c_str(), 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::ptrdiff_t read_system_file(system_handle file, char* data, size_t size) {
  DWORD got = 0;
  DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!ReadFile(handle(file), data, wanted, &got, nullptr))
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  return static_cast<std::ptrdiff_t>(got);
}

bool write_system_file(system_handle file, const char* data, size_t size) {
  while (size > 0) {
    DWORD put = 0;
    DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!WriteFile(handle(file), data, wanted, &put, nullptr) || put == 0) return false;
    data += put;
    size -= put;
  }
  return true;
}

std::int64_t system_file_size(system_handle file) {
  LARGE_INTEGER size{};
  if (GetFileType(handle(file)) != FILE_TYPE_DISK || !GetFileSizeEx(handle(file), &size)) return -1;
  return static_cast<std::int64_t>(size.QuadPart);
}

bool rewind_system_file(system_handle file) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(handle(file), start, nullptr, FILE_BEGIN) != 0;
}

bool flush_system_file(system_handle file) { return FlushFileBuffers(handle(file)) != 0; }

void start_write_back(system_handle) {}  // Windows has no hint of the kind

bool close_system_file(system_handle file) { return CloseHandle(handle(file)) != 0; }

create_failure create_failure_of(long system_error) {
  switch (system_error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return create_failure::name_taken;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return create_failure::disk_failure;
    default:
      return create_failure::refused;
  }
}

unsigned long current_process_id() {
  static const unsigned long id = GetCurrentProcessId();  // asked once a run: no fork here
  return id;
}

unsigned long long system_random_number() {
  std::random_device system;
  return (static_cast<unsigned long long>(system()) << 32) ^ system();
}

namespace {

// What stat tells, and in `writable` whether this user may write it as far as the
// attributes tell: both come from the one look.
file_status look_at(const std::string& path, bool follow, bool& writable) {
  file_status status;
  writable = false;
  const std::wstring wide = system_path(path);
  const DWORD a = GetFileAttributesW(wide.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    status.unknown = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
                     error != ERROR_INVALID_NAME;
    return status;
  }
  // The attributes are those of a link itself; opening it follows it, unless asked not
  // to. A file another program holds without sharing is asked again for about a
  // second, as a rename is.
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt <= 20; ++attempt) {
    file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                       nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
    if (attempt < 20) Sleep(50);
  }
  if (file == INVALID_HANDLE_VALUE) {
    // A link that leads nowhere.
    if (follow && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return status;
    // Held by another program: what the attributes tell, and no identity.
    status.kind = (a & FILE_ATTRIBUTE_DIRECTORY) ? file_kind::directory : file_kind::regular;
    writable = (a & FILE_ATTRIBUTE_DIRECTORY) != 0 || (a & FILE_ATTRIBUTE_READONLY) == 0;
    status.identified = false;
    return status;
  }
  status.kind = file_kind::other;  // a console, NUL, a pipe
  writable = true;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info)) {
    if (!follow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      status.kind = file_kind::link;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      status.kind = file_kind::directory;
    else
      status.kind = file_kind::regular;
    status.id = {info.dwVolumeSerialNumber,
                 (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    status.modified = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime);
    FILE_BASIC_INFO basic;
    if (status.kind == file_kind::regular &&
        GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
      status.changed = basic.ChangeTime.QuadPart;
    // The read-only attribute of a directory guards none of its names (Explorer
    // marks folders with it); what else may refuse a write, the ACLs, is not foreseen.
    writable =
        status.kind == file_kind::directory ||
        (status.kind != file_kind::link && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0);
  }
  CloseHandle(file);
  return status;
}

}  // namespace

file_status real_disk::stat(const std::string& path, bool follow) {
  bool writable;
  return look_at(path, follow, writable);
}

bool real_disk::writable(const std::string& path) {
  bool writable;
  look_at(path, true, writable);
  return writable;
}

std::optional<std::string> real_disk::resolve_links(const std::string& path) {
  DWORD a = attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  // The system follows the chain; a dangling link has no final path and is
  // replaced itself.
  HANDLE file = open_for_query(path);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD length;
  while ((length = GetFinalPathNameByHandleW(
              file, final_path.data(), static_cast<DWORD>(final_path.size()),
              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) >= final_path.size())
    final_path.resize(length + 1);
  CloseHandle(file);
  if (length == 0) return path;
  final_path.resize(length);
  // The system answers with a \\?\ path; the plain form names the same file.
  return utf16_to_utf8(plain_path_form(final_path));
}

bool real_disk::remove_file(const std::string& path) {
  return DeleteFileW(system_path(path).c_str()) != 0;
}

bool move_file_retrying(const std::wstring& from, const std::wstring& to, DWORD flags,
                        const win32_move_calls& calls) {
  for (int attempt = 0;; ++attempt) {
    if (calls.move(from.c_str(), to.c_str(), flags)) return true;
    const DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || attempt == 20)
      return false;
    calls.sleep(50);
    SetLastError(error);
  }
}

namespace {

bool move_file(const std::string& from, const std::string& to, DWORD flags) {
  return move_file_retrying(system_path(from), system_path(to), flags);
}

}  // namespace

move_result real_disk::move_no_replace(const std::string& from, const std::string& to) {
  if (move_file(from, to, 0)) return move_result::moved;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return move_result::name_taken;
  // ERROR_PATH_NOT_FOUND would be a missing folder of either name: a failure.
  return error == ERROR_FILE_NOT_FOUND ? move_result::missing : move_result::failed;
}

bool real_disk::replace_file(const std::string& from, const std::string& to) {
  return move_file(from, to, MOVEFILE_REPLACE_EXISTING);
}

// NTFS keeps a rename in its journal: nothing to flush.
bool real_disk::flush_directory(const std::string&) { return true; }

bool real_disk::remove_directory(const std::string& path) {
  return RemoveDirectoryW(system_path(path).c_str()) != 0;
}

std::optional<std::vector<std::string>> real_disk::list_directory(const std::string& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(system_path(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<std::string> names;
  try {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(utf16_to_utf8(name));
    } while (FindNextFileW(search, &found));
  } catch (...) {
    FindClose(search);
    throw;
  }
  FindClose(search);
  return names;
}

namespace {

// A file opened without sharing and deleted when its handle closes: the lock goes
// with the process. One that a power cut left behind opens again and blocks nothing.
struct lock_file : directory_lock {
  explicit lock_file(HANDLE file) : file_(file) {}
  ~lock_file() override { CloseHandle(file_); }
  HANDLE file_;
};

}  // namespace

disk_interface::lock_attempt real_disk::try_lock_directory(const std::string& path) {
  lock_attempt attempt;
  const DWORD a = GetFileAttributesW(system_path(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    attempt.status = lock_status::no_directory;
    return attempt;
  }
  HANDLE file = CreateFileW(system_path(path + "\\.kelprc-converter.lock").c_str(),
                            GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Access denied: the holder's file is pending deletion, or held.
    const DWORD error = GetLastError();
    attempt.status = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED
                         ? lock_status::held
                         : lock_status::unsupported;
    return attempt;
  }
  try {
    attempt.lock = std::make_unique<lock_file>(file);
  } catch (...) {
    CloseHandle(file);
    throw;
  }
  attempt.status = lock_status::locked;
  return attempt;
}

bool real_disk::make_directory(const std::string& path) {
  return CreateDirectoryW(system_path(path).c_str(), nullptr) != 0;
}

namespace {

unsigned char system_symlink_call(const wchar_t* link, const wchar_t* target, unsigned long flags) {
  return CreateSymbolicLinkW(link, target, flags);
}

}  // namespace

bool real_disk::create_symlink(const std::string& target, const std::string& link, bool directory,
                               std::string& reason) {
  const DWORD flags = directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  // The target is stored as given: never made full, never given a prefix.
  const std::wstring wide_target = utf8_to_utf16(target), wide_link = system_path(link);
  const symlink_call create_symbolic_link = create_link_ ? create_link_ : system_symlink_call;
  // Without the unprivileged flag only administrators may create links (Windows 10
  // in developer mode accepts it); older systems reject it as an invalid parameter.
  if (create_symbolic_link(wide_link.c_str(), wide_target.c_str(),
                           flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    return true;
  DWORD error = GetLastError();
  if (error == ERROR_INVALID_PARAMETER) {
    if (create_symbolic_link(wide_link.c_str(), wide_target.c_str(), flags)) return true;
    error = GetLastError();
  }
  reason = system_error_text(error);
  return false;
}

std::unique_ptr<input_file> real_disk::open_read(const std::string& path) {
  // A directory is no readable file.
  if (is_directory(path)) return nullptr;
  HANDLE file =
      CreateFileW(system_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return make_system_input(to_system(file));
}

std::unique_ptr<output_file> real_disk::open_write(const std::string& path) {
  HANDLE file =
      CreateFileW(system_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return make_system_output(to_system(file));
}

disk_interface::created real_disk::create_new(const std::string& path, const std::string&) {
  // A file's permissions here are its folder's inherited ones, as for any new file.
  created result;
  HANDLE file = CreateFileW(system_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    result.failure = create_failure_of(static_cast<long>(GetLastError()));
    return result;
  }
  // Its identity is what the records name it by: without it the file is no use.
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    CloseHandle(file);
    DeleteFileW(system_path(path).c_str());
    result.failure = create_failure::disk_failure;
    return result;
  }
  result.id = {info.dwVolumeSerialNumber,
               (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  try {
    result.file = make_system_output(to_system(file));
  } catch (...) {
    // No memory for the stream: the file would be left behind with no owner.
    CloseHandle(file);
    DeleteFileW(system_path(path).c_str());
    throw;
  }
  return result;
}

disk_interface::created real_disk::create_private(const std::string& path) {
  // A new file's permissions here are its folder's inherited ones: the user's own
  // profile folder keeps it private. A record is hidden, as the lock file is: the
  // record of the last conversion stays beside the user's files.
  created made = create_new(path, "");
  if (made.file) SetFileAttributesW(system_path(path).c_str(), FILE_ATTRIBUTE_HIDDEN);
  return made;
}

disk_interface::own_file real_disk::open_own_file(const std::string& path) {
  own_file own;
  HANDLE file = CreateFileW(system_path(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      own.status = own_file_status::refused;
    return own;
  }
  own.status = own_file_status::refused;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    CloseHandle(file);
    return own;
  }
  try {
    own.file = make_system_input(to_system(file));
  } catch (...) {
    CloseHandle(file);
    throw;
  }
  own.status = own_file_status::opened;
  return own;
}

// The lock file is there only while a run holds it (deleted on close): a preview
// takes it as a run does, and leaves nothing.
disk_interface::lock_attempt real_disk::look_lock_directory(const std::string& path) {
  return try_lock_directory(path);
}
