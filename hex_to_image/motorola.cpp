// Motorola S1 reader.
//
//   S1130100000102030405060708090A0B0C0D0E0F73
//   ^^^ ^   ^                               ^
//   ||| |   data, 2 digits a byte (offset 8) checksum
//   ||| address (offset 4, 4 digits)
//   || count (offset 2): address bytes + data bytes + checksum, so the
//   ||   data count is count - 3
//   | type (offset 1): "1" data, "9" end of the read, else passed over
//   "S", uppercase only, after any leading spaces (not tabs)
//
// Lenient: every line that is no S1 or S9 record is passed over (S2, S3,
// S7 and S8 included), and a count below 3 stores nothing but still takes
// part in the extent with its signed record end. What it cannot place
// exactly it counts: S2 and S3 records, S1 records with a wrong checksum
// (0xFF minus the low byte of the sum of count, address and data bytes)
// and S1 records cut short, with a count below 3 or with characters that
// are no hex digits.
#include "readers.h"

namespace {

constexpr std::size_t type_offset = 1;
constexpr std::size_t count_offset = 2;
constexpr std::size_t address_offset = 4;
constexpr std::size_t data_offset = 8;
constexpr int count_overhead = 3;  // two address bytes and the checksum
constexpr std::uint32_t checksum_complement = 0xFF;

line_text skip_leading_spaces(const line_text& line) {
  std::size_t position = 0;
  while (position < line.length && line.text[position] == ' ') ++position;
  return {line.text + position, line.length - position, line.number};
}

// Counts an S1 record that is cut short, has a count below 3 or characters
// that are no hex digits, or has a wrong checksum. header_digits: the
// count and the address are there and all hex digits.
void check_s1_record(const line_text& record, std::uint32_t count, std::uint32_t address, bool header_digits,
                     const pair_run& data, read_notes& notes) {
  const std::uint32_t checksum = parse_checked_pair(record, count_offset + 2 * static_cast<std::size_t>(count));
  if (count < count_overhead || !header_digits || !data.all_digits || checksum == not_two_digits) {
    count_line(notes.bad_fields, record.number);
    return;
  }
  const std::uint32_t sum = count + (address >> 8) + (address & 0xFF) + data.byte_sum;
  if (checksum != checksum_complement - (sum & 0xFF)) {
    count_line(notes.wrong_checksums, record.number);
  }
}

// Stores an S1 record's bytes; returns its signed record end.
std::int32_t load_s1_record(const line_text& record, image_buffer& image, read_notes& notes) {
  // Fields of digits only are taken as they are checked, the others (and
  // those cut short) by the lenient rule.
  bool header_digits = false;
  std::uint32_t checked_count = 0, address_high = 0, address_low = 0;
  if (record.length >= data_offset) {
    checked_count = parse_checked_pair_inside(record.text + count_offset);
    address_high = parse_checked_pair_inside(record.text + address_offset);
    address_low = parse_checked_pair_inside(record.text + address_offset + 2);
    header_digits = ((checked_count | address_high | address_low) & not_two_digits) == 0;
  }
  const std::uint32_t count = header_digits ? checked_count : parse_line_field(record, count_offset, 2);
  const auto data_count = static_cast<std::int16_t>(static_cast<int>(count) - count_overhead);
  const std::uint32_t address = header_digits ? address_high << 8 | address_low
                                              : parse_line_field(record, address_offset, 4);
  pair_run data;
  if (data_count > 0) data = store_pair_run(image, address, record, data_offset, static_cast<std::uint32_t>(data_count));
  check_s1_record(record, count, address, header_digits, data, notes);
  return static_cast<std::int32_t>(address + static_cast<std::uint32_t>(static_cast<std::int32_t>(data_count)));
}

}  // namespace

std::uint32_t read_motorola_s1(line_source& input, image_buffer& image, read_notes& notes, output_stream& console) {
  print_text(console, hex_to_image_text::motorola_banner);
  std::int32_t extent = 0;
  line_text line;
  while (read_line(input, line)) {
    const line_text record = skip_leading_spaces(line);
    if (char_at(record, 0) != 'S') continue;
    const char type = char_at(record, type_offset);
    if (type == '9') break;
    if (type == '2' || type == '3') ++notes.passed_over_records;
    if (type != '1') continue;
    const std::int32_t record_end = load_s1_record(record, image, notes);
    if (record_end > extent) extent = record_end;
  }
  return static_cast<std::uint32_t>(extent);
}
