// --dry-run and --verbose of the real converter: a preview changes nothing at all,
// not even a hidden file, and says exactly what the run that follows it does.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "platform/real_disk.h"
#include "tests/e2e_test_support.h"

namespace {

class ConverterPreview : public e2e_test {
 public:
  void SetUp() override {
    e2e_test::SetUp();
    home = root / "home";
  }
  fs::path config() { return home / ".kelp"; }
  fs::path scratch() { return root; }
  void write_sample() {
    fs::remove_all(home);
    for (const char* name : {"kelprc", "kelpinfo", "startup", "colorschemes"})
      write_file(config() / name, read_file(fs::u8path(KELP_EXAMPLES_DIR) / "old-config" / name));
  }
  // The preview's moves made by hand on a copy of the configuration directory, then
  // its diffs applied there by `patch -p0`: what a user who trusts it would do.
  void apply_preview(const std::string& preview, const fs::path& copy) {
    const std::string from = native_path(config().u8string()), to = native_path(copy.u8string());
    const auto in_copy = [&](std::string path) {
      return fs::u8path(path.replace(0, from.size(), to));
    };
    std::istringstream lines(preview);
    for (std::string line; std::getline(lines, line);) {
      const size_t first = line.find('"'), second = line.find('"', first + 1);
      if (line.rfind("move \"", 0) == 0) {
        const size_t third = line.find('"', second + 1), fourth = line.find('"', third + 1);
        fs::rename(in_copy(line.substr(first + 1, second - first - 1)),
                   in_copy(line.substr(third + 1, fourth - third - 1)));
      } else if (line.rfind("make directory \"", 0) == 0) {
        fs::create_directory(in_copy(line.substr(first + 1, second - first - 1)));
      }
    }
    const fs::path diffs = copy.parent_path() / "preview.diff";
    write_file(diffs, preview);
    const spawn_result patched = run(
        "/usr/bin/patch", {"-s", "-p0", "--binary", "-d", copy.u8string(), "-i", diffs.u8string()});
    EXPECT_EQ(patched.status, 0) << patched.out << patched.err;
    fs::remove(diffs);
  }
  spawn_result convert(const std::vector<std::string>& args) {
    return run(KELP_CONVERTER_EXE, args, {{"HOME", home.u8string()}});
  }
  // The output with the configuration directory as @CONFIG@ and plain line ends.
  std::string placeheld(std::string text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
    // As the program writes it when redirected: on Windows in the ANSI code page.
    const std::string dir = redirected_message(native_path(config().u8string()));
    for (size_t at; (at = plain.find(dir)) != std::string::npos;)
      plain.replace(at, dir.size(), "@CONFIG@");
    for (size_t at; (at = plain.find("@CONFIG@\\")) != std::string::npos;) plain[at + 8] = '/';
    return plain;
  }
  fs::path home;
};

}  // namespace

TEST_F(ConverterPreview, APreviewChangesNothingAndSaysWhatTheRunDoes) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::function<void(ConverterPreview&)> lay_out;
  } cases[] = {
      {"mode 0", {"0"}, [](ConverterPreview& t) { t.write_sample(); }},
      {"mode 1", {"1"}, [](ConverterPreview& t) { t.write_sample(); }},
      {"mode 2", {"2"}, [](ConverterPreview& t) { t.write_sample(); }},
      {"a converted configuration",
       {"1"},
       [](ConverterPreview& t) {
         t.write_sample();
         ASSERT_EQ(t.convert({"1"}).status, 0);
       }},
      {"a re-run that writes a missing scheme file",
       {"1"},
       [](ConverterPreview& t) {
         t.write_sample();
         ASSERT_EQ(t.convert({"1"}).status, 0);
         fs::remove(t.config() / "colors" / "Ocean");
       }},
      {"given outputs",
       {"1", "OUT/rc", "OUT/info"},
       [](ConverterPreview& t) {
         t.write_sample();
         write_file(t.scratch() / "OUT" / "rc", "an earlier output\n");
       }},
      {"after a killed run",
       {"1"},
       [](ConverterPreview& t) {
         t.write_sample();
         write_file(t.config() / ".kelprc.tmp-999-0", "half a kelprc");
         // Written for this directory, by its identity, as the killed run wrote it.
         const file_id dir = real_disk().stat(native_path(t.config().u8string()), true).id;
         write_file(t.config() / ".kelprc-converter.intent",
                    "kelprc-converter intent 3\ndirectory " + std::to_string(dir.device) + " " +
                        std::to_string(dir.number) + "\nfile 0 17:.kelprc.tmp-999-0\nend\n");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / "OUT");
    fs::create_directories(root / "OUT");
    c.lay_out(*this);
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a.rfind("OUT/", 0) == 0) a = native_path((root / a).u8string());
    const tree before = snapshot(home), out_before = snapshot(root / "OUT");
    std::vector<std::string> dry = {"--dry-run", "--verbose"};
    dry.insert(dry.end(), args.begin(), args.end());
    const spawn_result preview = convert(dry);
    EXPECT_EQ(preview.status, 0) << preview.err;
    // Nothing at all, hidden files included.
    EXPECT_EQ(snapshot(home), before);
    EXPECT_EQ(snapshot(root / "OUT"), out_before);
    std::vector<std::string> verbose = {"--verbose"};
    verbose.insert(verbose.end(), args.begin(), args.end());
    const spawn_result done = convert(verbose);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(placeheld(done.out), preview_in_the_past(placeheld(preview.out)));
  }
}

TEST_F(ConverterPreview, TheSamplesModeOnePreview) {
  write_sample();
  const spawn_result preview = convert({"--dry-run", "1"});
  ASSERT_EQ(preview.status, 0) << preview.err;
  EXPECT_EQ(placeheld(preview.out), read_testdata("golden/sample_mode1_preview.txt"));
}

// What the preview says is what the run then does, down to the byte: its diffs,
// applied by `patch -p0` after its moves, give the run's files. A file without a
// final line end, an edited scheme file (one changed line, shown with its context)
// and one whose line ends alone changed.
TEST_F(ConverterPreview, PatchAppliesThePreviewAndGivesTheRunsFiles) {
  if (!has_posix_permissions || !fs::exists("/usr/bin/patch"))
    GTEST_SKIP() << "no patch here (POSIX only)";
  const fs::path copy = root / "copy" / ".kelp";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::function<void(ConverterPreview&)> lay_out;
  } cases[] = {
      {"the sample", {"1"}, [](ConverterPreview& t) { t.write_sample(); }},
      {"a startup without a final line end",
       {"1"},
       [](ConverterPreview& t) {
         fs::remove_all(t.home);
         write_file(t.config() / "kelprc", read_testdata("rich/kelprc"));
         write_file(t.config() / "startup", read_testdata("rich/startup"));
       }},
      {"an edited scheme file",
       {"2"},
       [](ConverterPreview& t) {
         t.write_sample();
         ASSERT_EQ(t.convert({"1"}).status, 0);
         std::string ocean = read_file(t.config() / "colors" / "Ocean");
         ocean.replace(ocean.find("ctermfg=", ocean.find("highlight Win ")), 8, "ctermfg=mine");
         write_file(t.config() / "colors" / "Ocean", ocean);
       }},
      {"a scheme file an editor gave CRLF line ends",
       {"2"},
       [](ConverterPreview& t) {
         t.write_sample();
         ASSERT_EQ(t.convert({"1"}).status, 0);
         std::string crlf;
         for (char c : read_file(t.config() / "colors" / "Default"))
           crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         write_file(t.config() / "colors" / "Default", crlf);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.lay_out(*this);
    fs::remove_all(copy.parent_path());
    fs::create_directories(copy.parent_path());
    fs::copy(config(), copy, fs::copy_options::recursive);
    std::vector<std::string> dry = {"--dry-run"};
    dry.insert(dry.end(), c.args.begin(), c.args.end());
    const spawn_result preview = convert(dry);
    ASSERT_EQ(preview.status, 0) << preview.err;
    if (std::string(c.name) == "an edited scheme file") {
      // The user's edit is kept in colors.bak/ first; the new file is written whole.
      EXPECT_NE(preview.out.find(
                    "move \"" + native_path((config() / "colors").u8string()) + "/Ocean\" to \"" +
                    native_path((config() / "colors.bak").u8string()) + "/Ocean.bak\"\n"),
                std::string::npos)
          << preview.out;
      EXPECT_NE(preview.out.find("--- /dev/null\n+++ colors/Ocean\n"), std::string::npos);
    }
    apply_preview(preview.out, copy);
    ASSERT_EQ(convert(c.args).status, 0);
    // The runs' own record of what they did is no file of the configuration's.
    tree converted = snapshot(config()), patched = snapshot(copy);
    converted.erase(".kelprc-converter.last");
    patched.erase(".kelprc-converter.last");
    EXPECT_EQ(patched, converted);
    if (std::string(c.name) == "an edited scheme file") {
      EXPECT_NE(read_file(config() / "colors.bak" / "Ocean.bak").find("ctermfg=mine"),
                std::string::npos);
    }
  }
}

// A diff is the files' own bytes, on Windows too and redirected: a new file's diff
// against nothing holds each of its lines as the run then writes them, CR and
// UTF-8 text included, never re-encoded like the action lines.
TEST_F(ConverterPreview, ADiffHoldsTheFilesOwnBytes) {
  fs::remove_all(home);
  write_file(config() / "kelprc", "VI_COMMAND=vim caf\xc3\xa9\n");
  const spawn_result preview = convert({"--dry-run", "1"});
  ASSERT_EQ(preview.status, 0) << preview.err;
  // Saved on Windows, the preview is CRLF text throughout: its action lines, the
  // diffs' headers and the files' own lines alike.
  const std::string eol = text_files_use_crlf ? "\r\n" : "\n";
  const size_t header = preview.out.find("--- /dev/null" + eol + "+++ kelprc" + eol);
  ASSERT_NE(header, std::string::npos) << preview.out;
  if (text_files_use_crlf) {
    for (size_t at = preview.out.find('\n'); at != std::string::npos;
         at = preview.out.find('\n', at + 1))
      ASSERT_TRUE(at > 0 && preview.out[at - 1] == '\r') << preview.out.substr(0, at);
  }
  std::istringstream lines(preview.out.substr(preview.out.find("@@", header)));
  std::string line, shown;
  std::getline(lines, line);  // the hunk's range
  while (std::getline(lines, line) && !line.empty() && line[0] == '+')
    shown += line.substr(1) + "\n";
  ASSERT_EQ(convert({"1"}).status, 0);
  EXPECT_EQ(shown, read_file(config() / "kelprc"));
}

// The report's bytes as the real program writes them, redirected, natively and on
// Windows alike: a mark, a key given again, a comment, a scheme's directory, a colour
// typo, and a shown line whose tab, control byte and UTF-8 text are escaped or kept.
TEST_F(ConverterPreview, TheReportsBytes) {
  fs::remove_all(home);
  write_file(config() / "kelprc",
             "VI_COMMAND=vim\r\nUSE_TRASH=1\n# a note\nVI_COMMAND=nvim\n"
             "BOGUS=caf\xc3\xa9\t\x01\n");
  write_file(config() / "kelpinfo", "\xef\xbb\xbfSAVE_LOCATION=1\nUSE_TRASH=0\n");
  write_file(config() / "colorschemes",
             "COLORSCHEME=Night\nDIRECTORY=/home/user/night\nCOLOR=WIN=whte=black\n");
  const spawn_result done = convert({"--verbose", "1"});
  ASSERT_EQ(done.status, 0) << done.err;
  const std::string report = placeheld(done.out).substr(placeheld(done.out).find("kelpinfo: "));
  EXPECT_EQ(report,
            "kelpinfo: a byte-order mark at the start was skipped\n"
            "kelprc:4: VI_COMMAND again: replaces the value of line 1\n"
            "kelprc:5: ignored \"BOGUS=caf\xc3\xa9\\t\\x01\": unknown key\n"
            "kelprc: 1 comment line stays only in the backup\n"
            "kelpinfo:2: USE_TRASH again: replaces the value of kelprc:2\n"
            "colorschemes:2: DIRECTORY=/home/user/night is not carried over: the new scheme "
            "files have no directory\n"
            "colorschemes:3: \"whte\" is no colour: written as none\n");
}
