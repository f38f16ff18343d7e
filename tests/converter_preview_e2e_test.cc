// --dry-run and --verbose of the real converter: a preview changes nothing at all,
// not even a hidden file, and says exactly what the run that follows it does.
#include <gtest/gtest.h>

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
  // The action lines of a preview (before its diffs), as the run that did them says them.
  static std::string in_the_past(const std::string& preview) {
    const std::pair<const char*, const char*> tenses[] = {{"move ", "moved "},
                                                          {"write ", "wrote "},
                                                          {"keep ", "kept "},
                                                          {"skip ", "skipped "},
                                                          {"make directory ", "made directory "},
                                                          {"complete ", "completed "},
                                                          {"remove ", "removed "}};
    std::string past;
    size_t at = 0;
    while (at < preview.size()) {
      const size_t end = preview.find('\n', at);
      std::string line = preview.substr(at, end - at);
      at = end == std::string::npos ? preview.size() : end + 1;
      if (line.rfind("--- ", 0) == 0 || line.rfind("\"", 0) == 0) break;  // the diffs
      for (const auto& [now, then] : tenses)
        if (line.rfind(now, 0) == 0) line = then + line.substr(std::string(now).size());
      past += line + "\n";
    }
    return past;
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
    EXPECT_EQ(placeheld(done.out), in_the_past(placeheld(preview.out)));
  }
}

TEST_F(ConverterPreview, TheSamplesModeOnePreview) {
  write_sample();
  const spawn_result preview = convert({"--dry-run", "1"});
  ASSERT_EQ(preview.status, 0) << preview.err;
  EXPECT_EQ(placeheld(preview.out), read_testdata("golden/sample_mode1_preview.txt"));
}
