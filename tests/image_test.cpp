#include "image.h"

#include <gtest/gtest.h>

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
