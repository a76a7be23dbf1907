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

constexpr std::size_t address_position = 1;
constexpr std::size_t count_position = 5;
constexpr std::size_t header_checksum_position = 7;
constexpr std::size_t data_position = 9;

// The header of a record: address, count and header checksum, and whether
// all of their eight characters are there and hex digits.
struct record_header {
  std::uint32_t address = 0;
  std::uint32_t count = 0;
  bool all_digits = false;
  bool checksum_right = false;  // when all_digits
};

// Fields of digits only are taken as they are checked, the others (and
// those cut short) by the lenient rule.
record_header read_header(const line_text& record) {
  using namespace record_field_tables;
  record_header header;
  if (record.length >= data_position) {
    const std::uint32_t address_high = pair_entry(record.text + address_position);
    const std::uint32_t address_low = pair_entry(record.text + address_position + 2);
    const std::uint32_t count = pair_entry(record.text + count_position);
    const std::uint32_t checksum = pair_entry(record.text + header_checksum_position);
    header.all_digits = (address_high & address_low & count & checksum) >> digits_mark_shift != 0;
    if (header.all_digits) {
      header.address = (address_high & pair_byte_bits) << 8 | (address_low & pair_byte_bits);
      header.count = count & pair_byte_bits;
      // Each byte is 16 × its first digit + its second, so its two digits
      // add up to the byte less 15 × the first.
      const std::uint32_t sums = address_high + address_low + count;
      const std::uint32_t digit_sum = (sums & byte_sum_mask) - 15 * (sums >> high_digit_shift & high_digit_sum_mask);
      header.checksum_right = (digit_sum & 0xFF) == (checksum & pair_byte_bits);
      return header;
    }
  }
  header.count = parse_line_field(record, count_position, 2);
  header.address = parse_line_field(record, address_position, 4);
  return header;
}

// Counts a record cut short, with characters that are no hex digits, or
// with a wrong checksum.
void check_record(const line_text& record, const record_header& header, const pair_run& data, read_notes& notes) {
  const bool has_data = header.count > 0;
  const std::uint32_t data_checksum =
      has_data ? parse_checked_pair(record, data_position + 2 * static_cast<std::size_t>(header.count)) : 0;
  if (!header.all_digits || (has_data && (!data.all_digits || data_checksum == not_two_digits))) {
    count_line(notes.bad_fields, record.number);
    return;
  }
  const bool data_right = !has_data || (data.digit_sum & 0xFF) == data_checksum;
  if (!header.checksum_right || !data_right) count_line(notes.wrong_checksums, record.number);
}

// Stores a record's bytes; returns its record end.
std::int32_t load_record(const line_text& record, image_buffer& image, read_notes& notes) {
  const record_header header = read_header(record);
  const pair_run data = store_pair_run(image, header.address, record, data_position, header.count);
  check_record(record, header, data, notes);
  return static_cast<std::int32_t>(header.address + header.count);
}

}  // namespace

std::uint32_t read_tektronix(line_source& input, image_buffer& image, read_notes& notes, output_stream& console) {
  print_text(console, hex_to_image_text::tektronix_banner);
  std::int32_t extent = 0;
  line_text line;
  while (read_line(input, line)) {
    if (char_at(line, 0) != '/') continue;
    const std::int32_t record_end = load_record(line, image, notes);
    if (record_end > extent) extent = record_end;
  }
  return static_cast<std::uint32_t>(extent);
}
