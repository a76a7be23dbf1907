#include "image.h"

#include <gtest/gtest.h>

#include <vector>

#include "reader_run.h"
#include "scratch_folder.h"

namespace {

TEST(image, bytes_beyond_64k_are_counted_not_stored) {
  auto image = make_image();
  store_image_byte(*image, 0xFFFF, 0x12);
  store_image_byte(*image, 0x10000, 0x34);
  store_image_byte(*image, 0xFFFFFFFF, 0x56);
  EXPECT_EQ(image->bytes[0xFFFF], 0x12);
  EXPECT_EQ(image->bytes[0], 0x00);
  EXPECT_EQ(image->dropped, 2u);
  // A reading's extent stops at the image's end.
  EXPECT_EQ(run_format('I', ":10FFF800000102030405060708090A0B0C0D0E0F00\n").extent, image_size);
  EXPECT_EQ(run_format('I', ":01020000AA00\n").extent, 513u);
}

TEST(image, writes_every_byte_from_first_to_last) {
  auto image = make_image();
  const std::string pattern = random_bytes(image_size, 7);
  std::copy(pattern.begin(), pattern.end(), image->bytes.get());
  for (std::uint32_t extent : {1u, 512u, 513u, 1025u, image_size}) {
    std::string written;
    output_stream out = make_memory_output(written);
    ASSERT_TRUE(write_image(*image, 0, extent - 1, out));
    EXPECT_EQ(written, pattern.substr(0, extent)) << extent;
  }
}

// The thread that makes a large image's pages present ahead of the stores
// changes no byte: stores made while it runs, before and after where it
// stands, all stay, and every other byte stays 0x00. Images below the size,
// or with nothing to prepare, get no thread.
TEST(image, pages_made_present_ahead_of_the_stores_keep_every_byte) {
  const std::uint32_t size = 3 * large_image_size + 12345;
  image_buffer image;
  ASSERT_TRUE(allocate_image(image, 0x08000000, size, fill_zero));
  std::vector<std::uint32_t> stored;
  {
    const page_preparer_handle preparer = start_preparing_pages(image, size);
    EXPECT_NE(preparer, nullptr);
    for (std::uint32_t offset = 0; offset < size; offset += 4093) {
      image.bytes[offset] = static_cast<std::uint8_t>(offset % 251 + 1);
      stored.push_back(offset);
    }
  }
  std::size_t stray = 0;
  std::size_t next = 0;
  for (std::uint32_t offset = 0; offset < size; ++offset) {
    const bool was_stored = next < stored.size() && stored[next] == offset;
    const std::uint8_t expected = was_stored ? static_cast<std::uint8_t>(offset % 251 + 1) : 0;
    if (image.bytes[offset] != expected) ++stray;
    if (was_stored) ++next;
  }
  EXPECT_EQ(stray, 0u);
  // Ended at once, while it may still be at its first step.
  EXPECT_NE(start_preparing_pages(image, size / 2), nullptr);
  EXPECT_EQ(start_preparing_pages(image, 0), nullptr);
  image_buffer small;
  ASSERT_TRUE(allocate_image(small, 0, large_image_size - 1, fill_zero));
  EXPECT_EQ(start_preparing_pages(small, large_image_size), nullptr);
}

TEST(image, a_short_write_stops_at_the_chunk_where_it_happens) {
  auto image = make_image();
  fill_image(*image, fill_ones);
  std::string written;
  output_stream out = make_memory_output(written, 700);
  EXPECT_FALSE(write_image(*image, 0, 2047, out));
  EXPECT_EQ(written, std::string(700, '\xFF'));
}

// Readers that count addresses on (straight hex, TI tagged) stop at 2^32:
// 2^32 lines of straight hex would otherwise put their last bytes at 0 again.
TEST(image, a_running_address_stops_at_the_end_of_the_address_space) {
  EXPECT_EQ(step_address(0, 1), 1u);
  EXPECT_EQ(step_address(0xFFFFFFFE, 1), 0xFFFFFFFFu);
  EXPECT_EQ(step_address(0xFFFFFFFF, 1), address_space_end);
  EXPECT_EQ(step_address(0xFFFFFFFF, 2), address_space_end);
  EXPECT_EQ(step_address(address_space_end, 1), address_space_end);
  auto image = make_image();
  store_image_byte(*image, address_space_end, 0x55);
  store_image_byte(*image, 0xFFFFFFFF, 0x55);
  store_image_byte(*image, 2, 0x55);
  EXPECT_EQ(image->bytes[0], 0);
  EXPECT_EQ(image->bytes[2], 0x55);
  EXPECT_EQ(image->dropped, 2u);
}

}  // namespace
