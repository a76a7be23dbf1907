// Motorola S1 reader.
//
//   S1130100000102030405060708090A0B0C0D0E0F73
//   ^^^ ^   ^                               ^
//   ||| |   data, 2 digits a byte (offset 8) checksum, never read
//   ||| address (offset 4, 4 digits)
//   || count (offset 2): address bytes + data bytes + checksum, so the
//   ||   data count is count - 3
//   | type (offset 1): "1" data, "9" end of the read, else passed over
//   "S", uppercase only, after any leading spaces (not tabs)
//
// Lenient: every line that is no S1 or S9 record is passed over (S2, S3,
// S7 and S8 included), no checksum is read, and a count below 3 stores
// nothing but still takes part in the extent with its signed record end.
#include "messages.h"
#include "readers.h"

namespace {

constexpr std::size_t type_offset = 1;
constexpr std::size_t count_offset = 2;
constexpr std::size_t address_offset = 4;
constexpr std::size_t data_offset = 8;
constexpr int count_overhead = 3;  // two address bytes and the checksum

line_text skip_leading_spaces(const line_text& line) {
  std::size_t position = 0;
  while (position < line.length && line.text[position] == ' ') ++position;
  return {line.text + position, line.length - position};
}

// Stores an S1 record's bytes; returns its signed record end.
std::int32_t load_s1_record(const line_text& record, image_buffer& image) {
  const auto data_count =
      static_cast<std::int16_t>(static_cast<int>(parse_line_field(record, count_offset, 2)) - count_overhead);
  const std::uint32_t address = parse_line_field(record, address_offset, 4);
  if (data_count > 0) store_data_pairs(image, address, record, data_offset, static_cast<std::uint32_t>(data_count));
  return static_cast<std::int32_t>(address + static_cast<std::uint32_t>(static_cast<std::int32_t>(data_count)));
}

}  // namespace

std::uint32_t read_motorola_s1(line_source& input, image_buffer& image, output_stream& console) {
  print_text(console, hex_to_image_text::motorola_banner);
  std::int32_t extent = 0;
  line_text line;
  while (read_line(input, line)) {
    const line_text record = skip_leading_spaces(line);
    if (char_at(record, 0) != 'S') continue;
    const char type = char_at(record, type_offset);
    if (type == '9') break;
    if (type != '1') continue;
    const std::int32_t record_end = load_s1_record(record, image);
    if (record_end > extent) extent = record_end;
  }
  return static_cast<std::uint32_t>(extent);
}
