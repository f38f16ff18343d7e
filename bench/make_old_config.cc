// Writes a deterministic old kelp configuration of about the given size into a
// directory: a kelprc of that size with a realistic mix of lines, and a small
// kelpinfo, colorschemes and startup. Four shapes: "mixed", the lines above in a
// user's proportions; "wide", another user's: long values and paths, many short
// commands, wide file-type lists, many bookmarks, blanks to escape, CRLF line ends;
// "short", millions of list lines of 15 to 30 bytes (commands, bookmarks and a
// directory history); "startup", a small kelprc and a startup file of that size.
// Usage: make_old_config DIR MEGABYTES [mixed|wide|short|startup]
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// A fixed linear congruential sequence: the same file on every machine.
struct sequence {
  // Each run starts from this one value, and the generators share a single sequence by reference,
  // so one draw added or removed changes every line after it.
  std::uint64_t state = 42;
  // The product wraps modulo 2^64, which unsigned arithmetic allows. Shifting by 33 keeps the top
  // 31 bits, since the low bits of such a sequence repeat after short periods. `bound` must not be
  // zero: it is the divisor.
  std::uint32_t next(std::uint32_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33) % bound;
  }
};

const char* const words[] = {"src",   "build", "docs", "music", "photos", "backup",
                             "notes", "work",  "tmp",  "games", "mail",   "video"};
// Eight entries, drawn with next(8): a change in their number must be made in those calls too.
const char* const programs[] = {"vim %f",     "less %f",   "xdg-open %f", "tar tf %f",
                                "zathura %c", "feh %d/%f", "mpv %f &",    "unzip -l %f"};
const char* const options[] = {"VI_COMMAND=vim -X",
                               "USE_TRASH=1",
                               "UNDO_LEVELS=500",
                               "HISTORY_LENGTH=30",
                               "FAST_RUN=0",
                               "SORT_NUMBERS=1",
                               "USE_ONE_WINDOW=0",
                               "TIME_STAMP_FORMAT= %d.%m %H:%M",
                               "FUSE_HOME=/tmp/kelp fuse",
                               "COLOR_SCHEME=Ocean",
                               "LWIN_PATH=/home/user/src",
                               "SAVE_LOCATION=1"};

// The bound is the length of `words`; a larger one would read past the array, a smaller one would
// never pick the last words.
std::string word(sequence& s) { return words[s.next(12)]; }

// Twenty equal draws set the proportions: five are options (25%), five commands (25%), two each
// (10%) the two file-type shapes, bookmarks and comments, and one each (5%) the last two kinds.
std::string line(sequence& s) {
  switch (s.next(20)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      return options[s.next(12)];
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
      return "COMMAND=" + word(s) + std::to_string(s.next(100)) + "=" + programs[s.next(8)] +
             " && echo done " + word(s);
    case 10:
    case 11:
      return "FILETYPE=" + word(s) + " files=" + word(s) + "," + word(s) +
             ".gz=" + programs[s.next(8)];
    case 12:
    case 13:
      // Two programs, so one more "=" field than the file type above.
      return "FILETYPE=" + word(s) + " docs=" + word(s) + "=" + programs[s.next(8)] + "=" +
             programs[s.next(8)];
    case 14:
    case 15:
      return "BOOKMARKS=" + std::string(1, static_cast<char>('a' + s.next(26))) + "=/home/user/" +
             word(s) + "/" + word(s) + "=" + word(s) + ".txt";
    case 16:
    case 17:
      return "# " + word(s) + " settings for " + word(s);
    case 18:
      return "THIS LINE HAS NO EQUALS SIGN " + word(s);
    default:
      return "BOOKMARKS=" + word(s) + "=/x";  // two "=" only: ignored
  }
}

// `depth` counts the parts below /home/user; about one in three gets blanks in it. Depth 2 may
// give "/home/user/src and more/docs".
std::string path(sequence& s, int depth) {
  std::string p = "/home/user";
  for (int i = 0; i < depth; ++i) p += "/" + word(s) + (s.next(3) == 0 ? " and more" : "");
  return p;
}

std::string wide_line(sequence& s) {
  switch (s.next(10)) {
    case 0:
    case 1:
    case 2:
      return "COMMAND=" + std::string(1, static_cast<char>('a' + s.next(26))) +
             std::to_string(s.next(1000)) + "=" + word(s);
    case 3:
    case 4: {
      std::string patterns;
      // `n` is drawn once, in the initializer: 5 to 24 patterns, such as "*.src0,*.docs1". Drawn
      // in the condition, it would change at each pass.
      for (int i = 0, n = 5 + static_cast<int>(s.next(20)); i < n; ++i)
        patterns += (i ? ",*." : "*.") + word(s) + std::to_string(i);
      return "FILETYPE=" + word(s) + " and " + word(s) + "=" + patterns + "=" +
             programs[s.next(8)] + " " + path(s, 6);
    }
    case 5:
    case 6:
      return "BOOKMARKS=" + std::string(1, static_cast<char>('a' + s.next(26))) + "=" +
             path(s, 3 + static_cast<int>(s.next(8))) + "=" + word(s) + " file.txt";
    case 7:
      return "VI_COMMAND=vim -c 'set path=" + path(s, 10) + "' -X";
    case 8:
      return "FUSE_HOME=" + path(s, 12);
    default:
      // Between 40 and 119 blanks before the format itself.
      return "TIME_STAMP_FORMAT=" + std::string(40 + s.next(80), ' ') + "%d.%m";
  }
}

// 15 to 30 bytes with its line end.
std::string short_line(sequence& s) {
  const std::string w = word(s);
  switch (s.next(3)) {
    case 0:
      return "COMMAND=" + w + std::to_string(s.next(100)) + "=ls " + word(s);
    case 1:
      return "BOOKMARKS=" + std::string(1, static_cast<char>('a' + s.next(26))) + "=/h/" + w + "=" +
             word(s);
    default:
      return "LWIN_PATH=/home/u/" + w;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string shape = argc == 4 ? argv[3] : "mixed";
  if ((argc != 3 && argc != 4) ||
      (shape != "mixed" && shape != "wide" && shape != "short" && shape != "startup")) {
    std::cerr << "usage: make_old_config DIR MEGABYTES [mixed|wide|short|startup]\n";
    return 1;
  }
  const bool wide = shape == "wide";
  const std::filesystem::path dir = argv[1];
  const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10) * 1000 * 1000;
  std::filesystem::create_directories(dir);
  sequence s;
  const bool startup = shape == "startup";
  {
    std::ofstream kelprc(dir / "kelprc", std::ios::binary);
    std::string text;
    for (std::uint64_t written = 0; written < (startup ? 2000 : bytes);) {
      text = wide               ? wide_line(s) + "\r\n"
             : shape == "short" ? short_line(s) + "\n"
                                : line(s) + "\n";
      kelprc << text;
      written += text.size();
    }
  }
  std::ofstream startup_file(dir / "startup", std::ios::binary);
  if (startup) {
    for (std::uint64_t written = 0; written < bytes;) {
      const std::string text = "nnoremap " + word(s) + " :!" + programs[s.next(8)] + "<cr>\n";
      startup_file << text;
      written += text.size();
    }
  } else {
    startup_file << "set sort=+name\n";
  }
  std::ofstream(dir / "kelpinfo", std::ios::binary)
      << "LWIN_PATH=/home/user\nRWIN_PATH=/tmp\nBOOKMARKS=h=/home/user=\n";
  std::ofstream(dir / "colorschemes", std::ios::binary)
      << "COLORSCHEME=Ocean\nDIRECTORY=/home/user\nCOLOR=WIN=white=blue\n";
  return 0;
}
