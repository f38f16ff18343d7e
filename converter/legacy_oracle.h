// For the tests: the old files read as the converter once read them, every line in
// one reading from memory and every list entry kept, so that the readings a run
// makes now (the values of one key, then each list walked apart) can be held to it.
#ifndef KELP_CONVERTER_LEGACY_ORACLE_H_
#define KELP_CONVERTER_LEGACY_ORACLE_H_

#include <optional>
#include <string>
#include <vector>

#include "converter/settings.h"

class oracle_lists : public settings_lists {
 public:
  // Every line of each text in turn (kelprc, then kelpinfo), into `settings` and
  // the lists.
  oracle_lists(const std::vector<std::string>& texts, converter_settings& settings);
  bool bookmarks(entry_visitor<bookmark_entry>& visitor) override;
  bool commands(entry_visitor<command_entry>& visitor) override;
  bool filetypes(entry_visitor<filetype_entry>& visitor) override;

 private:
  struct command {
    std::string name;
    std::optional<std::string> action;
  };
  struct bookmark {
    char mark;
    std::string directory, file;
  };
  struct filetype {
    std::string description;
    std::optional<std::string> patterns;
    std::string programs, viewer;
  };
  void read(const std::string& text, converter_settings& settings);
  std::vector<command> commands_;
  std::vector<bookmark> bookmarks_;
  std::vector<filetype> filetypes_;
};

#endif  // KELP_CONVERTER_LEGACY_ORACLE_H_
