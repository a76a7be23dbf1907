#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "line_source.h"
#include "scratch_folder.h"

namespace {

std::vector<std::string> lines_of(line_source& input) {
  std::vector<std::string> lines;
  line_text line;
  while (read_line(input, line)) lines.emplace_back(line.text, line.length);
  return lines;
}

std::vector<std::string> memory_lines(const std::string& text) {
  line_source input = make_memory_line_source(text.data(), text.size());
  return lines_of(input);
}

TEST(line_source, keeps_line_ends_and_control_characters) {
  const std::string text = "ab\r\n\x1A\n\nlast";
  EXPECT_EQ(memory_lines(text), (std::vector<std::string>{"ab\r\n", "\x1A\n", "\n", "last"}));
  EXPECT_TRUE(memory_lines("").empty());
}

TEST(line_source, splits_lines_longer_than_511_characters) {
  const std::string long_line = std::string(511, 'a') + std::string(600, 'b') + "\n";
  const auto lines = memory_lines(long_line + "x\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(511, 'a'));
  EXPECT_EQ(lines[1], std::string(511, 'b'));
  EXPECT_EQ(lines[2], std::string(89, 'b') + "\n");
  EXPECT_EQ(lines[3], "x\n");
}

TEST(line_source, a_line_of_exactly_511_characters_and_its_line_feed_read_twice) {
  const auto lines = memory_lines(std::string(511, 'c') + "\n");
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(511, 'c'), "\n"}));
}

TEST(line_source, a_nul_byte_ends_the_text_but_not_the_read) {
  const std::string text("12\0" "34\n56\n", 9);
  EXPECT_EQ(memory_lines(text), (std::vector<std::string>{"12", "56\n"}));
}

TEST(line_source, reading_a_file_in_blocks_gives_the_same_lines_as_memory) {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += std::string(static_cast<std::size_t>(i % 700), 'x') + (i % 3 ? "\r\n" : "\n");
  text += "tail";
  scratch_folder folder;
  folder.write("input", text);
  const int fd = ::open(folder.path("input").c_str(), O_RDONLY);
  line_source input = make_fd_line_source(fd);
  EXPECT_EQ(lines_of(input), memory_lines(text));
  EXPECT_FALSE(input.read_error);
  ::close(fd);
}

TEST(line_source, a_pipe_that_delivers_a_few_bytes_at_a_time_gives_whole_lines) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  if (::fork() == 0) {
    const std::string text = std::string(300, 'p') + "\n" + std::string(700, 'q');
    for (std::size_t i = 0; i < text.size(); i += 7) {
      if (::write(fds[1], text.data() + i, std::min<std::size_t>(7, text.size() - i)) < 0) ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  line_source input = make_fd_line_source(fds[0]);
  const auto lines = lines_of(input);
  ::close(fds[0]);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(300, 'p') + "\n", std::string(511, 'q'),
                                             std::string(189, 'q')}));
}

TEST(line_source, a_failed_read_ends_the_input_and_is_reported) {
  scratch_folder folder;
  const int fd = ::open(folder.root.c_str(), O_RDONLY);
  line_source input = make_fd_line_source(fd);
  EXPECT_TRUE(lines_of(input).empty());
  EXPECT_TRUE(input.read_error);
  ::close(fd);
}

TEST(line_source, fields_are_cut_at_the_end_of_the_text) {
  const std::string text = "12345";
  const line_text line{text.data(), 3};
  EXPECT_EQ(parse_line_field(line, 0, 4), 0x123u);
  EXPECT_EQ(parse_line_field(line, 2, 2), 0x3u);
  EXPECT_EQ(parse_line_field(line, 3, 2), 0u);
  EXPECT_EQ(parse_line_field(line, 400, 8), 0u);
  EXPECT_EQ(char_at(line, 2), '3');
  EXPECT_EQ(char_at(line, 3), '\0');
}

}  // namespace
