#include "driver.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "memory_disk.h"
#include "native_path.h"

namespace {

std::string native(std::string path) {
  to_native_separators(path);
  return path;
}

struct fake_environment {
  std::map<std::string, std::string> values;
  environment lookup() const {
    return [this](const char* name) -> const char* {
      auto it = values.find(name);
      return it == values.end() ? nullptr : it->second.c_str();
    };
  }
};

enum class kelp_entry { missing, directory, file };

struct converter_run {
  memory_disk disk;
  fake_environment env{{{"HOME", "/home/u"}}};
  std::ostringstream out, err;
  int run(std::vector<std::string> args) {
    return run_converter(args, env.lookup(), disk, out, err);
  }
  std::string dir() const { return native("/home/u/.kelp"); }
  std::string path(const std::string& name) const { return dir() + native("/" + name); }
};

}  // namespace

TEST(FindConfigDir, ChoosesFromHomeAndAppdata) {
  const struct {
    const char* home;  // null: not in the environment
    const char* appdata;
    kelp_entry kelp;   // what APPDATA/Kelp is
    const char* base;  // null: no directory
    const char* name;
  } cases[] = {
      {"/h", "/a", kelp_entry::directory, "/a", "Kelp"},
      {"/h", "/a", kelp_entry::missing, "/h", ".kelp"},
      {"/h", "/a", kelp_entry::file, "/h", ".kelp"},
      {"/h", "", kelp_entry::directory, "/h", ".kelp"},
      {"/h", nullptr, kelp_entry::directory, "/h", ".kelp"},
      {"", "/a", kelp_entry::missing, "/a", "Kelp"},
      {nullptr, "/a", kelp_entry::file, "/a", "Kelp"},
      {"", "", kelp_entry::directory, nullptr, nullptr},
      {nullptr, nullptr, kelp_entry::missing, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    fake_environment env;
    if (c.home) env.values["HOME"] = c.home;
    if (c.appdata) env.values["APPDATA"] = c.appdata;
    memory_disk disk;
    disk.add_directory("/a");
    disk.add_directory("/h");
    disk.add_directory("/h/.kelp");  // never looked at
    if (c.kelp == kelp_entry::directory) disk.add_directory("/a/Kelp");
    if (c.kelp == kelp_entry::file) disk.add_file("/a/Kelp", "");
    std::optional<config_location> found = find_config_dir(env.lookup(), disk);
    SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " " +
                 (c.appdata ? c.appdata : "(unset)"));
    ASSERT_EQ(found.has_value(), c.base != nullptr);
    if (found) {
      EXPECT_EQ(found->base, c.base);
      EXPECT_EQ(found->name, c.name);
    }
    // Only the APPDATA candidate is ever tested, and only when both are set.
    for (const std::string& call : disk.log) EXPECT_EQ(call, "is_directory /a/Kelp");
  }
}

TEST(BuildConfigPaths, MakesTheEightPathsWholeWithNativeSeparators) {
  const std::string base = "C:/Users/" + std::string(300, 'u');
  config_paths p = build_config_paths({base, ".kelp"});
  const std::string dir = native(base + "/.kelp");
  EXPECT_EQ(p.config_dir, dir);
  EXPECT_EQ(p.kelprc_path, dir + native("/kelprc"));
  EXPECT_EQ(p.kelprc_backup_path, dir + native("/kelprc.bak"));
  EXPECT_EQ(p.startup_path, dir + native("/startup"));
  EXPECT_EQ(p.kelpinfo_path, dir + native("/kelpinfo"));
  EXPECT_EQ(p.kelpinfo_backup_path, dir + native("/kelpinfo.bak"));
  EXPECT_EQ(p.colorschemes_path, dir + native("/colorschemes"));
  EXPECT_EQ(p.colors_dir, dir + native("/colors"));
}

TEST(RunConverter, RefusesBadCommandLinesWithTheUsage) {
  const std::vector<std::vector<std::string>> refused = {
      {}, {"3"}, {"01"}, {"1 "}, {"-1"}, {""}, {"a"}, {"0", "x"}, {"1", "a", "b", "c"}, {"2", "x"},
  };
  for (const auto& args : refused) {
    converter_run r;
    EXPECT_EQ(r.run(args), 1);
    EXPECT_EQ(r.out.str(), std::string(usage_text) + "\n");
    EXPECT_EQ(r.err.str(), "");
    EXPECT_TRUE(r.disk.log.empty());
  }
  EXPECT_EQ(std::string(usage_text),
            "Usage: kelprc-converter 0|1|2 [kelprc_file kelpinfo_file]\n\n"
            "1 means comment commands in kelprc and put more things to kelpinfo\n"
            "2 means convert colorscheme file only");
}

TEST(RunConverter, NoConfigurationDirectory) {
  converter_run r;
  r.env.values.clear();
  EXPECT_EQ(r.run({"1"}), 1);
  EXPECT_EQ(r.out.str(), "Can't find configuration directory\n");
  EXPECT_TRUE(r.disk.log.empty());
}

TEST(RunConverter, ReadsBacksUpWritesThenConvertsColors) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vim -X\nCOMMAND=ls2=ls -l\n");
  r.disk.add_file(r.path("kelpinfo"), "SAVE_LOCATION=0\n");
  r.disk.add_file(r.path("kelprc.bak"), "an older backup");
  EXPECT_EQ(r.run({"1"}), 0);
  EXPECT_EQ(r.out.str() + r.err.str(), "");
  EXPECT_EQ(r.disk.content(r.path("kelprc.bak")), "VI_COMMAND=vim -X\nCOMMAND=ls2=ls -l\n");
  EXPECT_EQ(r.disk.content(r.path("kelpinfo.bak")), "SAVE_LOCATION=0\n");
  EXPECT_NE(r.disk.content(r.path("kelprc")).find("\n\" set vicmd=vim\\ -X\n"), std::string::npos);
  EXPECT_NE(r.disk.content(r.path("kelprc")).find("\n\" command lsTWO ls -l\n"), std::string::npos);
  EXPECT_EQ(r.disk.content(r.path("kelpinfo")).find("# Left window history"), std::string::npos);
  EXPECT_TRUE(r.disk.is_file(r.path("colors") + "/Default"));

  // Every read before the first move, both moves before the first write.
  std::vector<std::string> order;
  for (const std::string& call : r.disk.log)
    if (call.rfind("open_read", 0) == 0 || call.rfind("rename_file", 0) == 0 ||
        call.rfind("open_write", 0) == 0 || call.rfind("make_directory", 0) == 0)
      order.push_back(call);
  EXPECT_EQ(order, (std::vector<std::string>{
                       "open_read " + r.path("kelprc"),
                       "open_read " + r.path("kelpinfo"),
                       "rename_file " + r.path("kelprc") + " " + r.path("kelprc.bak"),
                       "rename_file " + r.path("kelpinfo") + " " + r.path("kelpinfo.bak"),
                       "open_write " + r.path("kelprc"),
                       "open_read " + r.path("startup"),
                       "open_write " + r.path("kelpinfo"),
                       "open_read " + r.path("colorschemes"),
                       "make_directory " + r.path("colors"),
                       "open_write " + r.path("colors") + "/Default",
                   }));
}

TEST(RunConverter, ModeZeroKeepsOnlyBookmarksPlusWhatTheReadingAdds) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelpinfo"), "SAVE_LOCATION=1\nBOOKMARKS=a=/x=y\nUSE_ONE_WINDOW=1\n");
  EXPECT_EQ(r.run({"0"}), 0);
  EXPECT_EQ(r.disk.content(r.path("kelpinfo")),
            "# You can edit this file by hand, but it's recommended not to do that.\n"
            "\n# Bookmarks:\n'a\n\t/x\n\ty\n"
            "\n# Left window history (oldest to newest):\nd\nd\n"
            "\n# Right window history (oldest to newest):\nD\nD\n");
  EXPECT_NE(r.disk.content(r.path("kelprc")).find("\nset vicmd=vim\n"), std::string::npos);
  EXPECT_NE(r.disk.content(r.path("kelprc")).find("\nonly\n"), std::string::npos);
}

TEST(RunConverter, MissingOldFilesAreNoFailure) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_file(r.path("kelpinfo.bak"), "kept");
  EXPECT_EQ(r.run({"0"}), 0);
  EXPECT_EQ(r.out.str() + r.err.str(), "");
  EXPECT_EQ(r.disk.content(r.path("kelpinfo.bak")), "kept");
  EXPECT_FALSE(r.disk.exists(r.path("kelprc.bak")));
}

TEST(RunConverter, ExplicitOutputPaths) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_directory("/out");
  r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
  r.disk.add_file(r.path("startup"), "startup line\n");
  EXPECT_EQ(r.run({"0", "/out/new rc", "/out/new info"}), 0);
  EXPECT_FALSE(r.disk.exists(r.path("kelprc")));
  EXPECT_FALSE(r.disk.exists(r.path("kelpinfo")));
  EXPECT_TRUE(r.disk.is_file(r.path("kelprc.bak")));
  const std::string rc = r.disk.content("/out/new rc");
  EXPECT_NE(rc.find("\nset vicmd=vi\n"), std::string::npos);
  EXPECT_EQ(rc.substr(rc.size() - 13), "startup line\n");
  EXPECT_TRUE(r.disk.is_file("/out/new info"));
  EXPECT_TRUE(r.disk.is_file(r.path("colors") + "/Default"));
}

TEST(RunConverter, ModeTwoConvertsColorsOnly) {
  converter_run r;
  r.disk.add_directory(r.dir());
  r.disk.add_directory("/out");
  r.disk.add_file(r.path("kelprc"), "VI_COMMAND=vi\n");
  EXPECT_EQ(r.run({"2", "/out/a", "/out/b"}), 0);
  EXPECT_EQ(r.disk.content(r.path("kelprc")), "VI_COMMAND=vi\n");
  EXPECT_FALSE(r.disk.exists("/out/a"));
  EXPECT_FALSE(r.disk.exists("/out/b"));
  EXPECT_FALSE(r.disk.exists(r.path("kelprc.bak")));
  EXPECT_TRUE(r.disk.is_file(r.path("colors") + "/Default"));
}

TEST(RunConverter, FailuresEndWithStatusOne) {
  // A directory in the way of the backup name cannot be removed or replaced.
  {
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_file(r.path("kelprc"), "old");
    r.disk.add_directory(r.path("kelprc.bak"));
    EXPECT_EQ(r.run({"1"}), 1);
    EXPECT_EQ(r.err.str(), "Can't move kelprc file to make a backup copy (from \"" +
                               r.path("kelprc") + "\" to \"" + r.path("kelprc.bak") + "\")\n");
    EXPECT_EQ(r.disk.content(r.path("kelprc")), "old");
  }
  {
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_file(r.path("kelprc"), "old rc");
    r.disk.add_file(r.path("kelpinfo"), "old info");
    r.disk.add_directory(r.path("kelpinfo.bak"));
    EXPECT_EQ(r.run({"1"}), 1);
    EXPECT_EQ(r.err.str(), "Can't move kelpinfo file to make a backup copy (from \"" +
                               r.path("kelpinfo") + "\" to \"" + r.path("kelpinfo.bak") + "\")\n");
    EXPECT_EQ(r.disk.content(r.path("kelprc.bak")), "old rc");
    EXPECT_EQ(r.disk.content(r.path("kelpinfo")), "old info");
    EXPECT_FALSE(r.disk.exists(r.path("kelprc")));
  }
  // No configuration directory: nothing to read or move, and the first writer fails.
  {
    converter_run r;
    EXPECT_EQ(r.run({"0"}), 1);
    EXPECT_EQ(r.err.str(),
              "Can't open configuration file \"" + r.path("kelprc") + "\" for writing\n");
  }
  // ... while explicit output paths get written and the colors directory fails.
  {
    converter_run r;
    r.disk.add_directory("/out");
    EXPECT_EQ(r.run({"1", "/out/rc", "/out/info"}), 1);
    EXPECT_EQ(r.err.str(), "Can't create colors directory at \"" + r.path("colors") + "\"\n");
    EXPECT_TRUE(r.disk.is_file("/out/rc"));
    EXPECT_TRUE(r.disk.is_file("/out/info"));
  }
  {
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.add_directory("/out");
    EXPECT_EQ(r.run({"1", "/out/rc", "/nowhere/info"}), 1);
    EXPECT_EQ(r.err.str(), "Can't open info file \"/nowhere/info\" for writing\n");
    EXPECT_FALSE(r.disk.exists(r.path("colors")));
  }
  {
    converter_run r;
    r.disk.add_directory(r.dir());
    r.disk.full.insert(r.path("kelprc"));
    r.disk.add_file(r.path("kelprc"), "old rc");
    EXPECT_EQ(r.run({"1"}), 1);
    EXPECT_EQ(r.err.str(), "Can't write configuration file \"" + r.path("kelprc") + "\"\n");
    EXPECT_EQ(r.disk.content(r.path("kelprc.bak")), "old rc");
    EXPECT_FALSE(r.disk.exists(r.path("kelpinfo")));
  }
}
