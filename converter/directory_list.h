// A list of configuration directories, as an installer or a script hands it over:
// one a line, or NUL-separated as `find -print0` writes and `xargs -0` reads.
#ifndef KELP_CONVERTER_DIRECTORY_LIST_H_
#define KELP_CONVERTER_DIRECTORY_LIST_H_

#include <istream>
#include <optional>
#include <string>
#include <vector>

// The directories in `in`: UTF-8, a byte-order mark at the start skipped; one a line
// (a CR before the LF dropped) or, `null_separated`, one before each NUL; empty
// entries dropped, every other byte kept. None when the text is UTF-16 (a
// byte-order mark FF FE or FE FF) or the reading fails.
std::optional<std::vector<std::string>> read_directory_list(std::istream& in, bool null_separated);

#endif  // KELP_CONVERTER_DIRECTORY_LIST_H_
