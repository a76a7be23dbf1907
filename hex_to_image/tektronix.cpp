// Tektronix hex reader.
//
//   /01001014000102030405060708090A0B0C0D0E0F78
//   ^^   ^ ^ ^                               ^
//   ||   | | data, 2 digits a byte (position 9)  data checksum, never read
//   ||   | header checksum (position 7), never read
//   ||   count (position 5, 2 digits): data bytes
//   |address (position 1, 4 digits)
//   "/" in the first position; every other line is passed over
//
// Lenient: no record ends the read (a count of 0 is a record like any
// other), no checksum is read, and fields stand at fixed positions with no
// blanks passed over, so "//..." is a record at address 0.
#include "messages.h"
#include "readers.h"

namespace {

constexpr std::size_t address_position = 1;
constexpr std::size_t count_position = 5;
constexpr std::size_t data_position = 9;

// Stores a record's bytes; returns its record end.
std::int32_t load_record(const line_text& record, image_buffer& image) {
  const std::uint32_t count = parse_line_field(record, count_position, 2);
  const std::uint32_t address = parse_line_field(record, address_position, 4);
  store_data_pairs(image, address, record, data_position, count);
  return static_cast<std::int32_t>(address + count);
}

}  // namespace

std::uint32_t read_tektronix(line_source& input, image_buffer& image, output_stream& console) {
  print_text(console, hex_to_image_text::tektronix_banner);
  std::int32_t extent = 0;
  line_text line;
  while (read_line(input, line)) {
    if (char_at(line, 0) != '/') continue;
    const std::int32_t record_end = load_record(line, image);
    if (record_end > extent) extent = record_end;
  }
  return static_cast<std::uint32_t>(extent);
}
