#include "line_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "filled_pipe.h"
#include "platform.h"
#include "read_lines.h"
#include "scratch_folder.h"

namespace {

std::vector<std::string> memory_lines(const std::string& text) {
  line_source input = make_memory_line_source(text.data(), text.size());
  return lines_of(input);
}

TEST(line_source, keeps_line_ends_and_control_characters) {
  const std::string text = "ab\r\n\x1A\n\nlast";
  EXPECT_EQ(memory_lines(text), (std::vector<std::string>{"ab\r\n", "\x1A\n", "\n", "last"}));
  EXPECT_TRUE(memory_lines("").empty());
}

std::vector<std::uint64_t> memory_line_numbers(const std::string& text) {
  line_source input = make_memory_line_source(text.data(), text.size());
  std::vector<std::uint64_t> numbers;
  line_text line;
  while (read_line(input, line)) numbers.push_back(line.number);
  return numbers;
}

TEST(line_source, a_cr_that_no_lf_follows_ends_a_line) {
  const std::string text = "a\rb\r\nc\r\rd\n\re";
  EXPECT_EQ(memory_lines(text), (std::vector<std::string>{"a\r", "b\r\n", "c\r", "\r", "d\n", "\r", "e"}));
  EXPECT_EQ(memory_line_numbers(text), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(memory_lines("last\r"), (std::vector<std::string>{"last\r"}));
}

TEST(line_source, a_line_of_70000_characters_comes_in_two_pieces_that_share_its_number) {
  const std::string text = "x\n" + std::string(70000, 'a') + "\r\ny\n";
  const auto lines = memory_lines(text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], std::string(max_line_length, 'a'));
  EXPECT_EQ(lines[2], std::string(70000 - max_line_length, 'a') + "\r\n");
  EXPECT_EQ(memory_line_numbers(text), (std::vector<std::uint64_t>{1, 2, 2, 3}));
}

TEST(line_source, a_line_end_just_beyond_65535_characters_is_a_piece_of_its_own) {
  const std::string full(max_line_length, 'c');
  EXPECT_EQ(memory_lines(full + "\n"), (std::vector<std::string>{full, "\n"}));
  // The CR closes the first piece, but the LF after it makes it no line end.
  const std::string with_cr = std::string(max_line_length - 1, 'c') + "\r";
  EXPECT_EQ(memory_lines(with_cr + "\nz"), (std::vector<std::string>{with_cr, "\n", "z"}));
  EXPECT_EQ(memory_line_numbers(with_cr + "\nz"), (std::vector<std::uint64_t>{1, 1, 2}));
  EXPECT_EQ(memory_line_numbers(with_cr + "z"), (std::vector<std::uint64_t>{1, 2}));
}

TEST(line_source, a_nul_byte_ends_the_text_but_not_the_read) {
  const std::string text(
      "12\0"
      "34\n56\n",
      9);
  EXPECT_EQ(memory_lines(text), (std::vector<std::string>{"12", "56\n"}));
}

TEST(line_source, reading_a_file_in_blocks_gives_the_same_lines_as_memory) {
  std::string text;
  for (int i = 0; i < 40000; ++i) {
    const std::size_t length = i % 997 == 0 ? 70000 : static_cast<std::size_t>(i % 700);
    text += std::string(length, 'x') + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r");
  }
  text += "tail";
  scratch_folder folder;
  folder.write("input", text);
  const int fd = open_for_reading(folder.path("input"));
  line_source input = make_fd_line_source(fd);
  EXPECT_EQ(lines_of(input), memory_lines(text));
  EXPECT_FALSE(input.read_error);
  close_file(fd);
}

// Every line as it came: text, length and number.
struct numbered_line {
  std::string text;
  std::uint64_t number = 0;
  bool operator==(const numbered_line&) const = default;
};

std::vector<numbered_line> numbered_lines_of(line_source& input) {
  std::vector<numbered_line> lines;
  line_text line;
  while (read_line(input, line)) lines.push_back({std::string(line.text, line.length), line.number});
  return lines;
}

// Lines of x up to exactly length bytes, each ending in LF.
std::string filler(std::size_t length) {
  std::string text;
  while (text.size() < length) {
    const std::size_t line = std::min<std::size_t>(80, length - text.size());
    text += std::string(line - 1, 'x') + "\n";
  }
  return text;
}

// What a case puts at a block end: the input is the filler up to at, then
// the bytes.
struct block_end_case {
  const char* name;
  std::size_t at;
  std::string bytes;
};

// The first block is read by the line source's own thread, the ones after
// it in read_ahead_block_size blocks by the thread reading ahead: the two
// block ends, each way.
constexpr std::size_t first_end = input_block_size;
constexpr std::size_t ring_end = input_block_size + read_ahead_block_size;
constexpr std::size_t second_ring_end = ring_end + read_ahead_block_size;  // between blocks of two threads

std::vector<block_end_case> block_end_cases() {
  std::vector<block_end_case> cases;
  for (const std::size_t end : {first_end, ring_end, second_ring_end}) {
    const std::string tail = "after\r\nlast line\n";
    cases.push_back({"a line across the block end", end - 40, std::string(79, 'a') + "\n" + tail});
    cases.push_back({"CR LF split by the block end", end - 3, "ab\r\n" + tail});
    cases.push_back({"a CR alone just before the block end", end - 3, "ab\rc\n" + tail});
    cases.push_back({"0x00 just before the block end", end - 2,
                     std::string("1\0"
                                 "2\n",
                                 4) +
                         tail});
    cases.push_back({"0x00 just after the block end", end - 1,
                     std::string("\n\0"
                                 "2\n",
                                 4) +
                         tail});
    cases.push_back({"a line of 65,535 characters up to the block end", end - max_line_length,
                     std::string(max_line_length - 1, 'b') + "\n" + tail});
    cases.push_back({"a line of 65,536 characters up to the block end", end - max_line_length - 1,
                     std::string(max_line_length, 'b') + "\n" + tail});
    cases.push_back(
        {"a line of 65,536 characters from the block end", end, std::string(max_line_length, 'b') + "\r\n" + tail});
    cases.push_back({"a CR at character 65,535 and its LF beyond", end - max_line_length + 1,
                     std::string(max_line_length - 1, 'c') + "\r\n" + tail});
    cases.push_back({"the input ends at the block end", end, ""});
    cases.push_back({"one byte after the block end", end, "z"});
    cases.push_back({"a last line without a line end across the block end", end - 5, "last line"});
  }
  cases.push_back({"an empty input", 0, ""});
  cases.push_back({"one line without a line end", 0, "only"});
  return cases;
}

// A regular file longer than its first block is read ahead on helper
// threads: its lines are those of the same bytes in memory, by every rule at
// every kind of block end.
TEST(line_source, reading_ahead_on_helper_threads_gives_the_lines_of_memory_at_every_block_end) {
  scratch_folder folder;
  for (const block_end_case& c : block_end_cases()) {
    const std::string text = filler(c.at) + c.bytes;
    folder.write("input", text);
    const int fd = open_for_reading(folder.path("input"));
    ASSERT_GE(fd, 0);
    line_source from_file = make_fd_line_source(fd);
    line_source from_memory = make_memory_line_source(text.data(), text.size());
    EXPECT_EQ(numbered_lines_of(from_file), numbered_lines_of(from_memory)) << c.name << " at " << c.at;
    EXPECT_FALSE(from_file.read_error) << c.name;
    // The second thread took over once the first block was full and more was asked for.
    EXPECT_EQ(from_file.ahead != nullptr, text.size() >= first_end) << c.name << " at " << c.at;
    // The file stands at its end, as reading it in turn leaves it.
    std::uint64_t position = 0;
    EXPECT_TRUE(find_file_position(fd, position));
    EXPECT_EQ(position, text.size()) << c.name << " at " << c.at;
    close_file(fd);
  }
}

// A line source that ends, or is ended, while its thread reads ahead
// leaves no read behind: the file can be positioned and read again at once.
TEST(line_source, a_line_source_ended_early_leaves_the_file_to_be_read_again) {
  const std::string text = filler(3 * ring_end);
  scratch_folder folder;
  folder.write("input", text);
  const int fd = open_for_reading(folder.path("input"));
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(seek_to(fd, 0), seek_result::positioned);
    line_source input = make_fd_line_source(fd);
    line_text line;
    for (std::size_t taken = 0; taken < first_end + static_cast<std::size_t>(round) * 8000;) {
      ASSERT_TRUE(read_line(input, line));
      taken += line.length;
    }
    if (round % 2 == 0)
      end_line_source(input);
    else
      input = make_memory_line_source("", 0);  // the one it held ends with its thread
    EXPECT_FALSE(read_line(input, line));
    ASSERT_EQ(seek_to(fd, 0), seek_result::positioned);
    line_source again = make_fd_line_source(fd);
    EXPECT_EQ(lines_of(again), memory_lines(text)) << round;
  }
  close_file(fd);
}

// The bytes at hand after read_ahead are the input's first bytes, and the
// lines read afterwards are all of the input, from a file or a pipe.
TEST(line_source, reading_ahead_shows_the_first_bytes_and_changes_no_line) {
  std::string text;
  for (int i = 0; i < 12000; ++i) text += std::string(static_cast<std::size_t>(i % 90), 'x') + "\r\n";
  scratch_folder folder;
  folder.write("input", text);
  const int pipe_fd = make_filled_pipe(text);
  if (pipe_fd < 0) GTEST_SKIP() << "pipes this large are refused";
  const int file_fd = open_for_reading(folder.path("input"));
  for (const int fd : {file_fd, pipe_fd}) {
    line_source input = make_fd_line_source(fd);
    read_ahead(input);
    const std::size_t at_hand = input.end - input.start;
    EXPECT_GT(at_hand, max_line_length);
    EXPECT_EQ(std::string(input.data + input.start, at_hand), text.substr(0, at_hand));
    EXPECT_EQ(lines_of(input), memory_lines(text));
    close_file(fd);
  }
  line_source short_input = make_memory_line_source("12\n", 3);
  read_ahead(short_input);
  EXPECT_EQ(lines_of(short_input), (std::vector<std::string>{"12\n"}));
}

TEST(line_source, the_line_end_search_finds_what_its_plain_rule_finds) {
  // Every place of a CR, an LF or both in texts of up to 70 characters, so
  // the first one falls in each of the sixteen-character steps and in the tail.
  for (std::size_t length = 0; length <= 70; ++length) {
    for (std::size_t first = 0; first <= length; ++first) {
      for (const char* ends : {"\n", "\r", "\r\n", "\n\r"}) {
        std::string text(length, '\x8D');  // '\r' | 0x80, so a match on the low bits alone would show
        for (std::size_t i = 0; ends[i] != '\0' && first + i < length; ++i) text[first + i] = ends[i];
        ASSERT_EQ(find_cr_or_lf(text.data(), text.size()), find_cr_or_lf_plain(text.data(), text.size()))
            << length << " " << first;
      }
    }
  }
}

}  // namespace
