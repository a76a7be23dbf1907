/*
 * Checks seeking on a pipe, which cannot be repositioned, so the source has to read its way
 * forward to the offset. Each case fills a pipe, wraps it as a source, calls seek_binary, then
 * reads and closes, with the expected bytes taken from the text that filled the pipe.
 */
#include "binary_source.h"

#include <gtest/gtest.h>

#include "filled_pipe.h"
#include "scratch_folder.h"

namespace {

TEST(binary_source, a_pipe_is_positioned_by_reading_up_to_the_offset) {
  // More than two of the source's blocks.
  const std::string bytes = random_bytes(600000, 7);
  for (std::uint64_t offset : {0ul, 1ul, 300000ul, 599999ul}) {
    // Reading uses a pipe up, so each offset needs a fresh one.
    const int pipe_fd = make_filled_pipe(bytes);
    if (pipe_fd < 0) GTEST_SKIP() << "pipes this large are refused";
    binary_source input = make_fd_binary_source(pipe_fd);
    ASSERT_TRUE(seek_binary(input, offset)) << offset;
    std::uint8_t block[16];
    const std::size_t count = read_binary(input, block, sizeof block);
    // At offset 599999 one byte is left: count is 1, and substr shortens to one byte as well.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), count), bytes.substr(offset, 16)) << offset;
    close_binary(input);
  }
}

TEST(binary_source, a_pipe_that_ends_before_the_offset_stands_at_its_end) {
  binary_source input = make_fd_binary_source(make_filled_pipe(counting_bytes(20)));
  ASSERT_TRUE(seek_binary(input, 0x100));
  std::uint8_t block[16];
  // Seeking 256 bytes into 20 succeeds, and the end shows here as a read of 0 bytes without an
  // error.
  EXPECT_EQ(read_binary(input, block, sizeof block), 0u);
  EXPECT_FALSE(input.read_error);
  EXPECT_FALSE(seek_binary(input, 0x80000000));
  close_binary(input);
}

}  // namespace
