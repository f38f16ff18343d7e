#include "converter/parallel_writer.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "converter/settings.h"

namespace {

// Commands of every size, one longer than a chunk, some without an action; in
// blocks of `block_size` bytes when it is given, as a piece's lists are.
converter_settings many_commands(size_t count, size_t block_size = 0) {
  converter_settings s;
  if (block_size) s.commands.use_blocks_of(block_size);
  for (size_t i = 0; i < count; ++i) {
    const std::string action(i * 7919 % 300, static_cast<char>('a' + i % 26));
    if (i % 11 == 3)
      add_command(s, "n" + std::to_string(i), std::nullopt);
    else
      add_command(s, "n" + std::to_string(i), action);
    if (i == count / 2) add_command(s, "huge", std::string((size_t{5} << 20) + 3, 'h'));
  }
  return s;
}

std::vector<std::string> names(const packed_list<command_entry>& list) {
  std::vector<std::string> result;
  list.for_each([&](const command_entry& c) { result.emplace_back(c.name); });
  return result;
}

void write_command(output_stream& out, const command_entry& c) {
  out.write("command ", c.name, ' ', text_or_empty(c.action), '\n');
}

// The parts of a list, written apart on several threads, give the bytes of one
// writing from the first entry to the last.
TEST(WriteEntries, WritesTheBytesOfOneWriter) {
  const converter_settings s = many_commands(20000);
  string_output one;
  s.commands.for_each([&](const command_entry& c) { write_command(one, c); });
  for (size_t part_size : {size_t{1}, size_t{100}, size_t{4096}, size_t{1} << 20}) {
    string_output parts;
    parts << "before\n";
    write_entries(parts, s.commands, write_command, part_size);
    ASSERT_EQ(parts.str(), "before\n" + one.str()) << "parts of " << part_size;
  }
}

// An allocation failure while a part is written, on whichever thread, comes out of
// the writing once, after every part begun is done: the run then fails as it would
// on one thread.
TEST(WriteEntries, AFailureOnAnyThreadIsThrownHere) {
  const converter_settings s = many_commands(20000);
  for (const std::string failing : {"nSEVEN", "nONEFIVEZEROZEROZERO"}) {  // early, late
    string_output out;
    EXPECT_THROW(write_entries(
                     out, s.commands,
                     [&](output_stream& to, const command_entry& c) {
                       if (c.name == failing) throw std::bad_alloc();
                       write_command(to, c);
                     },
                     100),
                 std::bad_alloc)
        << failing;
  }
}

TEST(WriteEntries, WritesNothingForAnEmptyList) {
  const converter_settings s;
  string_output out;
  write_entries(out, s.commands, write_command, 1);
  EXPECT_EQ(out.str(), "");
}

TEST(PackedList, PartsHoldEveryEntryOnceInOrder) {
  const converter_settings s = many_commands(3000, 700);
  for (size_t bytes : {size_t{1}, size_t{500}, size_t{100000}, size_t{1} << 30}) {
    std::vector<std::string> seen;
    const auto parts = s.commands.parts(bytes);
    for (const auto& part : parts)
      part.for_each([&](const command_entry& c) { seen.emplace_back(c.name); });
    EXPECT_EQ(seen, names(s.commands)) << "parts of " << bytes;
    if (bytes == size_t{1} << 30) {
      EXPECT_EQ(parts.size(), 1u);
    }
  }
  EXPECT_TRUE(converter_settings().commands.parts(1).empty());
}

TEST(PackedList, AppendAllMovesTheEntriesAfterThoseThere) {
  converter_settings first = many_commands(700), second = many_commands(300, 512);
  std::vector<std::string> expected = names(first.commands);
  for (const std::string& name : names(second.commands)) expected.push_back(name);
  first.commands.append_all(std::move(second.commands));
  add_command(first, "last", "x");                      // in the room the last block moved over has
  add_command(first, "after", std::string(5000, 'a'));  // in a block of its own
  expected.push_back("last");
  expected.push_back("after");
  EXPECT_EQ(names(first.commands), expected);
  EXPECT_EQ(first.commands.size(), expected.size());
  EXPECT_TRUE(second.commands.empty());

  converter_settings none;
  first.commands.append_all(std::move(none.commands));
  EXPECT_EQ(names(first.commands), expected);
  none.commands.append_all(std::move(first.commands));
  EXPECT_EQ(names(none.commands), expected);
}

}  // namespace
