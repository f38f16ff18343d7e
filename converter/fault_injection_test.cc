// Makes each file operation of a real conversion fail in turn, and checks the
// message, the status, and that the old configuration survives whole every time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "driver.h"
#include "faulty_disk.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::string> old_files = {
    {"kelprc", read_testdata("rich/kelprc")},
    {"kelpinfo", "SAVE_LOCATION=0\r\nBOOKMARKS=a=/x=y\r\n"},
    {"kelprc.bak", "an older backup\n"},
    {"startup", "set sort=+name\n"},
    {"colorschemes", "COLORSCHEME=Dark\nCOLOR=WIN=red=black\nCOLORSCHEME=Light\n"},
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return in ? content.str() : "(none)";
}

struct outcome {
  int status;
  std::string message;
};

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::current_path() / "fault-scratch" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    config = home / ".kelp";
  }

  void lay_out_old_configuration() {
    fs::remove_all(home);
    fs::create_directories(config);
    for (const auto& [name, content] : old_files)
      std::ofstream(config / name, std::ios::binary) << content;
  }

  outcome convert(const std::string& mode, int fail_at, std::vector<std::string>* operations) {
    lay_out_old_configuration();
    real_disk real;
    faulty_disk disk(real);
    disk.fail_at = fail_at;
    const std::string home_text = home.string();
    std::ostringstream out, err;
    int status = run_converter(
        {mode},
        [&](const char* name) -> const char* {
          return std::string(name) == "HOME" ? home_text.c_str() : nullptr;
        },
        disk, out, err);
    EXPECT_EQ(out.str(), "");
    if (operations) *operations = disk.operations;
    return {status, err.str()};
  }

  // What the Parts and the write-failure rules promise when `operation` fails.
  outcome expected(const std::string& operation) {
    const std::string kind = operation.substr(0, operation.find(' '));
    const std::string path = operation.substr(kind.size() + 1);
    const bool is_kelprc = path == paths().kelprc_path;
    const bool is_kelpinfo = path == paths().kelpinfo_path;
    if (kind == "open_read") return {0, ""};
    if (kind == "rename_file")
      return {1, std::string("Can't move ") + (is_kelprc ? "kelprc" : "kelpinfo") +
                     " file to make a backup copy (from \"" + path + "\" to \"" + path +
                     ".bak\")\n"};
    if (kind == "make_directory") return {1, "Can't create colors directory at \"" + path + "\"\n"};
    if (is_kelprc && kind == "open_write")
      return {1, "Can't open configuration file \"" + path + "\" for writing\n"};
    if (is_kelprc && kind == "open_append")
      return {1, "Can't open configuration file \"" + path + "\" for appending\n"};
    if (is_kelprc) return {1, "Can't write configuration file \"" + path + "\"\n"};
    if (is_kelpinfo && kind == "open_write")
      return {1, "Can't open info file \"" + path + "\" for writing\n"};
    if (is_kelpinfo) return {1, "Can't write info file \"" + path + "\"\n"};
    if (kind == "open_write") return {0, "Can't create color scheme file at \"" + path + "\"\n"};
    return {1, "Can't write color scheme file at \"" + path + "\"\n"};
  }

  config_paths paths() { return build_config_paths({home.string(), ".kelp"}); }

  void expect_old_configuration_whole() {
    for (const auto& [name, content] : old_files) {
      if (name == "kelprc.bak") continue;  // an older backup is meant to be replaced
      const std::string at_name = slurp(config / name);
      const std::string at_backup = slurp(config / (name + ".bak"));
      EXPECT_TRUE(at_name == content || at_backup == content) << name;
    }
  }

  void fail_each_operation(const std::string& mode) {
    std::vector<std::string> operations;
    ASSERT_EQ(convert(mode, 0, &operations).status, 0);
    ASSERT_FALSE(operations.empty());
    for (size_t i = 0; i < operations.size(); ++i) {
      const std::string& operation = operations[i];
      SCOPED_TRACE("mode " + mode + ", failing " + operation);
      outcome got = convert(mode, static_cast<int>(i + 1), nullptr);
      if (operation.rfind("remove_file ", 0) == 0) {
        // Whether an older backup that stayed can be replaced is the platform's
        // answer: POSIX replaces it, Windows refuses the move.
        outcome refused = expected("rename_file " + paths().kelprc_path);
        EXPECT_TRUE((got.status == 0 && got.message.empty()) ||
                    (got.status == refused.status && got.message == refused.message))
            << got.status << " " << got.message;
      } else {
        outcome want = expected(operation);
        EXPECT_EQ(got.status, want.status);
        EXPECT_EQ(got.message, want.message);
      }
      expect_old_configuration_whole();
    }
  }

  fs::path home, config;
};

}  // namespace

TEST_F(FaultInjection, EveryOperationOfAModeOneRun) {
  std::vector<std::string> operations;
  convert("1", 0, &operations);
  const config_paths p = paths();
  const std::string dark = p.colors_dir + "/Dark", light = p.colors_dir + "/Light";
  // Every kind of operation is there to fail, in the order of the phases.
  EXPECT_EQ(operations, (std::vector<std::string>{
                            "open_read " + p.kelprc_path,
                            "open_read " + p.kelpinfo_path,
                            "remove_file " + p.kelprc_backup_path,
                            "rename_file " + p.kelprc_path,
                            "rename_file " + p.kelpinfo_path,
                            "open_write " + p.kelprc_path,
                            "write " + p.kelprc_path,
                            "close " + p.kelprc_path,
                            "open_append " + p.kelprc_path,
                            "write " + p.kelprc_path,
                            "close " + p.kelprc_path,
                            "open_append " + p.kelprc_path,
                            "write " + p.kelprc_path,
                            "close " + p.kelprc_path,
                            "open_append " + p.kelprc_path,
                            "write " + p.kelprc_path,
                            "open_read " + p.startup_path,
                            "close " + p.kelprc_path,
                            "open_write " + p.kelpinfo_path,
                            "write " + p.kelpinfo_path,
                            "close " + p.kelpinfo_path,
                            "open_read " + p.colorschemes_path,
                            "make_directory " + p.colors_dir,
                            "open_write " + dark,
                            "write " + dark,
                            "close " + dark,
                            "open_write " + light,
                            "write " + light,
                            "close " + light,
                        }));
  fail_each_operation("1");
}

TEST_F(FaultInjection, EveryOperationOfAModeTwoRun) { fail_each_operation("2"); }
