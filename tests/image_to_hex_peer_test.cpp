// What image-to-hex writes from large binaries loads, in two independent
// tools (srec_cat from Debian's srecord, GNU objcopy from binutils), with
// every byte at its offset in the binary and nothing repeated: Intel HEX
// past 1 MiB and from start segments that are and are not multiples of
// 0x1000, and S-records widened past their type's width.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

constexpr std::size_t mebibyte = 1 << 20;

struct conversion {
  const char* peer;
  std::size_t input_size;
  const char* format;      // image-to-hex's format number
  const char* start;       // its start text
  std::size_t first_byte;  // the file offset that start stands for
};

// 1 MiB + 1 puts one byte past the switch to linear addressing; segment
// 0x0123 reads from 0x1230, so no stretch begins at a 64 KB multiple;
// 0x12345 is linear from the first record; 16 MiB + 16 as S1 widens to S2
// and S3; from 0xFFF8 an S1 record reaches past 0xFFFF.
const conversion conversions[] = {
    {"srec_cat", mebibyte + 1, "0", "0", 0},
    {"objcopy", mebibyte + 1, "0", "0", 0},
    {"srec_cat", 2 * mebibyte, "0", "0123", 0x1230},
    {"objcopy", 2 * mebibyte, "0", "0123", 0x1230},
    {"srec_cat", 2 * mebibyte, "0", "12345", 0x123450},
    {"objcopy", 2 * mebibyte, "0", "12345", 0x123450},
    {"srec_cat", 16 * mebibyte, "0", "1000", 0x10000},
    {"objcopy", 16 * mebibyte, "0", "1000", 0x10000},
    {"srec_cat", 16 * mebibyte + 16, "1", "0", 0},
    {"objcopy", 16 * mebibyte + 16, "1", "0", 0},
    {"srec_cat", 2 * mebibyte, "1", "FFF8", 0xFFF8},
    {"objcopy", 2 * mebibyte, "1", "FFF8", 0xFFF8},
};

std::ostream& operator<<(std::ostream& out, const conversion& c) {
  return out << c.peer << ", " << c.input_size << " bytes, format " << c.format << " from " << c.start;
}

// Each byte mixes every bit of its offset, so a byte loaded at another
// offset than its own shows (and the pattern is quick to make).
std::string offset_pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    const auto mixed = static_cast<std::uint32_t>(i * 0x9E3779B1u);
    bytes[i] = static_cast<char>((mixed >> 24) ^ (i >> 16) ^ (i >> 24));
  }
  return bytes;
}

class image_to_hex_peer : public ::testing::TestWithParam<conversion> {
 protected:
  void SetUp() override {
    if (::access(peer_path().c_str(), X_OK) != 0) GTEST_SKIP() << peer_path() << " is not installed";
  }

  std::string peer_path() const { return std::string("/usr/bin/") + GetParam().peer; }

  // The bytes the peer loads from first_byte on. srec_cat's binary holds
  // every byte at its address; objcopy's begins at the lowest address.
  std::string load_with_peer(bool intel, std::size_t first_byte) {
    const bool srec = std::string(GetParam().peer) == "srec_cat";
    std::vector<std::string> arguments;
    if (srec) {
      arguments = {"out.hex", intel ? "-Intel" : "-Motorola", "-o", "out.bin", "-binary"};
    } else {
      arguments = {"-I", intel ? "ihex" : "srec", "-O", "binary", "out.hex", "out.bin"};
    }
    const auto loaded = run_program(peer_path(), arguments, options);
    EXPECT_EQ(loaded.exit_status, 0) << loaded.console;
    const std::string bytes = folder.read("out.bin");
    if (!srec) return bytes;
    EXPECT_EQ(bytes.substr(0, first_byte).find_first_not_of('\0'), std::string::npos) << "a byte below the start";
    return bytes.size() < first_byte ? std::string() : bytes.substr(first_byte);
  }

  scratch_folder folder;
  run_options options = in_folder(folder.root);
};

TEST_P(image_to_hex_peer, loads_every_byte_at_its_file_offset) {
  const conversion& c = GetParam();
  const std::string input = offset_pattern(c.input_size);
  folder.write("in.bin", input);
  const auto converted = run_program(IMAGE_TO_HEX_PATH, {"in.bin", "out.hex", c.format, c.start}, options);
  ASSERT_EQ(converted.exit_status, 0) << converted.console;
  const std::string loaded = load_with_peer(c.format[0] == '0', c.first_byte);
  const std::string expected = input.substr(c.first_byte);
  EXPECT_EQ(loaded.size(), expected.size());
  if (loaded != expected) {  // megabytes: show the first difference only
    const auto difference = std::mismatch(loaded.begin(), loaded.end(), expected.begin(), expected.end());
    ADD_FAILURE() << "first difference at " << (difference.first - loaded.begin());
  }
}

INSTANTIATE_TEST_SUITE_P(large_binaries, image_to_hex_peer, ::testing::ValuesIn(conversions),
                         [](const ::testing::TestParamInfo<conversion>& row) {
                           const conversion& c = row.param;
                           return std::string(c.peer) + "_" + (c.format[0] == '0' ? "intel" : "s1") + "_" +
                                  std::to_string(c.input_size) + "_bytes_from_" + c.start;
                         });

}  // namespace
