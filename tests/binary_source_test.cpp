#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "binary_source.h"
#include "scratch_folder.h"

namespace {

// A pipe holding bytes (more than two of the source's blocks), its
// writing end closed, as a shell pipeline leaves it.
int filled_pipe(const std::string& bytes) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
  EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  return ends[0];
}

TEST(binary_source, a_pipe_is_positioned_by_reading_up_to_the_offset) {
  const std::string bytes = random_bytes(600000, 7);
  const int probe = filled_pipe("");
  const int room = ::fcntl(probe, F_GETPIPE_SZ);
  ::close(probe);
  if (room < static_cast<int>(bytes.size())) GTEST_SKIP() << "pipes this large are refused";
  for (std::uint64_t offset : {0ul, 1ul, 300000ul, 599999ul}) {
    binary_source input = make_fd_binary_source(filled_pipe(bytes));
    ASSERT_TRUE(seek_binary(input, offset)) << offset;
    std::uint8_t block[16];
    const std::size_t count = read_binary(input, block, sizeof block);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), count), bytes.substr(offset, 16)) << offset;
    close_binary(input);
  }
}

TEST(binary_source, a_pipe_that_ends_before_the_offset_stands_at_its_end) {
  binary_source input = make_fd_binary_source(filled_pipe(counting_bytes(20)));
  ASSERT_TRUE(seek_binary(input, 0x100));
  std::uint8_t block[16];
  EXPECT_EQ(read_binary(input, block, sizeof block), 0u);
  EXPECT_FALSE(input.read_error);
  EXPECT_FALSE(seek_binary(input, 0x80000000));
  close_binary(input);
}

}  // namespace
