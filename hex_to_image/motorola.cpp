// Motorola S-record reader.
//
//   S1130100000102030405060708090A0B0C0D0E0F73
//   ^^^ ^   ^                               ^
//   ||| |   data, 2 digits a byte (offset 8) checksum
//   ||| address (offset 4, 4 digits; S2: 6, S3: 8, the data after them)
//   || count (offset 2): address bytes + data bytes + checksum, so the
//   ||   data count is count - 3 (S2: - 4, S3: - 5)
//   | type (offset 1): "1" data, "9" end of the read, else passed over
//   |   (the address of an S7, S8 or S9 record that ends the read is noted
//   |   as the start address)
//   "S", uppercase only, after any leading spaces (not tabs)
//
// Without a window only S1 records are read and only S9 ends the read; S2
// and S3 records are passed over and counted. With a window S1, S2 and S3
// records are read alike, each with its address width, and S7, S8 and S9
// each end the read.
//
// Lenient: every other line is passed over, and a count below the address
// bytes and the checksum stores nothing but still takes part in the extent
// (without a window with its signed record end). What it cannot place
// exactly it counts: data records with a wrong checksum (0xFF minus the low
// byte of the sum of count, address and data bytes) and data records cut
// short, with a count too small or with characters that are no hex digits,
// and the data records after the end record, which are not read.
#include <type_traits>

#include "readers.h"
#include "record_layout.h"
#include "whole_record_runs.h"

namespace {

using s_record_layout::address_offset;
using s_record_layout::count_offset;
using s_record_layout::type_offset;
constexpr std::uint32_t checksum_complement = 0xFF;
constexpr header_layout s1_layout{count_offset, address_offset, 2};
constexpr header_layout s2_layout{count_offset, address_offset, 3};
constexpr header_layout s3_layout{count_offset, address_offset, 4};
// The address bytes and the checksum besides the data, in the count.
constexpr whole_record_shape s1_whole{s_record_layout::start_code, '1', count_offset, 2, false, 3};
constexpr whole_record_shape s2_whole{s_record_layout::start_code, '2', count_offset, 3, false, 4};
constexpr whole_record_shape s3_whole{s_record_layout::start_code, '3', count_offset, 4, false, 5};

line_text skip_leading_spaces(const line_text& line) {
  std::size_t position = 0;
  while (position < line.length && line.text[position] == ' ') ++position;
  return {line.text + position, line.length - position, line.number};
}

// The address bytes and the checksum.
int count_overhead(const header_layout& layout) { return static_cast<int>(layout.address_bytes) + 1; }

// The data count: the count less the address bytes and the checksum, as a
// signed 16-bit number.
std::int16_t find_data_count(const record_header& header, const header_layout& layout) {
  return static_cast<std::int16_t>(static_cast<int>(header.count) - count_overhead(layout));
}

// Counts a record that is cut short, has a count too small or characters
// that are no hex digits, or has a wrong checksum. Inlined: a call costs a
// record more than the check.
[[gnu::always_inline]] inline void check_record(const line_text& record, const record_header& header,
                                                const header_layout& layout, const pair_run& data, read_notes& notes) {
  const std::uint32_t checksum = parse_checked_pair(record, count_offset + 2 * static_cast<std::size_t>(header.count));
  if (static_cast<int>(header.count) < count_overhead(layout) || !header.all_digits || !data.all_digits ||
      checksum == not_two_digits) {
    count_line(notes.bad_fields, record.number);
    return;
  }
  if (checksum != checksum_complement - ((header.byte_sum + data.byte_sum) & 0xFF)) {
    count_line(notes.wrong_checksums, record.number);
  }
}

// Stores a data record's bytes at their addresses and raises the extent.
// tracked: the data addresses are noted (no window reading reaches a
// record after an S7 or S8 record). Inlined where its layout is a
// constant, so that the S1 record's header takes no loop. Its data count.
template <image_window window>
[[gnu::always_inline]] inline std::int16_t load_record(const line_text& record, const header_layout& layout,
                                                       image_reading& reading, record_tracker& tracker, bool tracked) {
  const record_header header = read_record_header(record, layout);
  const std::int16_t data_count = find_data_count(header, layout);
  pair_run data;
  if (data_count > 0) {
    const auto count = static_cast<std::uint32_t>(data_count);
    data = store_pair_run<window>(reading.image, header.address, record,
                                  s_record_layout::data_offset(layout.address_bytes), count);
    if (tracked) note_data(tracker, header.address, full_address{header.address} + count);
  }
  check_record(record, header, layout, data, reading.notes);
  // Without a window a record ends at its signed end; with one, a record
  // without data ends where it starts.
  const std::int16_t reach = window == image_window::any && data_count < 0 ? std::int16_t{0} : data_count;
  raise_extent<window>(tracker, header.address, std::int64_t{header.address} + reach, record.number);
  return data_count;
}

// A whole record, as load_record takes it, from its bytes.
template <image_window window>
[[gnu::always_inline]] inline void load_whole_record(const whole_record& whole, std::uint64_t number,
                                                     image_reading& reading, record_tracker& tracker, bool tracked) {
  store_whole_data<window>(reading.image, whole.address, whole);
  if (tracked) note_data(tracker, whole.address, full_address{whole.address} + whole.count);
  if ((whole.byte_sum & 0xFF) != checksum_complement) count_line(reading.notes.wrong_checksums, number);
  raise_extent<window>(tracker, whole.address, std::int64_t{whole.address} + whole.count, number);
}

// The whole S1 record at hand (without a window), or the whole S1, S2 or
// S3 record (with one).
template <image_window window, class kernel>
[[gnu::always_inline]] inline bool read_whole_s_record(const line_source& input, whole_record& whole) {
  const char* text = input.data + input.start;
  const std::size_t available = input.end - input.start;
  if (window == image_window::none || available < 2 || text[1] == '1') {
    return kernel::template read<s1_whole>(text, available, whole);
  }
  if (text[1] == '2') return kernel::template read<s2_whole>(text, available, whole);
  return kernel::template read<s3_whole>(text, available, whole);
}

#if defined(WHOLE_RECORDS_SSSE3)
// The run of whole records alike at hand, as load_whole_record takes each:
// of S1 records (without a window), or of S1, S2 or S3 records (with one).
template <image_window window>
[[gnu::target("ssse3")]] inline void take_whole_run(line_source& input, image_reading& reading, record_tracker& tracker,
                                                    bool tracked) {
  whole_run_rule rule;
  rule.notes_addresses = tracked;
  rule.checksum_sum = checksum_complement;
  const char type = input.end - input.start >= 2 ? input.data[input.start + 1] : '\0';
  if (window == image_window::none || type == '1') {
    take_whole_record_run_by_route<s1_whole, window>(input, rule, reading, tracker);
  } else if (type == '2') {
    take_whole_record_run_by_route<s2_whole, window>(input, rule, reading, tracker);
  } else if (type == '3') {
    take_whole_record_run_by_route<s3_whole, window>(input, rule, reading, tracker);
  }
}
#endif

// Whole records one after the other, up to the first line that the line
// route must take: runs of records alike by the run loop where there is
// one, the others one at a time.
template <image_window window, class kernel>
[[gnu::always_inline]] inline void take_whole_records(line_source& input, image_reading& reading,
                                                      record_tracker& tracker, bool tracked) {
  whole_record whole;
  for (;;) {
#if defined(WHOLE_RECORDS_SSSE3)
    if constexpr (std::is_same_v<kernel, whole_records_ssse3>) take_whole_run<window>(input, reading, tracker, tracked);
#endif
    if (!read_whole_s_record<window, kernel>(input, whole)) return;
    load_whole_record<window>(whole, take_line(input, whole.length), reading, tracker, tracked);
  }
}

// With a window: an S2 or S3 record, read as an S1 record is.
[[gnu::noinline]] std::int16_t load_wide_record(const line_text& record, const header_layout& layout,
                                                image_reading& reading, record_tracker& tracker) {
  return load_record<image_window::any>(record, layout, reading, tracker, true);
}

// Without a window: an S2 or S3 record is passed over, its data addresses
// noted for the hint.
void pass_over_record(const line_text& record, const header_layout& layout, record_tracker& tracker) {
  const record_header header = read_record_header(record, layout);
  const std::int16_t data_count = find_data_count(header, layout);
  if (data_count > 0) {
    note_data(tracker, header.address, full_address{header.address} + static_cast<std::uint64_t>(data_count));
  }
}

bool ends_window_reading(char type) { return type == '7' || type == '8'; }

// The address of an S7 (8 digits), S8 (6) or S9 (4) record.
void note_start_address(const line_text& record, char type, read_notes& notes) {
  const std::size_t digits = static_cast<std::size_t>('9' - type) * 2 + 4;
  const start_record kind = type == '7'   ? start_record::motorola_s7
                            : type == '8' ? start_record::motorola_s8
                                          : start_record::motorola_s9;
  notes.start = {kind, parse_line_field(record, address_offset, digits)};
}

// After the end record that ended the reading: the data records that are
// not read (a second file joined to the first), counted for the warning.
// Files end at their end record, so this costs them nothing.
[[gnu::noinline]] void count_records_after_end(line_source& input, bool wide_records_count, read_notes& notes) {
  line_text line;
  while (read_line(input, line)) {
    const line_text record = skip_leading_spaces(line);
    if (char_at(record, 0) != s_record_layout::start_code) continue;
    const char type = char_at(record, type_offset);
    if (type == '1' || (wide_records_count && (type == '2' || type == '3'))) ++notes.records_after_end;
  }
}

// Without a window: S1 records are read, S2 and S3 records passed over and
// only S9 ends the read. The reading loops, once for each kernel of the
// whole-record route (lines_only: none), are always inlined into the
// functions below, one of them built for SSSE3.
template <class kernel>
[[gnu::always_inline]] inline void read_records_without_window(line_source& input, image_reading& reading) {
  record_tracker tracker = begin_records(reading);
  // An S7 or S8 record ends what a window reading would read: the hint
  // notes nothing after it.
  bool window_reading_ended = false;
  line_text line;
  while (read_line(input, line)) {
    const line_text record = skip_leading_spaces(line);
    if (char_at(record, 0) != s_record_layout::start_code) continue;
    const char type = char_at(record, type_offset);
    if (type == '1') {
      const std::int16_t count =
          load_record<image_window::none>(record, s1_layout, reading, tracker, !window_reading_ended);
      // The records after one of a whole record's count are likely whole.
      if constexpr (!std::is_same_v<kernel, lines_only>) {
        if (is_whole_record_count(count)) {
          take_whole_records<image_window::none, kernel>(input, reading, tracker, !window_reading_ended);
        }
      }
    } else if (type == '9') {
      note_start_address(record, type, reading.notes);
      reading.notes.end_record_line = record.number;
      break;
    } else if (type == '2' || type == '3') {
      ++reading.notes.passed_over_records;
      if (!window_reading_ended) pass_over_record(record, type == '2' ? s2_layout : s3_layout, tracker);
    } else if (ends_window_reading(type)) {
      window_reading_ended = true;
    }
  }
  end_records(reading, tracker);
}

// With a window: S1, S2 and S3 records are read, S7, S8 and S9 end the read.
template <class kernel>
[[gnu::always_inline]] inline void read_window_records(line_source& input, image_reading& reading) {
  record_tracker tracker = begin_records(reading);
  line_text line;
  while (read_line(input, line)) {
    const line_text record = skip_leading_spaces(line);
    if (char_at(record, 0) != s_record_layout::start_code) continue;
    const char type = char_at(record, type_offset);
    std::int16_t count = 0;
    if (type == '1') {
      count = load_record<image_window::any>(record, s1_layout, reading, tracker, true);
    } else if (type == '2' || type == '3') {
      count = load_wide_record(record, type == '2' ? s2_layout : s3_layout, reading, tracker);
    } else if (type == '9' || ends_window_reading(type)) {
      note_start_address(record, type, reading.notes);
      reading.notes.end_record_line = record.number;
      break;
    }
    // The records after one of a whole record's count are likely whole.
    if constexpr (!std::is_same_v<kernel, lines_only>) {
      if (is_whole_record_count(count)) take_whole_records<image_window::any, kernel>(input, reading, tracker, true);
    }
  }
  end_records(reading, tracker);
}

// Each route's loops in a function of its own, out of read_motorola_s1.
template <class kernel>
[[gnu::always_inline]] inline void read_records(line_source& input, image_reading& reading) {
  if (reading.full_addresses) {
    read_window_records<kernel>(input, reading);
  } else {
    read_records_without_window<kernel>(input, reading);
  }
}

[[gnu::noinline]] void read_lines(line_source& input, image_reading& reading) {
  read_records<lines_only>(input, reading);
}

[[gnu::noinline]] void read_whole_records_plain(line_source& input, image_reading& reading) {
  read_records<whole_records_plain>(input, reading);
}

#if defined(WHOLE_RECORDS_SSSE3)
[[gnu::target("ssse3"), gnu::flatten, gnu::noinline]] void read_whole_records_ssse3(line_source& input,
                                                                                    image_reading& reading) {
  read_records<whole_records_ssse3>(input, reading);
}
#endif

}  // namespace

// "S" (after spaces), the type digit, then the count and a 16-bit address
// all hex digits: S1-S3 are data, S7-S9 the end, the others headers and
// counts.
line_fit recognise_motorola_line(const line_text& line) {
  const line_text record = skip_leading_spaces(line);
  const char type = char_at(record, type_offset);
  if (char_at(record, 0) != s_record_layout::start_code || type < '0' || type > '9') return line_fit::none;
  if (!are_hex_digits(record, count_offset, s_record_layout::data_offset(s1_layout.address_bytes) - count_offset)) {
    return line_fit::none;
  }
  if (type >= '1' && type <= '3') return line_fit::record;
  return type >= '7' ? line_fit::end : line_fit::shaped;
}

void read_motorola_s1(line_source& input, image_reading& reading) {
  read_ahead(input);
  const bool whole = begins_with_whole_records<s1_whole, s2_whole, s3_whole>(input);
  switch (whole ? reading.route : record_route::lines) {
    case record_route::lines: read_lines(input, reading); break;
#if defined(WHOLE_RECORDS_SSSE3)
    case record_route::whole_records_ssse3:
    case record_route::whole_records_avx2: read_whole_records_ssse3(input, reading); break;
#endif
    default: read_whole_records_plain(input, reading);
  }
  // Out of the reading loop, which it would slow; S2 and S3 records count
  // where a window reading would have read them.
  if (reading.notes.end_record_line != 0) count_records_after_end(input, reading.full_addresses, reading.notes);
}
