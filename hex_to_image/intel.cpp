// Intel HEX reader.
//
//   xyz:10010000214601360121470136007EFE09D2190140
//      ^ ^ ^   ^ ^                               ^
//      | | |   | data, 2 digits a byte (offset 9) checksum
//      | | |   type (offset 7): "00" data, "01" end of file, "02" and "04"
//      | | |   the upper address, "03" and "05" the start address (noted),
//      | | |   else passed over
//      | | address (offset 3, 4 digits)
//      | count (offset 1, 2 digits)
//      the first ":" of the line; offsets count from it, text before it is
//      passed over
//
// The upper address U is set by the latest 02 record (its value × 16) or 04
// record (its value × 65,536), 0 before either. With a window, byte i of a
// data record at address O lies at U + ((O + i) mod 65,536) after an 02
// record (it wraps inside its segment) and at U + O + i otherwise. Without
// one, it is placed at O + i, as this reader always did, and counted when U
// is not 0.
//
// Lenient: a line without a colon and every other record type are passed
// over; each field is parsed on its own characters only, and a field with a
// foreign character gives the value of the digits before it. What it cannot
// place exactly it counts: data records with a wrong checksum (the bytes of
// count, address, type, data and checksum add up to 0 modulo 256) and data
// records cut short or holding no hex digits.
#include <cstring>

#include "readers.h"

namespace {

constexpr header_layout layout{1, 3, 2};  // count at offset 1, address at 3
constexpr std::size_t type_offset = 7;
constexpr std::size_t data_offset = 9;
constexpr std::size_t start_digits = 8;  // 03: segment and offset; 05: the linear address
constexpr std::uint32_t segment_scale = 16;
constexpr std::uint32_t linear_scale = 65536;
constexpr std::uint32_t segment_size = 65536;

// The latest 02 or 04 record.
struct upper_address {
  full_address value = 0;
  bool wraps = false;  // an 02 record: data wraps inside its segment
};

bool has_type(const line_text& record, char high, char low) {
  return char_at(record, type_offset) == high && char_at(record, type_offset + 1) == low;
}

// Counts a data record that is cut short, holds characters that are no hex
// digits, or has a wrong checksum.
void check_data_record(const line_text& record, const record_header& header, const pair_run& data,
                       read_notes& notes) {
  const std::uint32_t checksum = parse_checked_pair(record, data_offset + 2 * static_cast<std::size_t>(header.count));
  if (!header.all_digits || !data.all_digits || checksum == not_two_digits) {
    count_line(notes.bad_fields, record.number);
    return;
  }
  if (((header.byte_sum + data.byte_sum + checksum) & 0xFF) != 0) count_line(notes.wrong_checksums, record.number);
}

// A record that wraps inside its 02 segment: its full addresses are those
// up to the segment's end and those from its start, and for the extent it
// ends at the segment's end. With a window its bytes are stored there;
// without one, at their 16-bit addresses. Kept out of line, so that the
// common record's path stays short.
[[gnu::noinline]] pair_run load_wrapped_data(const line_text& record, const record_header& header,
                                             const upper_address& upper, bool full_addresses, image_buffer& image,
                                             record_tracker& tracker) {
  const std::uint32_t before_wrap = segment_size - header.address;
  const std::uint32_t wrapped = header.count - before_wrap;
  const full_address start = upper.value + header.address;
  note_data(tracker, start, upper.value + segment_size);
  note_data(tracker, upper.value, upper.value + wrapped);
  if (!full_addresses) {
    raise_extent(tracker, header.address, std::int64_t{header.address} + header.count, record.number);
    return store_pair_run(image, header.address, record, data_offset, header.count);
  }
  raise_extent(tracker, static_cast<std::int64_t>(start), static_cast<std::int64_t>(upper.value + segment_size),
               record.number);
  const pair_run first = store_pair_run(image, start, record, data_offset, before_wrap);
  const pair_run second = store_pair_run(image, upper.value, record, data_offset + 2 * before_wrap, wrapped);
  return {first.all_digits && second.all_digits, first.byte_sum + second.byte_sum, first.digit_sum + second.digit_sum};
}

// Stores a data record's bytes (with a window at their full addresses,
// without one at their 16-bit addresses), notes their full addresses,
// raises the extent and checks the record.
void load_data_record(const line_text& record, const upper_address& upper, bool full_addresses,
                      image_reading& reading, record_tracker& tracker) {
  // The type "00" stands at offsets 7 and 8, so the count and the address
  // are inside the text.
  const record_header header = read_record_header(record, layout);
  if (!full_addresses && upper.value != 0) reading.notes.extended_address_stores += header.count;
  pair_run data;
  if (upper.wraps && header.count > segment_size - header.address) {
    data = load_wrapped_data(record, header, upper, full_addresses, reading.image, tracker);
  } else {
    const full_address full_start = upper.value + header.address;
    if (header.count > 0) note_data(tracker, full_start, full_start + header.count);
    const full_address placed = full_addresses ? full_start : header.address;
    data = store_pair_run(reading.image, placed, record, data_offset, header.count);
    raise_extent(tracker, static_cast<std::int64_t>(placed), static_cast<std::int64_t>(placed + header.count),
                 record.number);
  }
  check_data_record(record, header, data, reading.notes);
}

}  // namespace

void read_intel(line_source& input, image_reading& reading) {
  record_tracker tracker = begin_records(reading);
  const bool full_addresses = reading.full_addresses;
  upper_address upper;
  line_text line;
  while (read_line(input, line)) {
    const void* colon = char_at(line, 0) == ':' ? line.text : std::memchr(line.text, ':', line.length);
    if (colon == nullptr) continue;
    const char* start = static_cast<const char*>(colon);
    const line_text record{start, line.length - static_cast<std::size_t>(start - line.text), line.number};
    if (has_type(record, '0', '0')) {
      load_data_record(record, upper, full_addresses, reading, tracker);
    } else if (has_type(record, '0', '1')) {
      break;
    } else if (has_type(record, '0', '2')) {
      upper = {full_address{parse_line_field(record, data_offset, 4)} * segment_scale, true};
    } else if (has_type(record, '0', '4')) {
      upper = {full_address{parse_line_field(record, data_offset, 4)} * linear_scale, false};
    } else if (has_type(record, '0', '3') || has_type(record, '0', '5')) {
      const start_record kind = has_type(record, '0', '3') ? start_record::intel_segment : start_record::intel_linear;
      reading.notes.start = {kind, parse_line_field(record, data_offset, start_digits)};
    }
  }
  end_records(reading, tracker);
}
