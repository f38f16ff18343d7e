// Windows only: what Windows reads from the programs' resources, the manifest and
// the version shown on a file's Properties page.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32_text.h"

namespace {

std::string manifest_of(const std::string& exe) {
  // Loaded as data only: the program's resources can be read without running any of its code.
  HMODULE module = LoadLibraryExW(utf8_to_utf16(exe).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return "(cannot load)";
  std::string text = "(no manifest)";
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    // Resource data has no terminating null, so its length must come from SizeofResource. The
    // bytes are copied here because the pointer is no longer valid after FreeLibrary.
    text.assign(data, SizeofResource(module, found));
  }
  FreeLibrary(module);
  return text;
}

// Each failure returns a note in parentheses instead of a value, so the caller's comparison fails
// and prints which step went wrong.
std::string version_string(const std::string& exe, const std::wstring& name) {
  const std::wstring path = utf8_to_utf16(exe);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return "(no version resource)";
  std::string data(size, '\0');
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return "(unreadable)";
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring key = L"\\StringFileInfo\\040904b0\\" + name;
  // On success `value` points into `data`, so the buffer has to outlive the conversion below. The
  // test for zero keeps `length - 1` from wrapping round.
  if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) ||
      length == 0)
    return "(no " + utf16_to_utf8(name) + ")";
  // The length counts the terminating null: "kelp tools" is reported as 11 characters and 10 are
  // kept.
  return utf16_to_utf8(std::wstring(value, length - 1));
}

}  // namespace

TEST(WindowsResources, EachProgramCarriesItsManifestAndVersion) {
  const struct {
    const char* exe;
    const char* name;
  } programs[] = {{KELP_CONVERTER_EXE, "kelprc-converter"},
                  {KELP_SYMLINK_TOOL_EXE, "symlink-tool"}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    const std::string manifest = manifest_of(p.exe);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos);
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
    // This one must be absent. The notes manifest_of returns on failure would pass it too, but
    // they fail the three checks above.
    EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);  // the system's code page
    EXPECT_EQ(version_string(p.exe, L"FileVersion"), KELP_VERSION);
    EXPECT_EQ(version_string(p.exe, L"ProductVersion"), KELP_VERSION);
    EXPECT_EQ(version_string(p.exe, L"ProductName"), "kelp tools");
    // The name carries the extension, as in "symlink-tool.exe", whichever path the program was
    // built at.
    EXPECT_EQ(version_string(p.exe, L"OriginalFilename"), std::string(p.name) + ".exe");
    EXPECT_NE(version_string(p.exe, L"FileDescription").find("kelp"), std::string::npos);
    EXPECT_EQ(version_string(p.exe, L"CompanyName"), "The kelp-tools authors");
    EXPECT_EQ(version_string(p.exe, L"LegalCopyright"),
              "Copyright (c) 2026 The kelp-tools authors, MIT License");
  }
}
