#include "crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::uint32_t crc_of(const std::string& text, std::uint32_t crc = 0) {
  return update_crc32(crc, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Values from Python's zlib.crc32.
TEST(crc32, bytes_give_the_zlib_values) {
  EXPECT_EQ(crc_of(""), 0u);
  EXPECT_EQ(crc_of("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc_of("abc"), 0x352441C2u);
  EXPECT_EQ(crc_of("456789", crc_of("123")), 0xCBF43926u);
}

TEST(crc32, a_fill_run_equals_the_same_bytes_one_by_one) {
  const std::uint32_t seeds[] = {0, 0x352441C2};
  const std::uint8_t fills[] = {0xFF, 0x00, 0x5A};
  const std::uint64_t counts[] = {0, 1, 2, 3, 7, 8, 31, 32, 33, 255, 256, 1000, 4097};
  for (const std::uint32_t seed : seeds) {
    for (const std::uint8_t fill : fills) {
      for (const std::uint64_t count : counts) {
        const std::vector<std::uint8_t> run(count, fill);
        EXPECT_EQ(extend_crc32_with_fill(seed, count, fill), update_crc32(seed, run.data(), run.size()))
            << "seed " << seed << ", fill " << int{fill} << ", count " << count;
      }
    }
  }
}

// Values from Python's zlib.crc32 over "abc" and then count bytes of FF
// (or of 00), up to a gap of 4 GiB.
TEST(crc32, long_fill_runs_give_the_zlib_values) {
  const std::uint32_t abc = 0x352441C2;
  const struct {
    std::uint64_t count;
    std::uint8_t fill;
    std::uint32_t from_zero;
    std::uint32_t from_abc;
  } cases[] = {
      {1, 0xFF, 0xFF000000, 0x8A5F87DD},
      {1000, 0xFF, 0xE0533230, 0xB70B15F4},
      {(1u << 20) + 3, 0xFF, 0x74D5742C, 0xBE77F24C},
      {0xC0000001, 0xFF, 0xFFFC0000, 0xA941CB3A},
      {0xFFFFFFFF, 0xFF, 0, 0x352441C2},  // the map's period: the CRC comes back
      {0x100000000, 0xFF, 0xFF000000, 0x8A5F87DD},
      {1000001, 0x00, 0xC5A72805, 0x504BB386},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extend_crc32_with_fill(0, c.count, c.fill), c.from_zero) << c.count;
    EXPECT_EQ(extend_crc32_with_fill(abc, c.count, c.fill), c.from_abc) << c.count;
  }
}

}  // namespace
