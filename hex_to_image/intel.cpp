// Intel HEX reader.
//
//   xyz:10010000214601360121470136007EFE09D2190140
//      ^ ^ ^   ^ ^                               ^
//      | | |   | data, 2 digits a byte (offset 9) checksum, never read
//      | | |   type (offset 7): "00" data, "01" end of file, else passed over
//      | | address (offset 3, 4 digits)
//      | count (offset 1, 2 digits)
//      the first ":" of the line; offsets count from it, text before it is
//      passed over
//
// Lenient: a line without a colon and every other record type (extended
// address records included) are passed over; each field is parsed on its
// own characters only, and a field with a foreign character gives the value
// of the digits before it.
#include <cstring>

#include "messages.h"
#include "readers.h"

namespace {

constexpr std::size_t count_offset = 1;
constexpr std::size_t address_offset = 3;
constexpr std::size_t type_offset = 7;
constexpr std::size_t data_offset = 9;

bool has_type(const line_text& record, char high, char low) {
  return char_at(record, type_offset) == high && char_at(record, type_offset + 1) == low;
}

// Stores a data record's bytes; returns its record end.
std::uint32_t load_data_record(const line_text& record, image_buffer& image) {
  const std::uint32_t count = parse_line_field(record, count_offset, 2);
  const std::uint32_t address = parse_line_field(record, address_offset, 4);
  store_data_pairs(image, address, record, data_offset, count);
  return address + count;
}

}  // namespace

std::uint32_t read_intel(line_source& input, image_buffer& image, output_stream& console) {
  print_text(console, hex_to_image_text::intel_banner);
  std::uint32_t extent = 0;
  line_text line;
  while (read_line(input, line)) {
    const void* colon = char_at(line, 0) == ':' ? line.text : std::memchr(line.text, ':', line.length);
    if (colon == nullptr) continue;
    const char* start = static_cast<const char*>(colon);
    const line_text record{start, line.length - static_cast<std::size_t>(start - line.text)};
    if (has_type(record, '0', '1')) break;
    if (!has_type(record, '0', '0')) continue;
    const std::uint32_t record_end = load_data_record(record, image);
    if (record_end > extent) extent = record_end;
  }
  return extent;
}
