// The programs' entry on Windows: wide arguments and environment, so that no
// character outside the ANSI code page turns into "?", handed on in UTF-8.
#include <windows.h>

#include <clocale>
#include <cstring>
#include <exception>
#include <new>
#include <streambuf>

#include "platform/internal/want_of_memory.h"
#include "platform/program_entry.h"
#include "platform/win32_text.h"

namespace {

DWORD first_output_error = ERROR_SUCCESS;

// Keeps what is written whole until a flush, which hands it to `put` at once: so no
// character is split between two writes.
class held_buffer : public std::streambuf {
 protected:
  // Writes `held` to the handle; false when the system would not.
  virtual bool put(const std::string& held) = 0;

 private:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      held_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    held_.append(data, static_cast<size_t>(size));
    return size;
  }
  int sync() override {
    if (held_.empty()) return 0;
    const bool written = put(held_);
    held_.clear();
    return written ? 0 : -1;
  }

 protected:
  // Notes why a write to the standard output failed, the first time.
  static bool noted(bool written, HANDLE handle) {
    if (!written && handle == GetStdHandle(STD_OUTPUT_HANDLE) &&
        first_output_error == ERROR_SUCCESS)
      first_output_error = GetLastError();
    return written;
  }

 private:
  std::string held_;
};

// A message stream: shown exactly on a console, written in the ANSI code page, as
// text with CRLF line ends, when redirected to a file or a pipe.
class message_buffer : public held_buffer {
 public:
  explicit message_buffer(DWORD which) : handle_(GetStdHandle(which)) {}

 private:
  bool put(const std::string& text) override {
    std::wstring wide;
    for (wchar_t c : utf8_to_utf16(text)) {
      if (c == L'\n') wide.push_back(L'\r');
      wide.push_back(c);
    }
    DWORD mode, written;
    if (GetConsoleMode(handle_, &mode))
      return noted(
          WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr),
          handle_);
    const std::string bytes = utf16_to_ansi(wide);
    return noted(
        WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr),
        handle_);
  }

  HANDLE handle_;
};

// The standard output as bytes, written as they are.
class byte_buffer : public held_buffer {
 private:
  bool put(const std::string& bytes) override {
    DWORD written;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    return noted(WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr),
                 out);
  }
};

// The standard input as bytes, read as they are.
class input_buffer : public std::streambuf {
 private:
  int_type underflow() override {
    DWORD got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer_, sizeof buffer_, &got, nullptr) ||
        got == 0)
      return traits_type::eof();  // the end, or a pipe whose writer closed it
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(buffer_[0]);
  }

  char buffer_[1 << 16];
};

std::optional<std::string> variable(const char* name) {
  const std::wstring wide_name = utf8_to_utf16(name);
  SetLastError(ERROR_SUCCESS);
  DWORD length = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (length == 0) {
    // Zero is also the length of a variable that is set and empty.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(length, L'\0');
  length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), length);
  value.resize(length);
  return utf16_to_utf8(value);
}

}  // namespace

namespace {

// Called in place of an abort: a want of memory ends the program as a failure.
[[noreturn]] void end_for_want_of_memory() {
  if (!terminated_for_want_of_memory()) std::abort();
  // Straight to the handle: a stream may need memory.
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  WriteFile(err, allocation_failure_message,
            static_cast<DWORD>(std::strlen(allocation_failure_message)), &written, nullptr);
  WriteFile(err, "\r\n", 2, &written, nullptr);
  ExitProcess(1);
}

}  // namespace

std::string output_error() {
  return first_output_error == ERROR_SUCCESS ? std::string()
                                             : system_error_text(first_output_error);
}

std::istream& input_bytes() {
  static input_buffer buffer;
  static std::istream stream(&buffer);
  return stream;
}

void use_user_character_classes() { std::setlocale(LC_CTYPE, ""); }  // the ANSI code page's

bool error_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::ostream& output_bytes() {
  static byte_buffer buffer;
  static std::ostream stream(&buffer);
  return stream;
}

int wmain(int argc, wchar_t** argv) {
  std::set_terminate(end_for_want_of_memory);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(utf16_to_utf8(argv[i]));
  message_buffer out_buffer(STD_OUTPUT_HANDLE), err_buffer(STD_ERROR_HANDLE);
  std::ostream out(&out_buffer), err(&err_buffer);
  int status = program_main(args, variable, out, err);
  out.flush();
  err.flush();
  return status;
}
