// Makes each file operation of a real conversion fail in turn, and a move back
// after it too, and checks the message, the status, and the promise: every file of
// the configuration is still there, whole, at its name or a backup name; a failed
// conversion changes nothing at all; no temporary file is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "driver.h"
#include "faulty_disk.h"
#include "test_support.h"
#include "whole_file.h"

namespace fs = std::filesystem;

namespace {

using tree = std::map<std::string, std::string>;  // path below the home: content, or "(dir)"

tree snapshot(const fs::path& home) {
  tree t;
  for (const auto& entry : fs::recursive_directory_iterator(home)) {
    const std::string name = fs::relative(entry.path(), home).generic_string();
    if (entry.is_directory()) {
      t[name] = "(dir)";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    t[name] = content.str();
  }
  return t;
}

struct outcome {
  int status;
  std::string message;
};

// One run's layout: the old configuration, and the command line.
struct layout {
  std::string mode;
  bool given_outputs;  // into out/, where out/rc is an earlier file to replace
  bool colors_exist;   // colors/Dark is an earlier scheme file
};

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::current_path() / "fault-scratch" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    config = home / ".kelp";
  }

  void lay_out(const layout& l) {
    fs::remove_all(home);
    fs::create_directories(config);
    fs::create_directories(home / "out");
    const tree files = {
        {".kelp/kelprc", read_testdata("rich/kelprc")},
        {".kelp/kelpinfo", "SAVE_LOCATION=0\r\nBOOKMARKS=a=/x=y\r\n"},
        {".kelp/kelprc.bak", "an older backup\n"},
        {".kelp/startup", "set sort=+name\n"},
        {".kelp/colorschemes", "COLORSCHEME=Dark\nCOLOR=WIN=red=black\nCOLORSCHEME=Light\n"},
        {"out/rc", "an earlier output\n"},
    };
    for (const auto& [name, content] : files)
      std::ofstream(home / name, std::ios::binary) << content;
    if (l.colors_exist) {
      fs::create_directories(config / "colors");
      std::ofstream(config / "colors" / "Dark", std::ios::binary) << "an earlier scheme\n";
    }
  }

  std::vector<std::string> args(const layout& l) {
    if (!l.given_outputs) return {l.mode};
    return {l.mode, (home / "out" / "rc").string(), (home / "out" / "info").string()};
  }

  outcome convert(const layout& l, const std::set<int>& fail_at,
                  std::vector<std::string>* operations) {
    lay_out(l);
    real_disk real;
    faulty_disk disk(real);
    disk.fail_at = fail_at;
    const std::string home_text = home.string();
    std::ostringstream out, err;
    int status = run_converter(
        args(l),
        [&](const char* name) -> std::optional<std::string> {
          if (std::string(name) == "HOME") return home_text;
          return std::nullopt;
        },
        disk, out, err);
    EXPECT_EQ(out.str(), "");
    if (operations) *operations = disk.operations;
    return {status, err.str()};
  }

  config_paths paths() { return build_config_paths({home.string(), ".kelp"}); }

  // What the rules promise when operation `index` of a successful run fails alone.
  outcome expected(const layout& l, const std::vector<std::string>& operations, size_t index) {
    const std::string& operation = operations[index];
    const std::string kind = operation.substr(0, operation.find(' '));
    std::string path = operation.substr(kind.size() + 1);
    std::string to;
    if (kind == "move_no_replace" || kind == "replace_file") {
      to = path.substr(path.find(' ') + 1);
      path = path.substr(0, path.find(' '));
    }
    const config_paths p = paths();
    const unsigned long pid = current_process_id();
    const std::string rc = l.given_outputs ? (home / "out" / "rc").string() : p.kelprc_path;
    const std::string info = l.given_outputs ? (home / "out" / "info").string() : p.kelpinfo_path;
    const bool rc_file = path == temporary_name(rc, pid, 0);
    const bool info_file = path == temporary_name(info, pid, 0);
    // A scheme's file, named as the messages name it: colors_dir/name.
    std::string scheme;
    if (path.rfind(p.colors_dir + "/", 0) == 0) {
      scheme = path.substr(p.colors_dir.size() + 1);
      if (scheme.find(".tmp-") != std::string::npos)
        scheme = scheme.substr(1, scheme.find(".tmp-") - 1);
      scheme = p.colors_dir + "/" + scheme;
    }
    if (kind == "open_read") return {0, ""};  // an old file that cannot be opened is missing
    if (kind == "read") {
      // The first look at the old kelprc only asks whether it was converted.
      if (operations[index - 1] == "open_read " + p.kelprc_path && index == 1) return {0, ""};
      return {1, "Can't read file \"" + path + "\"\n"};
    }
    if (kind == "move_no_replace" && (path == p.kelprc_path || path == p.kelpinfo_path))
      return {1, std::string("Can't move ") + (path == p.kelprc_path ? "kelprc" : "kelpinfo") +
                     " file to make a backup copy (from \"" + path + "\" to \"" + to + "\")\n"};
    if (kind == "make_directory") return {1, "Can't create colors directory at \"" + path + "\"\n"};
    const bool writing = kind == "write" || kind == "flush" || kind == "close";
    if (rc_file)
      return {1, writing ? "Can't write configuration file \"" + rc + "\"\n"
                         : "Can't open configuration file \"" + rc + "\" for writing\n"};
    if (info_file)
      return {1, writing ? "Can't write info file \"" + info + "\"\n"
                         : "Can't open info file \"" + info + "\" for writing\n"};
    if (writing) return {1, "Can't write color scheme file at \"" + scheme + "\"\n"};
    return {0, "Can't create color scheme file at \"" + scheme + "\"\n"};
  }

  // Every file that was there is there, whole, at its name or a backup name.
  void expect_promise(const tree& before) {
    const tree after = snapshot(home);
    for (const auto& [name, content] : before) {
      if (content == "(dir)" || name == "out/rc" || name.rfind(".kelp/colors/", 0) == 0) continue;
      bool kept = false;
      for (const auto& [other, other_content] : after)
        if ((other == name || other.rfind(name + ".bak", 0) == 0) && other_content == content)
          kept = true;
      EXPECT_TRUE(kept) << name;
    }
    for (const auto& [name, content] : after)
      EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    // Files the run replaces (an output, a scheme) are the earlier file or a whole new one.
    for (const char* replaced : {"out/rc", ".kelp/colors/Dark"}) {
      auto was = before.find(replaced);
      auto is = after.find(replaced);
      if (was == before.end() || is == after.end()) continue;
      EXPECT_TRUE(is->second == was->second || is->second.size() > 1000) << replaced;
    }
  }

  void fail_each_operation(const layout& l) {
    std::vector<std::string> operations;
    ASSERT_EQ(convert(l, {}, &operations).status, 0);
    ASSERT_FALSE(operations.empty());
    lay_out(l);
    const tree before = snapshot(home);
    const bool converts = l.mode != "2";
    for (size_t i = 0; i < operations.size(); ++i) {
      const std::string& operation = operations[i];
      SCOPED_TRACE("mode " + l.mode + ", failing " + operation);
      std::vector<std::string> failed_run;
      outcome got = convert(l, {static_cast<int>(i + 1)}, &failed_run);
      outcome want = expected(l, operations, i);
      EXPECT_EQ(got.status, want.status);
      EXPECT_EQ(got.message, want.message);
      expect_promise(before);
      // A conversion that fails before its color phase changes nothing at all.
      const bool in_color_phase = operation.find(paths().colors_dir) != std::string::npos ||
                                  operation.find(paths().colorschemes_path) != std::string::npos;
      if (converts && got.status == 1 && !in_color_phase) {
        tree now = snapshot(home), was = before;
        // A replacing rename cannot be taken back: when the second output fails to
        // arrive, the first given output may already be the new file.
        if (operation.rfind("replace_file ", 0) == 0) now.erase("out/rc"), was.erase("out/rc");
        EXPECT_EQ(now, was);
      }

      // The same with the first move back failing too: the old file stays whole at
      // its backup name, and the message is still the one of the first failure.
      const config_paths p = paths();
      auto moves_back = [&](const std::string& op) {
        if (op.rfind("move_no_replace ", 0) != 0) return false;
        const std::string from = op.substr(16, op.rfind(' ') - 16);
        const std::string to = op.substr(op.rfind(' ') + 1);
        return from.find(".bak") != std::string::npos &&
               (to == p.kelprc_path || to == p.kelpinfo_path);
      };
      for (size_t j = i + 1; j < failed_run.size(); ++j) {
        if (!moves_back(failed_run[j])) continue;
        SCOPED_TRACE("and " + failed_run[j]);
        outcome both = convert(l, {static_cast<int>(i + 1), static_cast<int>(j + 1)}, nullptr);
        EXPECT_EQ(both.status, 1);
        EXPECT_EQ(both.message, want.message);
        expect_promise(before);
        break;
      }
    }
  }

  fs::path home, config;
};

}  // namespace

TEST_F(FaultInjection, EveryOperationOfAModeOneRun) {
  const layout l{"1", false, false};
  std::vector<std::string> operations;
  convert(l, {}, &operations);
  const config_paths p = paths();
  const unsigned long pid = current_process_id();
  const std::string rc_temp = temporary_name(p.kelprc_path, pid, 0);
  const std::string info_temp = temporary_name(p.kelpinfo_path, pid, 0);
  const std::string dark = p.colors_dir + "/Dark", light = p.colors_dir + "/Light";
  const std::string dark_temp = temporary_name(dark, pid, 0);
  const std::string light_temp = temporary_name(light, pid, 0);
  // Every kind of operation is there to fail, in the order of the steps.
  EXPECT_EQ(operations, (std::vector<std::string>{
                            "open_read " + p.kelprc_path,
                            "read " + p.kelprc_path,
                            "open_read " + p.kelprc_path,
                            "read " + p.kelprc_path,
                            "open_read " + p.kelpinfo_path,
                            "read " + p.kelpinfo_path,
                            "create_new " + rc_temp,
                            "open_read " + p.startup_path,
                            "read " + p.startup_path,
                            "write " + rc_temp,
                            "flush " + rc_temp,
                            "close " + rc_temp,
                            "create_new " + info_temp,
                            "write " + info_temp,
                            "flush " + info_temp,
                            "close " + info_temp,
                            "move_no_replace " + p.kelprc_path + " " + p.kelprc_backup_path,
                            "move_no_replace " + p.kelprc_path + " " + p.kelprc_backup_path + ".1",
                            "move_no_replace " + p.kelpinfo_path + " " + p.kelpinfo_backup_path,
                            "move_no_replace " + rc_temp + " " + p.kelprc_path,
                            "move_no_replace " + info_temp + " " + p.kelpinfo_path,
                            "open_read " + p.colorschemes_path,
                            "read " + p.colorschemes_path,
                            "make_directory " + p.colors_dir,
                            "create_new " + dark_temp,
                            "write " + dark_temp,
                            "flush " + dark_temp,
                            "close " + dark_temp,
                            "replace_file " + dark_temp + " " + dark,
                            "create_new " + light_temp,
                            "write " + light_temp,
                            "flush " + light_temp,
                            "close " + light_temp,
                            "replace_file " + light_temp + " " + light,
                        }));
  fail_each_operation(l);
}

TEST_F(FaultInjection, EveryOperationOfAModeZeroRunWithGivenOutputs) {
  fail_each_operation({"0", true, true});
}

TEST_F(FaultInjection, EveryOperationOfAModeTwoRun) { fail_each_operation({"2", false, true}); }
