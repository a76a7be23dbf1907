// Line source tests that need POSIX: a pipe fed by a child process (in small
// pieces, or with a pause between a CR and its LF), and a directory opened as
// a file (a read that fails), and the process's own memory read as a file
// up to a page that is not there (a read that fails midway). Not built for
// Windows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// /proc/self/mem is a regular file whose reads copy the process's memory:
// read from the start of a mapping, it gives the mapping's bytes and then
// fails with EIO at the page after it, which is unmapped. The thread
// reading ahead ends the input at the same byte, with the same error, as
// the line source's own reads do.
TEST(line_source_posix_only, a_read_that_fails_midway_ends_the_input_at_the_same_byte_on_either_route) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t mapped = (input_block_size + read_ahead_block_size + 5 * page + 100) / page * page;
  char* const memory =
      static_cast<char*>(::mmap(nullptr, mapped + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(memory, MAP_FAILED);
  ASSERT_EQ(::munmap(memory + mapped, page), 0);
  std::string text;
  for (int i = 0; text.size() < mapped; ++i) text += std::string(static_cast<std::size_t>(i % 97), 'm') + "\r\n";
  text.resize(mapped);  // the last line is cut by the missing page
  std::copy(text.begin(), text.end(), memory);
  const int fd = ::open("/proc/self/mem", O_RDONLY);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    if (fd >= 0) ::close(fd);
    ::munmap(memory, mapped);
    GTEST_SKIP() << "/proc/self/mem cannot be read as a regular file here";
  }
  line_source from_memory = make_memory_line_source(text.data(), text.size());
  const auto expected = lines_of(from_memory);
  for (const bool ahead : {false, true}) {
    ASSERT_EQ(::lseek(fd, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(memory)), SEEK_SET),
              static_cast<off_t>(reinterpret_cast<std::uintptr_t>(memory)));
    line_source input = make_fd_line_source(fd);
    input.may_read_ahead = ahead;  // false: every block read on this thread, as from a pipe
    EXPECT_EQ(lines_of(input), expected) << ahead;
    EXPECT_TRUE(input.read_error) << ahead;
    EXPECT_EQ(input.system_error, EIO) << ahead;
    EXPECT_EQ(input.ahead != nullptr, ahead);
  }
  ::close(fd);
  ::munmap(memory, mapped);
}

}  // namespace
