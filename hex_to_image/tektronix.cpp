// Tektronix hex reader.
//
//   /01001014000102030405060708090A0B0C0D0E0F78
//   ^^   ^ ^ ^                               ^
//   ||   | | data, 2 digits a byte (position 9)  data checksum
//   ||   | header checksum (position 7)
//   ||   count (position 5, 2 digits): data bytes
//   |address (position 1, 4 digits)
//   "/" in the first position; every other line is passed over
//
// Lenient: no record ends the read (a count of 0 is a record like any
// other), and fields stand at fixed positions with no blanks passed over,
// so "//..." is a record at address 0. What it cannot place exactly it
// counts: records with a wrong checksum (the header checksum is the sum of
// the six address and count digits' values, the data checksum that of the
// data digits, both modulo 256) and records cut short or holding characters
// that are no hex digits.
#include "readers.h"

namespace {

constexpr header_layout layout{5, 1, 2};  // count at position 5, address at 1
constexpr std::size_t header_checksum_position = 7;
constexpr std::size_t data_position = 9;

// Counts a record cut short, with characters that are no hex digits, or
// with a wrong checksum.
void check_record(const line_text& record, const record_header& header, const pair_run& data, read_notes& notes) {
  const std::uint32_t header_checksum = parse_checked_pair(record, header_checksum_position);
  const bool has_data = header.count > 0;
  const std::uint32_t data_checksum =
      has_data ? parse_checked_pair(record, data_position + 2 * static_cast<std::size_t>(header.count)) : 0;
  if (!header.all_digits || header_checksum == not_two_digits ||
      (has_data && (!data.all_digits || data_checksum == not_two_digits))) {
    count_line(notes.bad_fields, record.number);
    return;
  }
  const bool header_right = (header_digit_sum(header) & 0xFF) == header_checksum;
  const bool data_right = !has_data || (data.digit_sum & 0xFF) == data_checksum;
  if (!header_right || !data_right) count_line(notes.wrong_checksums, record.number);
}

// Stores a record's bytes and raises the extent.
void load_record(const line_text& record, image_reading& reading, record_tracker& tracker) {
  const record_header header = read_record_header(record, layout);
  const pair_run data = store_pair_run(reading.image, header.address, record, data_position, header.count);
  const full_address end = full_address{header.address} + header.count;
  if (header.count > 0) note_data(tracker, header.address, end);
  check_record(record, header, data, reading.notes);
  raise_extent(tracker, header.address, static_cast<std::int64_t>(end), record.number);
}

}  // namespace

// "/" first, then the address, the count and the header checksum all hex
// digits; a count of 00 is the termination record.
line_fit recognise_tektronix_line(const line_text& line) {
  if (char_at(line, 0) != '/' || !are_hex_digits(line, layout.address_offset, data_position - layout.address_offset)) {
    return line_fit::none;
  }
  const bool end = char_at(line, layout.count_offset) == '0' && char_at(line, layout.count_offset + 1) == '0';
  return end ? line_fit::end : line_fit::record;
}

void read_tektronix(line_source& input, image_reading& reading) {
  record_tracker tracker = begin_records(reading);
  line_text line;
  while (read_line(input, line)) {
    if (char_at(line, 0) == '/') load_record(line, reading, tracker);
  }
  end_records(reading, tracker);
}
