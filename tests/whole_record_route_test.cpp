// The whole-record route of the Intel and S-record readers against their
// line route: on inputs of records as tools write them, broken here and
// there as files get broken, every route must give the same image, extent,
// warnings and line numbers, with and without windows.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reader_run.h"
#include "readers.h"

namespace {

const char hex_digits[] = "0123456789ABCDEF";

// A random number below bound.
unsigned pick(std::mt19937& random, std::size_t bound) { return static_cast<unsigned>(random() % bound); }

std::string hex_byte(unsigned value) { return {hex_digits[value >> 4 & 0xF], hex_digits[value & 0xF]}; }

// A record of the bytes (count, address, type, data as the format has
// them) with its right checksum, Intel or Motorola.
std::string make_record(char format, const std::vector<unsigned>& bytes, char s_type = '1') {
  unsigned sum = 0;
  std::string text = format == 'I' ? ":" : std::string("S") + s_type;
  for (const unsigned byte : bytes) {
    text += hex_byte(byte & 0xFF);
    sum += byte;
  }
  return text + hex_byte(format == 'I' ? (0x100 - (sum & 0xFF)) & 0xFF : 0xFF - (sum & 0xFF));
}

// A data record of count random bytes at address.
std::string make_data_record(std::mt19937& random, char format, std::uint32_t address, unsigned count,
                             char s_type = '1') {
  const unsigned address_bytes = format == 'I' ? 2 : static_cast<unsigned>(s_type - '0') + 1;
  std::vector<unsigned> bytes{format == 'I' ? count : count + address_bytes + 1};
  for (unsigned i = address_bytes; i-- > 0;) bytes.push_back(address >> (8 * i) & 0xFF);
  if (format == 'I') bytes.push_back(0);
  for (unsigned i = 0; i < count; ++i) bytes.push_back(pick(random, 256));
  return make_record(format, bytes, s_type);
}

// What files get: a character changed (to a lowercase digit, a character
// that is no digit, a line end), one dropped or one added.
void break_line(std::mt19937& random, std::string& line) {
  static const char others[] = "abcdefG :/\r\n\x80@`gS0";
  if (line.empty()) return;
  const std::size_t at = pick(random, line.size());
  switch (pick(random, 3)) {
    case 0: line[at] = others[pick(random, sizeof others - 1)]; break;
    case 1: line.erase(at, 1); break;
    default: line.insert(at, 1, others[pick(random, sizeof others - 1)]);
  }
}

// Lines of an input: mostly whole records of 16 or 32 bytes one after the
// other, with now and then a record of another count, an address record,
// a record cut short or broken, a line end that is not LF or CR LF. Half
// the inputs are long runs of records alike (one count, one type, one line
// end), as tools write them.
std::string make_input(std::mt19937& random, char format) {
  std::string text;
  std::uint32_t address = pick(random, 3) == 0 ? 0xFFE0 : pick(random, 0x300);
  const char s_types[] = {'1', '1', '2', '3'};
  const bool alike = pick(random, 2) == 0;
  const unsigned run_count = pick(random, 3) == 0 ? 32 : 16;
  const char run_type = s_types[pick(random, 4)];
  const unsigned run_end = pick(random, 2) == 0 ? 2 : 10;
  const int lines = alike ? 100 + static_cast<int>(pick(random, 300)) : 20 + static_cast<int>(pick(random, 60));
  for (int i = 0; i < lines; ++i) {
    const char s_type = alike && pick(random, 20) != 0 ? run_type : s_types[pick(random, 4)];
    const unsigned roll = alike && pick(random, 4) != 0 ? 0 : pick(random, 100);
    std::string line;
    if (roll < 70) {
      const unsigned count = alike ? run_count : pick(random, 4) == 0 ? 32 : 16;
      line = make_data_record(random, format, address, count, s_type);
    } else if (roll < 78) {
      line = make_data_record(random, format, address, pick(random, 40), s_type);
    } else if (roll < 84 && format == 'I') {
      const unsigned type = pick(random, 2) == 0 ? 2 : 4;
      const unsigned value = pick(random, 3) == 0 ? 0 : pick(random, 0x20);
      line = make_record(format, {2, 0, 0, type, value >> 8, value & 0xFF});
    } else if (roll < 84) {
      line = std::string("S5030000FC");
    } else {
      line = make_data_record(random, format, address, 16, s_type);
      break_line(random, line);
    }
    if (pick(random, 10) == 0) line = line.substr(0, pick(random, line.size() + 1));
    const unsigned step = alike ? run_count : 16;
    address = (address + step + (pick(random, alike ? 64 : 8) == 0 ? pick(random, 0x2000) : 0)) & 0x1FFFF;
    const unsigned end = alike && pick(random, 30) != 0 ? run_end : pick(random, 20);
    text += line + (end == 0 ? "\r" : end == 1 ? "" : end < 8 ? "\n" : "\r\n");
  }
  if (pick(random, 4) == 0) text += format == 'I' ? ":00000001FF\r\n" : "S9030000FC\r\n";
  return text;
}

std::unique_ptr<image_reading> read_by_route(char letter, const std::string& text, record_route route,
                                             const window_request& window) {
  auto reading = std::make_unique<image_reading>();
  reading->route = route;
  line_source input = make_memory_line_source(text.data(), text.size());
  EXPECT_TRUE(read_in_window(input, format_of(letter), window, fill_ones, *reading));
  return reading;
}

void expect_same_reading(const image_reading& route, const image_reading& lines, const std::string& text) {
  ASSERT_TRUE(image_contents(route.image) == image_contents(lines.image)) << text;
  ASSERT_EQ(route.extent, lines.extent) << text;
  ASSERT_EQ(route.extent_line, lines.extent_line) << text;
  ASSERT_EQ(route.image.kept, lines.image.kept) << text;
  ASSERT_EQ(route.image.dropped, lines.image.dropped) << text;
  ASSERT_EQ(count_overwritten(route.image), count_overwritten(lines.image)) << text;
  const read_notes& a = route.notes;
  const read_notes& b = lines.notes;
  ASSERT_EQ(a.wrong_checksums.count, b.wrong_checksums.count) << text;
  ASSERT_EQ(a.wrong_checksums.first_line, b.wrong_checksums.first_line) << text;
  ASSERT_EQ(a.bad_fields.count, b.bad_fields.count) << text;
  ASSERT_EQ(a.bad_fields.first_line, b.bad_fields.first_line) << text;
  ASSERT_EQ(a.extended_address_stores, b.extended_address_stores) << text;
  ASSERT_EQ(a.passed_over_records, b.passed_over_records) << text;
  ASSERT_EQ(a.data_addresses.lowest, b.data_addresses.lowest) << text;
  ASSERT_EQ(a.data_addresses.highest, b.data_addresses.highest) << text;
  ASSERT_EQ(a.start.record, b.start.record) << text;
  ASSERT_EQ(a.start.value, b.start.value) << text;
  ASSERT_EQ(a.records_after_end, b.records_after_end) << text;
  ASSERT_EQ(a.end_record_line, b.end_record_line) << text;
}

TEST(whole_record_route, reads_every_input_as_the_line_route_does) {
  std::vector<record_route> routes;
  for (const record_route route :
       {record_route::whole_records_plain, record_route::whole_records_ssse3, record_route::whole_records_avx2}) {
    if (is_record_route_supported(route)) routes.push_back(route);
  }
  const window_request windows[] = {{}, {0, 0x20000, true}, {0x100, 0xFF00, true}, {0x10000, 0x1000, true}};
  std::mt19937 random(29);
  std::uint64_t wrong_checksums = 0;
  for (int round = 0; round < 600; ++round) {
    for (const char letter : {'I', 'M'}) {
      const std::string text = make_input(random, letter);
      for (const window_request& window : windows) {
        const auto lines = read_by_route(letter, text, record_route::lines, window);
        wrong_checksums += lines->notes.wrong_checksums.count;
        for (const record_route route : routes) {
          expect_same_reading(*read_by_route(letter, text, route, window), *lines, text);
        }
      }
    }
  }
  EXPECT_GT(wrong_checksums, 0u);  // the broken lines reached the checks
}

// A run of records alike that crosses the end of its 02 segment: with a
// window that reaches past the segment, the record across its end wraps
// to the segment's start, as the line route places it.
TEST(whole_record_route, a_run_across_the_end_of_its_segment_wraps_as_the_line_route_does) {
  std::mt19937 random(2);
  std::string text = make_record('I', {2, 0, 0, 2, 0x10, 0x00}) + "\r\n";  // segment 0x1000: 0x10000 up
  for (std::uint32_t address = 0xFF88; address != 0x0088; address = (address + 16) & 0xFFFF) {
    text += make_data_record(random, 'I', address, 16) + "\r\n";
  }
  const window_request windows[] = {{}, {0, 0x30000, true}, {0x10000, 0x10000, true}};
  for (const window_request& window : windows) {
    const auto lines = read_by_route('I', text, record_route::lines, window);
    for (const record_route route :
         {record_route::whole_records_plain, record_route::whole_records_ssse3, record_route::whole_records_avx2}) {
      if (is_record_route_supported(route)) expect_same_reading(*read_by_route('I', text, route, window), *lines, text);
    }
  }
}

}  // namespace
