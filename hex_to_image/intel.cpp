// Intel HEX reader.
//
//   xyz:10010000214601360121470136007EFE09D2190140
//      ^ ^ ^   ^ ^                               ^
//      | | |   | data, 2 digits a byte (offset 9) checksum
//      | | |   type (offset 7): "00" data, "01" end of file, else passed over
//      | | address (offset 3, 4 digits)
//      | count (offset 1, 2 digits)
//      the first ":" of the line; offsets count from it, text before it is
//      passed over
//
// Lenient: a line without a colon and every other record type (extended
// address records included) are passed over; each field is parsed on its
// own characters only, and a field with a foreign character gives the value
// of the digits before it. What it cannot place exactly it counts: data
// after a 02 or 04 record with a value other than 0, data records with a
// wrong checksum (the bytes of count, address, type, data and checksum add
// up to 0 modulo 256) and data records cut short or holding no hex digits.
#include <cstring>

#include "readers.h"

namespace {

constexpr std::size_t count_offset = 1;
constexpr std::size_t address_offset = 3;
constexpr std::size_t type_offset = 7;
constexpr std::size_t data_offset = 9;
constexpr std::uint32_t segment_scale = 16;
constexpr std::uint32_t linear_scale = 65536;

bool has_type(const line_text& record, char high, char low) {
  return char_at(record, type_offset) == high && char_at(record, type_offset + 1) == low;
}

// Counts a data record that is cut short, holds characters that are no hex
// digits, or has a wrong checksum. header_digits: the count and the
// address are all hex digits (the type is "00").
void check_data_record(const line_text& record, std::uint32_t count, std::uint32_t address, bool header_digits,
                       const pair_run& data, read_notes& notes) {
  const std::uint32_t checksum = parse_checked_pair(record, data_offset + 2 * static_cast<std::size_t>(count));
  if (!header_digits || !data.all_digits || checksum == not_two_digits) {
    count_line(notes.bad_fields, record.number);
    return;
  }
  const std::uint32_t sum = count + (address >> 8) + (address & 0xFF) + data.byte_sum + checksum;
  if ((sum & 0xFF) != 0) count_line(notes.wrong_checksums, record.number);
}

// Stores a data record's bytes; returns its record end. extended_base is
// the value of the latest extended address record, never applied.
std::uint32_t load_data_record(const line_text& record, std::uint32_t extended_base, image_buffer& image,
                               read_notes& notes) {
  // The type "00" stands at offsets 7 and 8, so the count and the address
  // are inside the text; fields of digits only are taken as they are
  // checked, the others by the lenient rule.
  const std::uint32_t checked_count = parse_checked_pair_inside(record.text + count_offset);
  const std::uint32_t address_high = parse_checked_pair_inside(record.text + address_offset);
  const std::uint32_t address_low = parse_checked_pair_inside(record.text + address_offset + 2);
  const bool header_digits = ((checked_count | address_high | address_low) & not_two_digits) == 0;
  const std::uint32_t count = header_digits ? checked_count : parse_line_field(record, count_offset, 2);
  const std::uint32_t address = header_digits ? address_high << 8 | address_low
                                              : parse_line_field(record, address_offset, 4);
  const pair_run data = store_pair_run(image, address, record, data_offset, count);
  if (extended_base != 0) notes.extended_address_stores += count;
  check_data_record(record, count, address, header_digits, data, notes);
  return address + count;
}

}  // namespace

std::uint32_t read_intel(line_source& input, image_buffer& image, read_notes& notes, output_stream& console) {
  print_text(console, hex_to_image_text::intel_banner);
  std::uint32_t extent = 0;
  std::uint32_t extended_base = 0;
  line_text line;
  while (read_line(input, line)) {
    const void* colon = char_at(line, 0) == ':' ? line.text : std::memchr(line.text, ':', line.length);
    if (colon == nullptr) continue;
    const char* start = static_cast<const char*>(colon);
    const line_text record{start, line.length - static_cast<std::size_t>(start - line.text), line.number};
    if (has_type(record, '0', '0')) {
      const std::uint32_t record_end = load_data_record(record, extended_base, image, notes);
      if (record_end > extent) extent = record_end;
    } else if (has_type(record, '0', '1')) {
      break;
    } else if (has_type(record, '0', '2')) {
      extended_base = parse_line_field(record, data_offset, 4) * segment_scale;
    } else if (has_type(record, '0', '4')) {
      extended_base = parse_line_field(record, data_offset, 4) * linear_scale;
    }
  }
  return extent;
}
