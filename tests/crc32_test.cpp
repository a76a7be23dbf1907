#include "crc32.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "scratch_folder.h"
#if !defined(_WIN32)
#include <unistd.h>

#include "program_runner.h"
#endif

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

#if !defined(_WIN32)
// zlib's CRC-32 (through Python) of each piece of a random buffer: every
// start from 0 to 15 (every alignment of an eight-byte step), every length
// up to 40 (every rest after the steps), and long pieces, each also
// extended from the CRC of the bytes before it.
TEST(crc32, random_buffers_at_every_alignment_give_the_zlib_values) {
  const std::string python = "/usr/bin/python3";
  if (::access(python.c_str(), X_OK) != 0) GTEST_SKIP() << python << " is missing (tools/install-dependencies.sh test)";
  scratch_folder folder;
  const std::string buffer = random_bytes(70000, 29);
  folder.write("buffer.bin", buffer);
  struct piece {
    std::size_t start;
    std::size_t length;
  };
  std::vector<piece> pieces;
  for (std::size_t start = 0; start < 16; ++start) {
    for (std::size_t length = 0; length <= 40; ++length) pieces.push_back({start, length});
    pieces.push_back({start, 65536 + start * 7});
  }
  std::ostringstream script;
  script << "import zlib\ndata = open('buffer.bin', 'rb').read()\n"
         << "for start, length in [";
  for (const piece& p : pieces) script << "(" << p.start << "," << p.length << "),";
  script << "]:\n    print(zlib.crc32(data[start:start + length], zlib.crc32(data[:start])))\n";
  const program_run judge = run_program(python, {"-c", script.str()}, in_folder(folder.root));
  ASSERT_EQ(judge.exit_status, 0) << judge.errors;
  std::istringstream values(judge.console);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
  for (const piece& p : pieces) {
    std::uint32_t expected = 0;
    ASSERT_TRUE(values >> expected);
    EXPECT_EQ(update_crc32(update_crc32(0, bytes, p.start), bytes + p.start, p.length), expected)
        << "start " << p.start << ", length " << p.length;
  }
}
#endif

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
