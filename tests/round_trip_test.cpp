// What image-to-hex writes from start 0, hex-to-image reads back byte for
// byte: Intel HEX and Motorola S1, for images of up to 64 KB.
#include <gtest/gtest.h>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

TEST(round_trip, images_up_to_64k_come_back_byte_for_byte) {
  scratch_folder folder;
  const run_options options = in_folder(folder.root);
  const struct {
    const char* write_format;
    const char* read_letter;
  } formats[] = {{"0", "I"}, {"1", "M"}};
  for (std::size_t length : {1ul, 15ul, 16ul, 17ul, 4096ul, 65535ul, 65536ul}) {
    const std::string image = random_bytes(length, static_cast<unsigned>(length));
    folder.write("in.bin", image);
    for (const auto& format : formats) {
      const auto written = run_program(IMAGE_TO_HEX_PATH, {"in.bin", "mid.hex", format.write_format, "0"}, options);
      ASSERT_EQ(written.exit_status, 0);
      const auto read = run_program(HEX_TO_IMAGE_PATH, {"mid.hex", "out.bin", format.read_letter, "1"}, options);
      ASSERT_EQ(read.exit_status, 0);
      EXPECT_EQ(folder.read("out.bin"), image) << format.read_letter << ' ' << length;
    }
  }
}

}  // namespace
