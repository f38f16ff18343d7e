// The usage examples the READMEs show, run as a reader would run them, in a scratch
// home that holds the sample old configuration: natively each kelprc-converter
// command of README.md under sh; on Windows (under wine) each block of command lines
// of the user's README.txt, as a batch under cmd, or, for its PowerShell lines, by
// the command after ".\". Each is held to the status and files its text promises,
// and an example this test has no promise for fails it: a new example comes with
// its promise. Build and test commands are not usage examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "platform/native_path.h"
#include "tests/e2e_test_support.h"

namespace {

// What an example needs before it runs, and leaves.
enum class state { old_configuration, converted, restored, unchanged };

struct promise {
  const char* example;  // as the README shows it, lines joined by "\n"
  state before;
  int status;
  state after;
};

// README.md's examples, run under sh.
const promise readme_md[] = {
    {"kelprc-converter --dry-run 1", state::old_configuration, 0, state::unchanged},
    {"kelprc-converter --check 1", state::old_configuration, 2, state::unchanged},
    {"kelprc-converter --check 1; [ $? -eq 2 ] && kelprc-converter 1", state::old_configuration, 0,
     state::converted},
    {"kelprc-converter --verbose 0", state::old_configuration, 0, state::converted},
    {"kelprc-converter --dry-run --restore", state::converted, 0, state::unchanged},
};

// README.txt's blocks of command lines, run under cmd (or PowerShell's, by command).
const promise readme_txt[] = {
    {"kelprc-converter --dry-run 1", state::old_configuration, 0, state::unchanged},
    {"kelprc-converter --dry-run --verbose 1", state::old_configuration, 0, state::unchanged},
    {"kelprc-converter 1", state::old_configuration, 0, state::converted},
    {"kelprc-converter --dry-run --restore\nkelprc-converter --restore", state::converted, 0,
     state::restored},
    {"kelprc-converter --check 1\nif errorlevel 2 kelprc-converter 1", state::old_configuration, 0,
     state::converted},
    {".\\kelprc-converter --check 1\nif ($LASTEXITCODE -eq 2) { .\\kelprc-converter 1 }",
     state::old_configuration, 0, state::converted},
};

std::string read_text(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

bool is_usage(const std::string& line) {
  for (const char* program : {"kelprc-converter ", ".\\kelprc-converter ", "symlink-tool ",
                              "if errorlevel 2 kelprc-converter", "if ($LASTEXITCODE"})
    if (line.rfind(program, 0) == 0) return true;
  return false;
}

// README.md's: every `...` span that begins with a program's name and holds no
// placeholder in capitals (a synopsis such as MODE or TARGET).
std::vector<std::string> markdown_examples(const std::string& text) {
  std::vector<std::string> found;
  const std::regex span("`((kelprc-converter|symlink-tool) [^`]*)`");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), span); it != std::sregex_iterator();
       ++it) {
    const std::string example = (*it)[1];
    if (!std::regex_search(example, std::regex("\\b[A-Z][A-Z_]+\\b"))) found.push_back(example);
  }
  return found;
}

// README.txt's: each run of indented lines that are commands, joined.
std::vector<std::string> text_blocks(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  std::string block;
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(' ');
    const std::string command = start == std::string::npos || start == 0 ? "" : line.substr(start);
    if (is_usage(command)) {
      block += (block.empty() ? "" : "\n") + command;
      continue;
    }
    if (!block.empty()) found.push_back(block);
    block.clear();
  }
  if (!block.empty()) found.push_back(block);
  return found;
}

class ReadmeExamples : public e2e_test {
 protected:
  fs::path home() { return root / "home"; }
  fs::path config() { return windows_path_rules ? root / "appdata" / "Kelp" : home() / ".kelp"; }

  void lay_out(state before) {
    fs::remove_all(home());
    fs::remove_all(root / "appdata");
    fs::create_directories(config());
    for (const char* name : {"kelprc", "kelpinfo", "colorschemes", "startup"})
      write_file(config() / name, read_file(fs::u8path(KELP_EXAMPLES_DIR) / "old-config" / name));
    if (before == state::converted) {
      ASSERT_EQ(run_program({"1"}).status, 0);
    }
  }
  env_changes environment() {
    if (windows_path_rules)
      return {{"APPDATA", (root / "appdata").u8string()}, {"HOME", std::nullopt}};
    return {{"HOME", home().u8string()}, {"APPDATA", std::nullopt}};
  }
  spawn_result run_program(const std::vector<std::string>& args) {
    return run(KELP_CONVERTER_EXE, args, environment());
  }

  // Runs one example as its README's reader would; its status.
  int run_example(const std::string& example) {
    const std::string folder = fs::u8path(KELP_CONVERTER_EXE).parent_path().u8string();
    if (!windows_path_rules) {
      env_changes env = environment();
      const char* path = std::getenv("PATH");
      env["PATH"] = folder + ":" + (path ? path : "/usr/bin:/bin");
      return run("/bin/sh", {"-c", example}, env).status;
    }
    if (example.find(".\\") != std::string::npos) {
      // PowerShell's lines, by the command after ".\": each in turn, the second only
      // when the first asks for it, as the line says.
      int status = 0;
      std::istringstream lines(example);
      for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(".\\kelprc-converter ");
        std::istringstream words(line.substr(at + 19, line.find(" }", at) - at - 19));
        std::vector<std::string> args{std::istream_iterator<std::string>(words), {}};
        if (line.rfind("if ($LASTEXITCODE -eq 2)", 0) == 0 && status != 2) continue;
        status = run_program(args).status;
      }
      return status;
    }
    // cmd's lines, as a batch file in the folder that holds kelprc-converter.exe.
    std::string batch = "@echo off\r\ncd /d \"" + folder + "\"\r\n";
    std::istringstream lines(example);
    for (std::string line; std::getline(lines, line);) batch += line + "\r\n";
    write_file(root / "example.bat", batch);
    return run("C:\\windows\\system32\\cmd.exe", {"/c", (root / "example.bat").u8string()},
               environment())
        .status;
  }

  void expect_after(state after, const tree& before) {
    const std::string old_rc = read_file(fs::u8path(KELP_EXAMPLES_DIR) / "old-config" / "kelprc");
    switch (after) {
      case state::unchanged:
        EXPECT_EQ(snapshot(config()), before);
        break;
      case state::converted:
        EXPECT_EQ(read_file(config() / "kelprc.bak"), old_rc);
        EXPECT_EQ(read_file(config() / "kelprc").rfind("\" vim: filetype=kelp :", 0), 0u);
        break;
      case state::restored:
        EXPECT_EQ(read_file(config() / "kelprc"), old_rc);
        EXPECT_FALSE(fs::exists(config() / "kelprc.bak"));
        break;
      case state::old_configuration:
        break;
    }
  }

  void run_each(const std::vector<std::string>& examples, const promise* first,
                const promise* last) {
    ASSERT_FALSE(examples.empty());
    for (const std::string& example : examples) {
      SCOPED_TRACE(example);
      const promise* p =
          std::find_if(first, last, [&](const promise& q) { return example == q.example; });
      if (p == last) {
        ADD_FAILURE() << "an example with no promise in this test";
        continue;
      }
      ASSERT_NO_FATAL_FAILURE(lay_out(p->before));
      const tree before = snapshot(config());
      EXPECT_EQ(run_example(example), p->status);
      expect_after(p->after, before);
    }
  }
};

}  // namespace

TEST_F(ReadmeExamples, EveryExampleDoesWhatItsReadmeSays) {
  if (windows_path_rules) {
    const std::vector<std::string> blocks = text_blocks(read_text(KELP_README_TXT));
    run_each(blocks, std::begin(readme_txt), std::end(readme_txt));
  } else {
    const std::vector<std::string> spans = markdown_examples(read_text(KELP_README_MD));
    run_each(spans, std::begin(readme_md), std::end(readme_md));
  }
}
