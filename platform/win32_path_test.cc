/*
 * Checks how a path is respelled before the system gets it, and how the extended spelling is
 * undone. The helpers build paths of an exact length and read the current directory, so the tables
 * can stand on both sides of the length threshold and predict the full form of a relative path.
 * The tests compare text and open no file, so the paths need not exist.
 */
#include "platform/internal/win32_path.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

namespace {

std::wstring current_directory() {
  // Asked with no buffer, the system counts the terminating null; the second call returns the
  // length without it, so the resize drops the null.
  std::wstring dir(GetCurrentDirectoryW(0, nullptr), L'\0');
  dir.resize(GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data()));
  return dir;
}

// A path of exactly `length` UTF-16 units that starts with `start`.
std::wstring of_length(const std::wstring& start, size_t length) {
  // Filler separators land at indexes 9, 19, 29 and so on, so no filler name is longer than nine
  // units.
  std::wstring path = start;
  while (path.size() < length) path += path.size() % 10 == 9 ? L'\\' : L'x';
  // At 260 or 300 units the last filler is a separator; overwriting it makes the path end in a
  // name.
  path.back() = L'y';
  return path;
}

}  // namespace

TEST(SystemPath, LongPathsGetTheExtendedForm) {
  const std::wstring cwd = current_directory();
  // 247 units stay as they are and 248 get the prefix, which pins the threshold. In the UNC row
  // the first 15 units, the server and share, are swapped for their extended spelling.
  const struct {
    std::wstring path;
    std::wstring expected;  // empty: unchanged
  } cases[] = {
      {L"C:\\short\\path", L""},
      {of_length(L"C:\\", 247), L""},
      {of_length(L"C:\\", 248), L"\\\\?\\" + of_length(L"C:\\", 248)},
      {of_length(L"C:\\", 260), L"\\\\?\\" + of_length(L"C:\\", 260)},
      {of_length(L"C:\\", 300), L"\\\\?\\" + of_length(L"C:\\", 300)},
      {of_length(L"rel\\", 300), L"\\\\?\\" + cwd + L"\\" + of_length(L"rel\\", 300)},
      {of_length(L"\\\\server\\share\\", 300),
       L"\\\\?\\UNC\\server\\share\\" + of_length(L"\\\\server\\share\\", 300).substr(15)},
      {of_length(L"\\\\?\\C:\\", 300), L""},
      {of_length(L"\\\\.\\pipe\\", 300), L""},
      // Given in the extended form: its "/" made a separator, as the system does not.
      {L"\\\\?\\C:\\Kelp\\colors/Dark", L"\\\\?\\C:\\Kelp\\colors\\Dark"},
  };
  for (const auto& c : cases) {
    const std::string utf8(c.path.begin(), c.path.end());  // ASCII only
    EXPECT_EQ(system_path(utf8), c.expected.empty() ? c.path : c.expected)
        << c.path.size() << " units: " << utf8.substr(0, 40);
  }
}

TEST(SystemPath, ForwardSlashesAndDotsAreResolvedInTheExtendedForm) {
  // \\?\ turns off the system's own clean-up, so the full path must be clean.
  std::wstring forward = of_length(L"C:/a/./b/../", 300);
  // The start is 12 units long and already has forward slashes; this turns the filler's separators
  // too.
  std::replace(forward.begin() + 12, forward.end(), L'\\', L'/');
  const std::wstring got = system_path(std::string(forward.begin(), forward.end()));
  // "a/./b/.." comes down to "a", so the filler follows directly after it.
  EXPECT_EQ(got.rfind(L"\\\\?\\C:\\a\\", 0), 0u);
  EXPECT_EQ(got.find(L'/'), std::wstring::npos);
  EXPECT_EQ(got.find(L"\\.\\"), std::wstring::npos);
  EXPECT_EQ(got.find(L"\\..\\"), std::wstring::npos);
}

TEST(SystemPath, TextOutsideTheCodePageSurvives) {
  // "日本" in UTF-8 becomes two UTF-16 units, not "?".
  EXPECT_EQ(system_path("C:\\\xE6\x97\xA5\xE6\x9C\xAC"), L"C:\\\u65E5\u672C");
}

TEST(PlainPathForm, TheSystemsExtendedFormsSpelledPlainly) {
  const struct {
    const wchar_t* given;
    const wchar_t* plain;
  } cases[] = {
      {L"\\\\?\\UNC\\server\\share\\dir\\f", L"\\\\server\\share\\dir\\f"},
      {L"\\\\?\\C:\\Users\\z\\kelprc", L"C:\\Users\\z\\kelprc"},
      {L"C:\\plain", L"C:\\plain"},
      {L"\\\\server\\share\\x", L"\\\\server\\share\\x"},
      {L"\\\\.\\NUL", L"\\\\.\\NUL"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_path_form(c.given), c.plain);
}
