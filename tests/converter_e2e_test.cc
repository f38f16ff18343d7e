// The real kelprc-converter, run in scratch directories with a chosen environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/e2e_test_support.h"

namespace {

// Written with plain line feeds; comparisons pass it through native_text first, since the
// program's output has the platform's line ends.
const char usage[] =
    "Usage: kelprc-converter 0|1|2 [kelprc_file kelpinfo_file]\n\n"
    "1 means comment commands in kelprc and put more things to kelpinfo\n"
    "2 means convert colorscheme file only\n";

// The fixture works in root/home/.kelp but creates none of it. A test that needs the directory
// makes it or writes a file into it; several others rely on the home being absent at the start and
// check that it still is.
class ConverterE2E : public e2e_test {
 protected:
  spawn_result convert(const std::vector<std::string>& args, env_changes env) {
    return run(KELP_CONVERTER_EXE, args, std::move(env));
  }
  // HOME and nothing else: the configuration lives in HOME/.kelp.
  spawn_result convert_in_home(const std::vector<std::string>& args) {
    return convert(args, {{"HOME", home().u8string()}});
  }
  fs::path home() { return root / "home"; }
  fs::path config() { return home() / ".kelp"; }
  // Writes no kelpinfo and no colorschemes, so a rich run starts with those two old files missing.
  void write_rich_config() {
    write_file(config() / "kelprc", read_testdata("rich/kelprc"));
    write_file(config() / "startup", read_testdata("rich/startup"));
  }
};

}  // namespace

TEST_F(ConverterE2E, RefusesBadCommandLines) {
  // The mode has to be matched as text: a numeric parse such as atoi would take "01" and "1 " for
  // 1. The paths come as a pair or not at all, and --help and --version are refused when two more
  // arguments follow.
  const std::vector<std::vector<std::string>> refused = {{},
                                                         {"3"},
                                                         {"01"},
                                                         {"1 "},
                                                         {"-1"},
                                                         {""},
                                                         {"0", "only-one-path"},
                                                         {"1", "a", "b", "c"},
                                                         {"--help", "a", "b"},
                                                         {"--version", "x", "y"},
                                                         {"-h"},
                                                         {"--HELP"}};
  for (const auto& args : refused) {
    SCOPED_TRACE(::testing::PrintToString(args));
    spawn_result r = convert(args, {{"HOME", home().u8string()}});
    EXPECT_EQ(r.status, 1);
    // The usage text, then where the options are told; why, on the error stream.
    EXPECT_EQ(r.out, native_text(std::string(usage) +
                                 "Run \"kelprc-converter --help\" for the options.\n"));
    EXPECT_EQ(r.err.rfind("kelprc-converter: ", 0), 0u) << r.err;
    // Exactly one line feed: the reason is a single line, and the usage text stays out of the
    // error stream.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Checked after the whole loop, so one refused command line that created the directory is enough
  // to fail here.
  EXPECT_FALSE(fs::exists(config()));
}

TEST_F(ConverterE2E, HelpAndVersionTouchNothing) {
  // An old kelprc lies ready, so a run that went on to convert would show up as a difference
  // between the snapshots.
  write_file(config() / "kelprc", "VI_COMMAND=vi\n");
  const tree before = snapshot(root / "home");
  spawn_result help = convert({"--help"}, {{"HOME", home().u8string()}});
  EXPECT_EQ(help.status, 0);
  // The usage text first, then the options.
  EXPECT_EQ(help.out.substr(0, native_text(usage).size()), native_text(usage));
  // One option name stands for the list, so the wording of the options can change without breaking
  // this test.
  EXPECT_NE(help.out.find("--dry-run"), std::string::npos);
  EXPECT_EQ(help.err, "");
  // Neither looks at HOME or APPDATA: with neither set, still no complaint.
  spawn_result version = convert({"--version"}, {});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, native_text(std::string("kelprc-converter ") + KELP_VERSION + "\n"));
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(snapshot(root / "home"), before);
  EXPECT_FALSE(fs::exists(config() / "colors"));
}

// The rule behind the table: APPDATA/Kelp is chosen when APPDATA is not empty and Kelp is a
// directory; failing that, HOME/.kelp when HOME is not empty; failing that, none. So with both set
// and Kelp a plain file, the home is chosen.
TEST_F(ConverterE2E, FindsTheConfigurationDirectory) {
  // Unscoped, so that std::to_string below can take a value as a number: the trace shows 0 for
  // missing, 1 for directory and 2 for file.
  enum kelp_entry { missing, directory, file };
  const struct {
    const char* home;  // "set", "empty" or "unset"
    const char* appdata;
    kelp_entry kelp;     // what APPDATA/Kelp is
    const char* chosen;  // "home", "appdata" or "none"
  } cases[] = {
      {"set", "set", directory, "appdata"},   {"set", "set", missing, "home"},
      {"set", "set", file, "home"},           {"set", "empty", directory, "home"},
      {"set", "unset", directory, "home"},    {"empty", "set", directory, "appdata"},
      {"unset", "set", directory, "appdata"}, {"empty", "empty", directory, "none"},
      {"unset", "unset", directory, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("HOME ") + c.home + ", APPDATA " + c.appdata + ", Kelp " +
                 std::to_string(c.kelp));
    // Both trees are built afresh for each case. Left over, a converted kelprc or its backup would
    // decide the next result, and a Kelp directory would stand where the next case wants a plain
    // file.
    fs::remove_all(root / "h");
    fs::remove_all(root / "a");
    // The two old files differ in their VI_COMMAND value, which is how the checks below tell which
    // directory was converted.
    write_file(root / "h" / ".kelp" / "kelprc", "VI_COMMAND=from-home\n");
    fs::create_directories(root / "a");
    if (c.kelp == directory)
      write_file(root / "a" / "Kelp" / "kelprc", "VI_COMMAND=from-appdata\n");
    if (c.kelp == file) write_file(root / "a" / "Kelp", "a plain file");
    // A variable set to the empty string and one that is not set are different inputs, hence the
    // optional: "empty" gives "", "unset" gives nullopt.
    auto value = [](const char* state, const fs::path& path) -> std::optional<std::string> {
      if (std::string(state) == "set") return path.u8string();
      if (std::string(state) == "empty") return std::string();
      return std::nullopt;
    };
    spawn_result r = convert(
        {"0"}, {{"HOME", value(c.home, root / "h")}, {"APPDATA", value(c.appdata, root / "a")}});
    const std::string chosen = c.chosen;
    if (chosen == "none") {
      EXPECT_EQ(r.status, 1);
      // This message is expected on standard output, with the error stream empty, unlike the
      // refusals of a bad command line.
      EXPECT_EQ(r.out, redirected_message("Can't find configuration directory\n"));
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(fs::exists(root / "h" / ".kelp" / "kelprc"));
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    // Joining the two streams checks in one step that both are silent.
    EXPECT_EQ(r.out + r.err, "");
    const fs::path dir = chosen == "home" ? root / "h" / ".kelp" : root / "a" / "Kelp";
    // The backup holds the old line and the new file the converted setting; both must name the
    // chosen directory, so "home" gives "VI_COMMAND=from-home" and "set vicmd=from-home".
    EXPECT_EQ(read_file(dir / "kelprc.bak"), "VI_COMMAND=from-" + chosen + "\n");
    EXPECT_NE(read_file(dir / "kelprc").find("set vicmd=from-" + chosen), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(dir / "colors" / "Default"));
  }
}

TEST_F(ConverterE2E, AnUntestedDirectoryThatDoesNotExist) {
  // HOME is taken without a test; the first writer then cannot create the file.
  spawn_result r = convert({"1"}, {{"HOME", home().u8string()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, redirected_message("Can't open configuration file \"" +
                                      native_path(home().u8string() + "/.kelp/kelprc") +
                                      "\" for writing\n"));
  // The converter must not make the missing directories on its way to the failure.
  EXPECT_FALSE(fs::exists(home()));
}

TEST_F(ConverterE2E, TypicalModeOneRun) {
  const fs::path kelp = root / "appdata" / "Kelp";
  write_file(kelp / "kelprc", "VI_COMMAND=vim -X\nCOMMAND=ls2=ls -l\n");
  write_file(kelp / "kelpinfo", "SAVE_LOCATION=0\n");
  // HOME/.kelp exists too, so the run has a real choice; that it is still empty at the end shows
  // that APPDATA/Kelp won and nothing was written to the other.
  fs::create_directories(home() / ".kelp");
  spawn_result r =
      convert({"1"}, {{"HOME", home().u8string()}, {"APPDATA", (root / "appdata").u8string()}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  // Backups are compared without native_text: they keep the old bytes, while the new files get the
  // platform's line ends.
  EXPECT_EQ(read_file(kelp / "kelprc.bak"), "VI_COMMAND=vim -X\nCOMMAND=ls2=ls -l\n");
  EXPECT_EQ(read_file(kelp / "kelpinfo.bak"), "SAVE_LOCATION=0\n");
  const std::string rc = read_file(kelp / "kelprc");
  // Mode 1 writes the setting as a comment, with a leading quote mark, and the space in "vim -X"
  // is escaped with a backslash.
  EXPECT_NE(rc.find(native_text("\n\" set vicmd=vim\\ -X\n")), std::string::npos);
  // The digit in the old name ls2 is spelled out as TWO. The command is commented out here and
  // stands live in kelpinfo, under the same new name.
  EXPECT_NE(rc.find(native_text("\n\" command lsTWO ls -l\n")), std::string::npos);
  EXPECT_NE(
      rc.find(native_text("\nset kelpinfo=options,filetypes,commands,bookmarks,tui,state,cs,")),
      std::string::npos);
  const std::string info = read_file(kelp / "kelpinfo");
  EXPECT_NE(info.find(native_text("\n# Commands:\n!lsTWO\n\tls -l\n")), std::string::npos);
  EXPECT_EQ(info.find("window history"), std::string::npos);
  EXPECT_EQ(read_file(kelp / "colors" / "Default"),
            native_text(read_testdata("golden/Default.colors")));
  EXPECT_TRUE(fs::is_empty(home() / ".kelp"));
}

TEST_F(ConverterE2E, DefaultsWithoutOldFiles) {
  // The directory has to be there beforehand, since the converter does not create it; the files in
  // it are what is missing.
  fs::create_directories(config());
  ASSERT_EQ(convert_in_home({"0"}).status, 0);
  EXPECT_EQ(read_file(config() / "kelprc"),
            native_text(read_testdata("golden/defaults_mode0.kelprc")));
  EXPECT_EQ(read_file(config() / "kelpinfo"),
            native_text("# You can edit this file by hand, but it's recommended not to do that.\n"
                        "\n# Bookmarks:\n"));
  EXPECT_FALSE(fs::exists(config() / "kelprc.bak"));
  // Run again, as installers do: the configuration is converted already.
  ASSERT_EQ(convert_in_home({"1"}).status, 0);
  // The second run asks for mode 1 but must leave the mode 0 result alone. Had it converted again,
  // the text would differ or a kelprc.bak would appear.
  EXPECT_EQ(read_file(config() / "kelprc"),
            native_text(read_testdata("golden/defaults_mode0.kelprc")));
  EXPECT_FALSE(fs::exists(config() / "kelprc.bak"));
}

TEST_F(ConverterE2E, RichConfigurationMatchesTheGoldenFiles) {
  for (const char* mode : {"0", "1"}) {
    // Without this, the second mode would find the first one's output and take the configuration
    // for converted already.
    fs::remove_all(config());
    write_rich_config();
    spawn_result r = convert_in_home({mode});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    const std::string m = mode;
    EXPECT_EQ(read_file(config() / "kelprc"),
              native_text(read_testdata("golden/rich_mode" + m + ".kelprc")))
        << "mode " << m;
    // The two modes put different things into kelpinfo, so each has its own golden file.
    EXPECT_EQ(read_file(config() / "kelpinfo"),
              native_text(read_testdata(m == "0" ? "golden/rich_296.kelpinfo"
                                                 : "golden/rich_511.kelpinfo")))
        << "mode " << m;
    // The old kelprc moves to its backup, whereas startup is read and left where it was.
    EXPECT_EQ(read_file(config() / "kelprc.bak"), read_testdata("rich/kelprc"));
    EXPECT_EQ(read_file(config() / "startup"), read_testdata("rich/startup"));
  }
}

TEST_F(ConverterE2E, OldFilesWithCrlfConvertAsWithLf) {
  write_rich_config();
  ASSERT_EQ(convert_in_home({"1"}).status, 0);
  const std::string from_lf = read_file(config() / "kelprc");
  // Clears the first conversion away, so that the second run starts from old files again.
  fs::remove_all(config());
  std::string crlf;
  for (char c : read_testdata("rich/kelprc"))
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  write_file(config() / "kelprc", crlf);
  // startup keeps its line feeds in both runs; kelprc is the one input that differs.
  write_file(config() / "startup", read_testdata("rich/startup"));
  ASSERT_EQ(convert_in_home({"1"}).status, 0);
  EXPECT_EQ(read_file(config() / "kelprc"), from_lf);
  // The backup must still have the carriage returns: they are ignored in reading, not stripped
  // from the user's file.
  EXPECT_EQ(read_file(config() / "kelprc.bak"), crlf);
}

// The two paths move just the new kelprc and kelpinfo. The backup and the colors directory still
// go to the configuration directory, and the old kelprc leaves its place although its successor is
// written elsewhere.
TEST_F(ConverterE2E, ExplicitOutputPaths) {
  write_rich_config();
  fs::create_directories(root / "out");
  const fs::path rc = root / "out" / "new rc";
  // The spaces in both names check that each path stays one argument from here to the opened file.
  const fs::path info = root / "out" / "new info";
  spawn_result r = convert_in_home({"1", rc.u8string(), info.u8string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(rc), native_text(read_testdata("golden/rich_mode1.kelprc")));
  EXPECT_EQ(read_file(info), native_text(read_testdata("golden/rich_511.kelpinfo")));
  EXPECT_FALSE(fs::exists(config() / "kelprc"));
  EXPECT_FALSE(fs::exists(config() / "kelpinfo"));
  EXPECT_EQ(read_file(config() / "kelprc.bak"), read_testdata("rich/kelprc"));
  EXPECT_TRUE(fs::is_regular_file(config() / "colors" / "Default"));
}

TEST_F(ConverterE2E, HomeWithForwardSlashesGivesNativePaths) {
  // No configuration directory: the message shows the path as the converter spells it.
  const std::string forward_home = home().generic_u8string();
  spawn_result r = convert({"1"}, {{"HOME", forward_home}});
  EXPECT_EQ(r.status, 1);
  const std::string kelprc = native_path(forward_home + "/.kelp/kelprc");
  EXPECT_EQ(r.err,
            redirected_message("Can't open configuration file \"" + kelprc + "\" for writing\n"));
  // text_files_use_crlf serves as the test for Windows. Elsewhere "/" is the native separator and
  // belongs in the message.
  if (text_files_use_crlf) {
    EXPECT_EQ(r.err.find('/'), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(home()));
}

TEST_F(ConverterE2E, ModeTwoWritesTheDefaultScheme) {
  write_file(config() / "kelprc", "VI_COMMAND=vi\n");
  // Mode 2 accepts the two paths but writes to neither; it also leaves kelprc unconverted and
  // without a backup.
  spawn_result r = convert_in_home({"2", (root / "x").u8string(), (root / "y").u8string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(read_file(config() / "colors" / "Default"),
            native_text(read_testdata("golden/Default.colors")));
  EXPECT_EQ(read_file(config() / "kelprc"), "VI_COMMAND=vi\n");
  EXPECT_FALSE(fs::exists(config() / "kelprc.bak"));
  EXPECT_FALSE(fs::exists(root / "x"));
  EXPECT_FALSE(fs::exists(root / "y"));
}

TEST_F(ConverterE2E, ModeTwoWithSchemesOfEveryKind) {
  // Four sections in one file: Dark with CRLF line ends, a name that climbs out of colors, an
  // empty name, and Light with no COLOR line. The refused ones sit in the middle, so Light shows
  // that the run carries on after them.
  write_file(config() / "colorschemes",
             "COLORSCHEME=Dark\r\nCOLOR=WIN=red=black\r\nCOLOR=CURR_LINE=12=none\r\n"
             "COLORSCHEME=../escape\nCOLOR=WIN=blue=blue\n"
             "COLORSCHEME=\n"
             "COLORSCHEME=Light\nDIRECTORY=/home/user/music\n");
  write_file(config() / "colors" / "Light", "an earlier run's file");
  spawn_result r = convert_in_home({"2"});
  // Refused schemes are reported on the error stream but do not change the exit status.
  EXPECT_EQ(r.status, 0);
  const std::string colors = native_path(config().u8string() + "/colors");
  EXPECT_EQ(r.err, redirected_message("Can't create color scheme file at \"" + colors +
                                      "/../escape\"\n"
                                      "Can't create color scheme file at \"" +
                                      colors + "/\"\n"));
  // Where "../escape", taken from the colors directory, would have ended up.
  EXPECT_FALSE(fs::exists(config() / "escape"));
  const std::string dark = read_file(config() / "colors" / "Dark");
  // The old names are translated: WIN becomes Win, and red comes out as blue. The number 12 in the
  // next check is kept as it is, with bold added.
  EXPECT_NE(dark.find(native_text("\nhighlight Win cterm=none ctermfg=blue ctermbg=black\n")),
            std::string::npos);
  EXPECT_NE(dark.find(native_text("\nhighlight CurrLine cterm=bold ctermfg=12 ctermbg=none\n")),
            std::string::npos);
  // A scheme without colors of its own gets the default ones, and the earlier file is replaced
  // rather than added to.
  EXPECT_EQ(read_file(config() / "colors" / "Light"),
            native_text(read_testdata("golden/Default.colors")));
  // Dark and Light and nothing else: no Default is written when the old file names its own
  // schemes.
  EXPECT_EQ(std::distance(fs::directory_iterator(config() / "colors"), fs::directory_iterator()),
            2);
}

TEST_F(ConverterE2E, ColorsPathThatIsAFile) {
  write_file(config() / "colors", "plain");
  write_file(config() / "colorschemes", "COLORSCHEME=A\nCOLORSCHEME=B\n");
  // With a plain file in the way, each scheme fails with its own message and the status stays 0.
  // The next test differs: there the colors directory cannot be made at all, and the status is 1.
  spawn_result r = convert_in_home({"2"});
  EXPECT_EQ(r.status, 0);
  const std::string colors = native_path(config().u8string() + "/colors");
  EXPECT_EQ(r.err, redirected_message("Can't create color scheme file at \"" + colors +
                                      "/A\"\n"
                                      "Can't create color scheme file at \"" +
                                      colors + "/B\"\n"));
  EXPECT_EQ(read_file(config() / "colors"), "plain");
}

TEST_F(ConverterE2E, ColorsDirectoryThatCannotBeMade) {
  // Mode 2 never makes the configuration directory itself.
  spawn_result r = convert_in_home({"2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, redirected_message("Can't create colors directory at \"" +
                                      native_path(config().u8string() + "/colors") + "\"\n"));
}

TEST_F(ConverterE2E, DirectoriesWhereOldFilesShouldBeReadAsMissing) {
  // The entry inside each directory makes it non-empty, so the later checks can tell a directory
  // moved whole from one made anew.
  for (const char* name : {"kelprc", "kelpinfo", "startup", "colorschemes"})
    fs::create_directories(config() / name / "inside");
  spawn_result r = convert_in_home({"0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  // The defaults, no startup section, the Default scheme; the directories in the
  // way of the new files moved to their backups, whole.
  EXPECT_EQ(read_file(config() / "kelprc"),
            native_text(read_testdata("golden/defaults_mode0.kelprc")));
  EXPECT_TRUE(fs::is_directory(config() / "kelprc.bak" / "inside"));
  EXPECT_TRUE(fs::is_directory(config() / "kelpinfo.bak" / "inside"));
  // No new file is called startup, so this directory is not in the way and stays.
  EXPECT_TRUE(fs::is_directory(config() / "startup" / "inside"));
  EXPECT_EQ(read_file(config() / "colors" / "Default"),
            native_text(read_testdata("golden/Default.colors")));
}

TEST_F(ConverterE2E, SchemeNamesThisPlatformWouldNotKeepAreRefused) {
  // Names that reach another directory are refused everywhere; device names and a
  // drive's colon on Windows only: elsewhere they are plain names.
  const struct {
    // In "nul.txt" the part before the first dot is a device name, and Windows drops the final dot
    // of "Default.", so neither would be kept as written. COM10 is an ordinary name, because just
    // one digit from 1 to 9 makes a port.
    const char* name;
    bool refused_on_windows;
    bool refused_elsewhere;
  } cases[] = {
      {"a\\b", true, true},      {"CON", true, false}, {"nul.txt", true, false},
      {"Default.", true, false}, {"c:x", true, false}, {"COM10", false, false},
  };
  std::string old_file, messages;
  const std::string colors = native_path(config().u8string() + "/colors");
  for (const auto& c : cases) {
    old_file += std::string("COLORSCHEME=") + c.name + "\n";
    // The expected messages are gathered in the order of the sections, which is the order the
    // program has to report them in.
    if (text_files_use_crlf ? c.refused_on_windows : c.refused_elsewhere)
      messages += "Can't create color scheme file at \"" + colors + "/" + c.name + "\"\n";
  }
  write_file(config() / "colorschemes", old_file);
  spawn_result r = convert_in_home({"2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, redirected_message(messages));
  // Not const, because operator[] is used on it below; the count check before it reports a name
  // that is missing.
  tree written = snapshot(config() / "colors");
  for (const auto& c : cases) {
    const bool refused = text_files_use_crlf ? c.refused_on_windows : c.refused_elsewhere;
    EXPECT_EQ(written.count(c.name), refused ? 0u : 1u) << c.name;
    if (!refused) {
      EXPECT_EQ(written[c.name], native_text(read_testdata("golden/Default.colors")));
    }
  }
  // colorschemes, the record of the last conversion, colors and its files
  EXPECT_EQ(snapshot(config()).size(), 3 + written.size());
}

// Convert, edit a scheme file, restore, convert again, with the real program: the
// old files are back byte for byte, the edit and the conversion's files are set
// aside, and the second conversion keeps the edit in colors.bak/ again.
TEST_F(ConverterE2E, ConvertEditRestoreConvert) {
  const fs::path sample = fs::u8path(KELP_EXAMPLES_DIR) / "old-config";
  for (const char* name : {"kelprc", "kelpinfo", "startup", "colorschemes"})
    write_file(config() / name, read_file(sample / name));
  // Taken before the first conversion; the restored directory is held against these names and
  // contents.
  const tree before = snapshot(config());
  ASSERT_EQ(convert_in_home({"1"}).status, 0);
  const std::string converted_rc = read_file(config() / "kelprc");
  // An edit made after the conversion. The restore must set it aside, not delete it.
  write_file(config() / "colors" / "Ocean", "my own Ocean\n");
  const spawn_result restored = convert_in_home({"--verbose", "--restore"});
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(restored.err, "");
  // Walks the old names alone, so files that the restore sets aside do not count as differences. A
  // missing file compares as "(gone)" instead of throwing from at().
  for (const auto& [name, content] : before) {
    const tree now = snapshot(config());
    EXPECT_EQ(now.count(name) ? now.at(name) : "(gone)", content) << name;
  }
  EXPECT_EQ(read_file(config() / "kelprc.converted"), converted_rc);
  EXPECT_EQ(read_file(config() / "colors.bak" / "Ocean.converted"), "my own Ocean\n");
  EXPECT_NE(restored.out.find("colors.bak"), std::string::npos) << restored.out;
  // A second restore finds nothing left to undo, which is told in words and is no failure.
  const spawn_result again = convert_in_home({"--verbose", "--restore"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, redirected_message("nothing to restore\n"));
  ASSERT_EQ(convert_in_home({"1"}).status, 0);
  // Equal to the first result, so the restore brought back complete input and left nothing that
  // makes the converter take the directory for converted.
  EXPECT_EQ(read_file(config() / "kelprc"), converted_rc);
}

namespace {

// `text` with what lies between `after` and the next `before` there `times` times.
std::string repeat_between(std::string text, const std::string& after, const std::string& before,
                           size_t times) {
  // Both markers must occur in the text, in this order. They are kept once and the span between
  // them is repeated: "[ab]" with "[", "]" and 3 gives "[ababab]".
  const size_t begin = text.find(after) + after.size();
  const size_t end = text.find(before, begin);
  std::string repeated;
  for (size_t i = 0; i < times; ++i) repeated += text.substr(begin, end - begin);
  return text.replace(begin, end - begin, repeated);
}

}  // namespace

// Megabytes of old lines, read in pieces and again for each list a section takes:
// what comes out is what the lines give one by one, in their order.
TEST_F(ConverterE2E, ALargeConfigurationConvertsAsItsLinesInOrder) {
  constexpr size_t times = 5000;  // 4.4 MB
  const std::string rich = read_testdata("rich/kelprc");
  std::string old;
  for (size_t i = 0; i < times; ++i) old += rich;
  write_file(config() / "kelprc", old);
  // Written once, not times over, so what comes from startup is expected once in the result.
  write_file(config() / "startup", read_testdata("rich/startup"));
  const spawn_result r = convert_in_home({"1"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");

  // The golden file is the result for one copy of the old lines. Just the lists grow with the
  // copies, so their spans are repeated and the rest of the text is expected unchanged.
  std::string rc = read_testdata("golden/rich_mode1.kelprc");
  // The end marker starts with a line feed, which keeps the blank line before the next heading out
  // of the repeated span.
  rc = repeat_between(rc, "[filename]\n\n", "\n\" :com[mand]", times);
  rc = repeat_between(rc, "menu window\n\n", "\n\" The file type is", times);
  rc = repeat_between(rc, "%%.\n\n", "\" For automated FUSE", times);
  // EXPECT_TRUE on a plain comparison, since EXPECT_EQ would print megabytes of text on a
  // mismatch.
  EXPECT_TRUE(read_file(config() / "kelprc") == native_text(rc));
  std::string info = read_testdata("golden/rich_511.kelpinfo");
  info = repeat_between(info, "# Filetypes:\n", "\n# Fileviewers:", times);
  info = repeat_between(info, "# Fileviewers:\n", "\n# Commands:", times);
  info = repeat_between(info, "# Commands:\n", "\n# Bookmarks:", times);
  info = repeat_between(info, "# Bookmarks:\n", "\n# TUI:", times);
  EXPECT_TRUE(read_file(config() / "kelpinfo") == native_text(info));
  EXPECT_TRUE(read_file(config() / "kelprc.bak") == old);
}

// The standard output on a full device: the system's reason on standard error, and
// status 1 where the output is what the command is for; a conversion that stands
// keeps its status.
TEST_F(ConverterE2E, AFullStandardOutputIsAWriteError) {
  // Each write to /dev/full fails with "no space left", which gives a full device without filling
  // a disk.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here (Linux only)";
  // The arguments go into a shell command line unquoted, so "--dry-run 1" reaches the converter as
  // two words.
  const struct {
    const char* args;
    int status;
  } cases[] = {{"--help", 1}, {"--dry-run 1", 1}, {"--json 1", 1}, {"--verbose 1", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Each case needs unconverted files, and the --verbose one really converts.
    fs::remove_all(home());
    write_rich_config();
    const spawn_result r =
        run("/bin/sh",
            {"-c", std::string("exec '") + KELP_CONVERTER_EXE + "' " + c.args + " >/dev/full"},
            {{"HOME", home().u8string()}});
    // The shell replaces itself with the converter through exec, so this is the converter's own
    // status.
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "kelprc-converter: write error: No space left on device\n");
  }
  // This looks at what the last case left behind, so the --verbose case has to stay last in the
  // table.
  EXPECT_EQ(read_file(config() / "kelprc.bak"), read_testdata("rich/kelprc"));  // converted
}
