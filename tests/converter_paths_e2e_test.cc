// The real kelprc-converter with the paths Windows users have: profile folders
// named in any script, folders nested past 260 characters, names from old files.
#include <gtest/gtest.h>

#include <optional>

#include "platform/native_path.h"
#include "tests/e2e_test_support.h"
#include "tests/support/scratch_dir.h"

namespace {

// "Zoë 日本" and a Japanese folder name, in UTF-8.
const std::string zoe = "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC";
const std::string japanese = "\xE8\xA8\xAD\xE5\xAE\x9A";

// A path's length in the unit the platform limits: UTF-16 units on Windows, bytes
// elsewhere.
size_t units(const fs::path& path) { return path.native().size(); }

class ConverterPaths : public e2e_test {
 protected:
  fs::path utf8(const std::string& text) { return fs::u8path(text); }
  // A folder below `base` whose path is longer than `length` units.
  fs::path deep(const fs::path& base, size_t length) {
    fs::path dir = base;
    while (units(dir) <= length) dir /= utf8(japanese + std::string(40, 'd'));
    return dir;
  }
  // A folder name of exactly `length` units: Japanese characters where `cjk`, as many
  // as fit, the rest ASCII.
  static fs::path pad_name(size_t length, bool cjk) {
    const std::string character = "\xE6\x97\xA5";
    const size_t each = units(fs::u8path(character));
    std::string name;
    for (size_t n = 0; cjk && n + each <= length; n += each) name += character;
    name.append(length - units(fs::u8path(name)), 'd');
    return fs::u8path(name);
  }
  // The folder below `base` in which `leaf` has a path of exactly `length` units,
  // whatever the length of `base`; none when `base` is already too long for it.
  static std::optional<fs::path> padded(fs::path base, const fs::path& leaf, size_t length,
                                        bool cjk) {
    if (units(base / leaf) + 2 > length) return std::nullopt;
    // Each folder costs its name and a separator.
    while (length - units(base / leaf) > 81) base /= pad_name(40, cjk);
    const size_t room = length - units(base / leaf);
    if (room > 0) base /= pad_name(room - 1, cjk);
    return base;
  }
  void write_old_config(const fs::path& dir) {
    write_file(dir / "kelprc", read_testdata("rich/kelprc"));
    write_file(dir / "startup", read_testdata("rich/startup"));
  }
  void expect_converted(const fs::path& dir) {
    EXPECT_EQ(read_file(dir / "kelprc"), native_text(read_testdata("golden/rich_mode1.kelprc")));
    EXPECT_EQ(read_file(dir / "kelprc.bak"), read_testdata("rich/kelprc"));
    EXPECT_EQ(read_file(dir / "colors" / "Default"),
              native_text(read_testdata("golden/Default.colors")));
  }
};

}  // namespace

TEST_F(ConverterPaths, AHomeNamedInAnyScript) {
  const fs::path home = root / utf8(zoe);
  write_old_config(home / ".kelp");
  spawn_result r = run(KELP_CONVERTER_EXE, {"1"}, {{"HOME", home.u8string()}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  expect_converted(home / ".kelp");
  for (const auto& entry : snapshot(root))  // nothing touched outside the home
    EXPECT_TRUE(entry.first.rfind(zoe, 0) == 0 || entry.first.rfind("spawn", 0) == 0)
        << entry.first;
}

TEST_F(ConverterPaths, AMessageNamesThePathAsTheConverterSpellsIt) {
  const fs::path home = root / utf8(zoe);
  spawn_result r = run(KELP_CONVERTER_EXE, {"1"}, {{"HOME", home.u8string()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, redirected_message("Can't open configuration file \"" +
                                      native_path(home.u8string() + "/.kelp/kelprc") +
                                      "\" for writing\n"));
}

TEST_F(ConverterPaths, AnAppdataLongerThanThreeHundredCharacters) {
  const fs::path appdata = deep(root / utf8(japanese), 300);
  const fs::path home = root / "h";
  write_old_config(appdata / "Kelp");
  write_file(home / ".kelp" / "kelprc", "VI_COMMAND=untouched\n");
  const tree home_before = snapshot(home);
  spawn_result r =
      run(KELP_CONVERTER_EXE, {"1"}, {{"HOME", home.u8string()}, {"APPDATA", appdata.u8string()}});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_converted(appdata / "Kelp");
  EXPECT_EQ(snapshot(home), home_before);
}

TEST_F(ConverterPaths, OutputPathsInAnyScriptAndPastTwoHundredSixtyCharacters) {
  // The output's path lands on each side of the limits of the Windows calls (248 for
  // a directory, 260 for a file) whatever the length of the scratch folder, with its
  // temporary file longer still; folders of ASCII and of Japanese names.
  const size_t lengths[] = {247, 248, 259, 260, 261, 262, 300};
  for (bool cjk : {false, true}) {
    for (size_t length : lengths) {
      SCOPED_TRACE(std::to_string(length) + (cjk ? " units, Japanese" : " units, ASCII"));
      const fs::path home = root / "h", name = utf8("rc " + zoe);
      fs::remove_all(home);
      remove_tree((root / utf8(zoe)).u8string());
      write_old_config(home / ".kelp");
      const std::optional<fs::path> out = padded(root / utf8(zoe), name, length, cjk);
      ASSERT_TRUE(out) << "the scratch folder is longer than " << length << " units";
      const fs::path rc = *out / name, info = *out / utf8(japanese);
      ASSERT_EQ(units(rc), length);  // the limit is really met, or passed
      ASSERT_TRUE(make_tree(out->u8string()));
      spawn_result r = run(KELP_CONVERTER_EXE, {"1", rc.u8string(), info.u8string()},
                           {{"HOME", home.u8string()}});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_file(rc), native_text(read_testdata("golden/rich_mode1.kelprc")));
      EXPECT_EQ(read_file(info), native_text(read_testdata("golden/rich_511.kelpinfo")));
      EXPECT_EQ(snapshot(*out).size(), 2u);
      EXPECT_EQ(read_file(home / ".kelp" / "kelprc.bak"), read_testdata("rich/kelprc"));
    }
  }
}

TEST_F(ConverterPaths, ASchemeNameIsReadInTheOldFilesCodePage) {
  const fs::path home = root / "h";
  // One byte above 127: "ë" in the Western code page that the old file was written in.
  write_file(home / ".kelp" / "colorschemes", "COLORSCHEME=Zo\xEB\n");
  spawn_result r = run(KELP_CONVERTER_EXE, {"2"}, {{"HOME", home.u8string()}});
  EXPECT_EQ(r.status, 0) << r.err;
  const tree colors = snapshot(home / ".kelp" / "colors");
  ASSERT_EQ(colors.size(), 1u);
  EXPECT_EQ(colors.begin()->first, file_name_from_text("Zo\xEB"));
  EXPECT_EQ(colors.begin()->second, native_text(read_testdata("golden/Default.colors")));
}

// A colorschemes file an editor saved as UTF-8 with its mark: its names are UTF-8,
// on Windows too (not the ANSI code page), and its first line is read.
TEST_F(ConverterPaths, ASchemeFileWithAUtf8MarkHasUtf8Names) {
  const fs::path home = root / "h";
  write_file(home / ".kelp" / "colorschemes",
             "\xEF\xBB\xBF"
             "COLORSCHEME=Zo\xC3\xAB\n");
  spawn_result r = run(KELP_CONVERTER_EXE, {"2"}, {{"HOME", home.u8string()}});
  EXPECT_EQ(r.status, 0) << r.err;
  const tree colors = snapshot(home / ".kelp" / "colors");
  ASSERT_EQ(colors.size(), 1u);
  EXPECT_EQ(colors.begin()->first, "Zo\xC3\xAB");
}

// A given output whose folder is a file can be neither made nor written: the
// message names the output as it was given, for each of the two outputs.
TEST_F(ConverterPaths, AGivenOutputInsideAFileCannotBeOpenedForWriting) {
  const fs::path home = root / "h";
  write_old_config(home / ".kelp");
  write_file(root / "plain", "a file, not a folder\n");
  const std::string inside = (root / "plain" / "file").u8string();
  const std::string elsewhere = (root / "info").u8string();
  for (const bool rc : {true, false}) {
    SCOPED_TRACE(rc ? "kelprc" : "kelpinfo");
    const tree before = snapshot(home);
    spawn_result r =
        run(KELP_CONVERTER_EXE, {"1", rc ? inside : elsewhere, rc ? elsewhere : inside},
            {{"HOME", home.u8string()}, {"APPDATA", std::nullopt}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              redirected_message(std::string("Can't open ") + (rc ? "configuration" : "info") +
                                 " file \"" + native_path(inside) + "\" for writing\n"));
    EXPECT_EQ(snapshot(home), before);
    EXPECT_FALSE(fs::exists(root / "info"));
    EXPECT_EQ(read_file(root / "plain"), "a file, not a folder\n");
  }
}
