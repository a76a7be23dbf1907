// What image-to-hex writes from large binaries loads, in two independent
// tools (srec_cat from Debian's srecord, GNU objcopy from binutils), with
// every byte at its offset in the binary and nothing repeated: Intel HEX
// past 1 MiB and from start segments that are and are not multiples of
// 0x1000, and S-records widened past their type's width.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

const std::string srec_cat = "/usr/bin/srec_cat";
const std::string objcopy = "/usr/bin/objcopy";
constexpr std::size_t mebibyte = 1 << 20;

struct conversion {
  std::size_t input_size;
  const char* format;     // image-to-hex's format number
  const char* start;      // its start text
  std::size_t first_byte;  // the file offset that start stands for
};

// 1 MiB + 1 puts one byte past the switch to linear addressing; segment
// 0x0123 reads from 0x1230, so no stretch begins at a 64 KB multiple;
// 0x12345 is linear from the first record; 16 MiB as S1 widens to S2.
const conversion conversions[] = {
    {mebibyte + 1, "0", "0", 0},
    {2 * mebibyte, "0", "0123", 0x1230},
    {2 * mebibyte, "0", "12345", 0x123450},
    {16 * mebibyte, "0", "1000", 0x10000},
    {16 * mebibyte + 16, "1", "0", 0},
    {2 * mebibyte, "1", "FFF8", 0xFFF8},
};

class image_to_hex_peer : public ::testing::Test {
 protected:
  void expect_loaded_by(const std::string& peer, const std::string& only_format) {
    if (::access(peer.c_str(), X_OK) != 0) GTEST_SKIP() << peer << " is not installed";
    for (const auto& c : conversions) {
      if (only_format.find(c.format[0]) == std::string::npos) continue;
      const std::string input = random_bytes(c.input_size, static_cast<unsigned>(c.input_size));
      folder.write("in.bin", input);
      const std::string label = std::string(c.format) + " from " + c.start;
      const auto converted = run_program(IMAGE_TO_HEX_PATH, {"in.bin", "out.hex", c.format, c.start}, options);
      ASSERT_EQ(converted.exit_status, 0) << label << converted.console;
      expect_same_bytes(load_with(peer, c.format[0] == '0', c.first_byte), input.substr(c.first_byte), label);
    }
  }

  // The bytes the peer loads from first_byte on. srec_cat's binary holds
  // every byte at its address; objcopy's begins at the lowest address.
  std::string load_with(const std::string& peer, bool intel, std::size_t first_byte) {
    std::vector<std::string> arguments;
    if (peer == srec_cat) {
      arguments = {"out.hex", intel ? "-Intel" : "-Motorola", "-o", "out.bin", "-binary"};
    } else {
      arguments = {"-I", intel ? "ihex" : "srec", "-O", "binary", "out.hex", "out.bin"};
    }
    const auto loaded = run_program(peer, arguments, options);
    EXPECT_EQ(loaded.exit_status, 0) << loaded.console;
    const std::string bytes = folder.read("out.bin");
    if (peer != srec_cat) return bytes;
    EXPECT_EQ(bytes.substr(0, first_byte).find_first_not_of('\0'), std::string::npos) << "a byte below the start";
    return bytes.size() < first_byte ? std::string() : bytes.substr(first_byte);
  }

  // Megabytes of bytes: report the sizes and the first difference only.
  static void expect_same_bytes(const std::string& actual, const std::string& expected, const std::string& label) {
    EXPECT_EQ(actual.size(), expected.size()) << label;
    const auto difference = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    EXPECT_TRUE(difference.first == actual.end() && difference.second == expected.end())
        << label << ": first difference at " << (difference.first - actual.begin());
  }

  scratch_folder folder;
  run_options options = in_folder(folder.root);
};

TEST_F(image_to_hex_peer, srec_cat_loads_intel_hex_at_the_file_offsets) { expect_loaded_by(srec_cat, "0"); }
TEST_F(image_to_hex_peer, objcopy_loads_intel_hex_at_the_file_offsets) { expect_loaded_by(objcopy, "0"); }
TEST_F(image_to_hex_peer, srec_cat_loads_widened_s_records_at_the_file_offsets) { expect_loaded_by(srec_cat, "1"); }
TEST_F(image_to_hex_peer, objcopy_loads_widened_s_records_at_the_file_offsets) { expect_loaded_by(objcopy, "1"); }

}  // namespace
