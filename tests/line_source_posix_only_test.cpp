// Line source tests that need POSIX: a pipe fed by a child process (in small
// pieces, or with a pause between a CR and its LF), and a directory opened as
// a file (a read that fails). Not built for Windows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "line_source.h"
#include "read_lines.h"
#include "scratch_folder.h"

namespace {

TEST(line_source_posix_only, a_pipe_that_delivers_a_few_bytes_at_a_time_gives_whole_lines) {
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
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(300, 'p') + "\n", std::string(700, 'q')}));
}

TEST(line_source_posix_only, a_cr_lf_split_between_two_reads_stays_one_line_end) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  if (::fork() == 0) {
    if (::write(fds[1], "ab\r", 3) != 3) ::_exit(1);
    ::usleep(50000);  // the reader has taken "ab\r" by now and waits for what follows the CR
    if (::write(fds[1], "\ncd\r", 4) != 4) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  line_source input = make_fd_line_source(fds[0]);
  std::vector<std::string> lines;
  std::vector<std::uint64_t> numbers;
  line_text line;
  while (read_line(input, line)) {
    lines.emplace_back(line.text, line.length);
    numbers.push_back(line.number);
  }
  ::close(fds[0]);
  EXPECT_EQ(lines, (std::vector<std::string>{"ab\r\n", "cd\r"}));
  EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 2}));
}

TEST(line_source_posix_only, a_failed_read_ends_the_input_and_is_reported) {
  scratch_folder folder;
  const int fd = ::open(folder.root.c_str(), O_RDONLY);
  line_source input = make_fd_line_source(fd);
  EXPECT_TRUE(lines_of(input).empty());
  EXPECT_TRUE(input.read_error);
  ::close(fd);
}

}  // namespace
