/*
 * Turns two texts into a unified diff by way of one edit script. Both texts are cut into line
 * views, their common head and tail are set aside, and a bounded search finds the edits between
 * them. The three parts are joined into a script with one step a line, from which the hunks and
 * their line numbers are read. The views point into the caller's texts, which must stay alive and
 * unchanged until the diff is written.
 */
#include "converter/run/unified_diff.h"

#include <algorithm>
#include <vector>

namespace {

constexpr size_t context = 3;

// Lines with their line ends; the last one may have none.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

enum class edit { same, removed, added };

// The shortest edit script from `a` to `b`, at most `most` lines removed and added;
// none past that. Myers' greedy search, keeping each round's furthest reaches to
// walk the path back.
bool shortest_edit(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                   size_t most, std::vector<edit>& script) {
  const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size());
  const long limit = static_cast<long>(std::min<size_t>(most, a.size() + b.size()));
  // reach[d][k + d]: the furthest x on diagonal k = x - y after d edits.
  std::vector<std::vector<long>> reach;
  long found = -1;
  for (long d = 0; d <= limit && found < 0; ++d) {
    // After d edits only diagonals of d's parity can be reached, so every second slot stays unused
    // and the next round never reads it. All rounds are kept for the walk back: rounds 0 to 2000
    // hold 2001 * 2001 = 4,004,001 numbers.
    std::vector<long> v(static_cast<size_t>(2 * d + 1));
    for (long k = -d; k <= d; k += 2) {
      long x;
      // The round before has 2d - 1 slots, so its diagonal kk sits at kk + (d - 1). Round 0 has no
      // round before it and must not call this.
      const auto at = [&](long kk) { return reach.back()[static_cast<size_t>(kk + d - 1)]; };
      if (d == 0)
        x = 0;
      else if (k == -d || (k != d && at(k - 1) < at(k + 1)))
        x = at(k + 1);  // down: a line of b added
      else
        x = at(k - 1) + 1;  // right: a line of a removed
      long y = x - k;
      while (x < n && y < m && a[static_cast<size_t>(x)] == b[static_cast<size_t>(y)]) ++x, ++y;
      v[static_cast<size_t>(k + d)] = x;
      if (x >= n && y >= m) found = d;
    }
    reach.push_back(std::move(v));
  }
  if (found < 0) return false;
  // Back from the end, one edit and its run of equal lines a round.
  std::vector<edit> reversed;
  long x = n, y = m;
  for (long d = found; d > 0; --d) {
    const std::vector<long>& before = reach[static_cast<size_t>(d - 1)];
    const long k = x - y;
    const auto at = [&](long kk) { return before[static_cast<size_t>(kk + d - 1)]; };
    // Must repeat the forward search's choice, ties included, or the walk leaves the recorded
    // path. With one line replaced by another, n = m = 1 and found = 2: round 2 steps back over
    // the added line, round 1 over the removed one, so the finished script removes before it adds.
    const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
    const long prev_k = down ? k + 1 : k - 1;
    const long prev_x = at(prev_k), prev_y = prev_x - prev_k;
    const long start_x = down ? prev_x : prev_x + 1;
    for (; x > start_x; --x, --y) reversed.push_back(edit::same);
    reversed.push_back(down ? edit::added : edit::removed);
    x = prev_x;
    y = prev_y;
  }
  for (; x > 0; --x) reversed.push_back(edit::same);
  script.assign(reversed.rbegin(), reversed.rend());
  return true;
}

// `start` counts from 0 and is printed from 1, but an empty range names the line before it: 0 and
// 3 give "1,3", 4 and 1 give "5", 0 and 0 give "0,0".
void write_range(std::ostream& out, size_t start, size_t length) {
  out << (length == 0 ? start : start + 1);
  if (length != 1) out << ',' << length;
}

void write_line(std::ostream& out, char mark, std::string_view line, std::string_view line_end) {
  out << mark << line;
  if (line.empty() || line.back() != '\n')
    out << line_end << "\\ No newline at end of file" << line_end;
}

}  // namespace

bool write_unified_diff(std::ostream& out, std::string_view before_label,
                        std::string_view after_label, std::string_view before,
                        std::string_view after, size_t most_edits, std::string_view line_end) {
  if (before == after) return true;
  const std::vector<std::string_view> a = lines_of(before), b = lines_of(after);
  // What both begin and end with needs no search.
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  // Limited to what the head left, so that no line is counted twice: for "x\n" against "x\nx\n"
  // the head is 1, the tail stays 0 and one added line remains.
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  const std::vector<std::string_view> a_mid(a.begin() + static_cast<long>(head),
                                            a.end() - static_cast<long>(tail));
  const std::vector<std::string_view> b_mid(b.begin() + static_cast<long>(head),
                                            b.end() - static_cast<long>(tail));
  std::vector<edit> middle;
  // Comes before the first output, so that a refused diff leaves `out` untouched.
  if (!shortest_edit(a_mid, b_mid, most_edits, middle)) return false;
  std::vector<edit> script(head, edit::same);
  script.insert(script.end(), middle.begin(), middle.end());
  script.insert(script.end(), tail, edit::same);

  out << "--- " << before_label << line_end << "+++ " << after_label << line_end;
  // Hunks: each change with three lines of context, joined where those meet.
  size_t i = 0;
  // How many lines of each text are used up before each step. The extra last entry holds the
  // totals, so a hunk that runs to the end of the script can be measured too.
  std::vector<size_t> a_at(script.size() + 1), b_at(script.size() + 1);
  for (size_t s = 0, x = 0, y = 0; s <= script.size(); ++s) {
    a_at[s] = x;
    b_at[s] = y;
    if (s == script.size()) break;
    if (script[s] != edit::added) ++x;
    if (script[s] != edit::removed) ++y;
  }
  while (i < script.size()) {
    while (i < script.size() && script[i] == edit::same) ++i;
    if (i == script.size()) break;
    const size_t start = i > context ? i - context : 0;
    size_t end = i;  // past the last change of the hunk
    for (size_t s = i; s < script.size(); ++s) {
      if (script[s] == edit::same) continue;
      // Six equal lines between two changes still join them; seven leave one line unshown and
      // start a new hunk, whose context therefore cannot overlap this one's.
      if (s > end + 2 * context) break;
      end = s + 1;
    }
    const size_t stop = std::min(script.size(), end + context);
    out << "@@ -";
    write_range(out, a_at[start], a_at[stop] - a_at[start]);
    out << " +";
    write_range(out, b_at[start], b_at[stop] - b_at[start]);
    out << " @@" << line_end;
    for (size_t s = start; s < stop; ++s) {
      switch (script[s]) {
        case edit::same:
          write_line(out, ' ', a[a_at[s]], line_end);
          break;
        case edit::removed:
          write_line(out, '-', a[a_at[s]], line_end);
          break;
        case edit::added:
          write_line(out, '+', b[b_at[s]], line_end);
          break;
      }
    }
    i = stop;
  }
  return true;
}

std::string diff_label(std::string_view path) {
  const bool plain = std::none_of(path.begin(), path.end(), [](char c) {
    return c == ' ' || c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
  if (plain) return std::string(path);
  std::string quoted = "\"";
  for (char c : path) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          // Always three octal digits, so that a digit following in the path is not read as part
          // of the escape: 0x1b gives \033.
          const char octal[] = {'\\', static_cast<char>('0' + ((c >> 6) & 7)),
                                static_cast<char>('0' + ((c >> 3) & 7)),
                                static_cast<char>('0' + (c & 7)), '\0'};
          quoted += octal;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}
