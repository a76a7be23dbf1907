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
// records cut short or holding no hex digits, and the data records after
// the end record, which are not read.
#include <cstring>
#include <type_traits>

#include "readers.h"
#include "record_layout.h"
#include "whole_record_runs.h"

namespace {

using intel_layout::data_offset;
using intel_layout::type_offset;
constexpr header_layout layout{intel_layout::count_offset, intel_layout::address_offset, intel_layout::address_bytes};
constexpr std::size_t start_digits = 8;  // 03: segment and offset; 05: the linear address
constexpr std::uint32_t segment_scale = 16;
constexpr std::uint32_t linear_scale = 65536;
constexpr std::uint32_t segment_size = 65536;
constexpr whole_record_shape whole_shape{intel_layout::start_code,    0,    intel_layout::count_offset,
                                         intel_layout::address_bytes, true, 0};

// The latest 02 or 04 record.
struct upper_address {
  full_address value = 0;
  bool wraps = false;  // an 02 record: data wraps inside its segment
};

bool has_type(const line_text& record, char high, char low) {
  return char_at(record, type_offset) == high && char_at(record, type_offset + 1) == low;
}

// Counts a data record that is cut short, holds characters that are no hex
// digits, or has a wrong checksum. Inlined: a call costs a record more
// than the check.
[[gnu::always_inline]] inline void check_data_record(const line_text& record, const record_header& header,
                                                     const pair_run& data, read_notes& notes) {
  const std::uint32_t checksum = parse_checked_pair(record, data_offset + 2 * static_cast<std::size_t>(header.count));
  if (!header.all_digits || !data.all_digits || checksum == not_two_digits) {
    count_line(notes.bad_fields, record.number);
    return;
  }
  if (((header.byte_sum + data.byte_sum + checksum) & 0xFF) != 0) count_line(notes.wrong_checksums, record.number);
}

// What the reading loop keeps from record to record.
struct intel_state {
  upper_address upper;  // the latest 02 or 04 record
  // Without a window: no 02 or 04 record so far set an upper address other
  // than 0 or the wrap in a segment, so the full address of every byte
  // stored is the offset it was stored at, or lies beyond the image. The
  // written offsets then hold the full addresses of the kept bytes, noted
  // once when this ends (or at the end of the reading), and only records
  // that reach beyond the image are noted as they come: noting every record
  // would cost the common one more than all the rest of the hint.
  bool offsets_are_addresses = true;
};

// Whether a record wraps inside its 02 segment.
bool wraps_in_segment(const record_header& header, const upper_address& upper) {
  return upper.wraps && header.count > segment_size - header.address;
}

// Notes the full addresses of a record's data: for a record that wraps in
// its segment, those up to the segment's end and those from its start.
inline void note_record_data(record_tracker& tracker, const record_header& header, const upper_address& upper,
                             bool wraps) {
  const full_address start = upper.value + header.address;
  if (wraps) {
    note_data(tracker, start, upper.value + segment_size);
    note_data(tracker, upper.value, upper.value + (header.count - (segment_size - header.address)));
  } else if (header.count > 0) {
    note_data(tracker, start, start + header.count);
  }
}

// Notes the offsets written so far as the full addresses of their bytes.
void note_written_offsets(record_tracker& tracker, const image_buffer& image) {
  const written_run span = find_written_span(image);
  if (span.start != span.end) note_data(tracker, span.start, span.end);
}

// An 02 or 04 record: the new upper address. Without a window, one other
// than 0, or the wrap, ends the offsets that are full addresses.
template <image_window window>
void set_upper_address(intel_state& state, const upper_address& upper, record_tracker& tracker,
                       const image_buffer& image) {
  state.upper = upper;
  if (window == image_window::none && state.offsets_are_addresses && (upper.value != 0 || upper.wraps)) {
    note_written_offsets(tracker, image);
    state.offsets_are_addresses = false;
  }
}

// With a window: the bytes of a record that wraps in its segment, up to
// the segment's end and from its start. Kept out of line, so that the
// common record's path stays short.
[[gnu::noinline]] pair_run store_wrapped_data(const line_text& record, std::uint32_t count, std::uint32_t address,
                                              full_address upper, image_buffer& image) {
  const std::uint32_t before_wrap = segment_size - address;
  const pair_run first = store_pair_run(image, upper + address, record, data_offset, before_wrap);
  const pair_run second = store_pair_run(image, upper, record, data_offset + 2 * before_wrap, count - before_wrap);
  return {first.all_digits && second.all_digits, first.byte_sum + second.byte_sum, first.digit_sum + second.digit_sum};
}

// Stores a data record's bytes (with a window at their full addresses,
// without one at their 16-bit addresses), notes their full addresses,
// raises the extent (with a window, a record that wraps in its segment
// reaches the segment's end and, with its bytes after the wrap, the
// segment's start plus their count) and checks the record. Its count.
template <image_window window>
[[gnu::always_inline]] inline std::uint32_t load_data_record(const line_text& record, intel_state& state,
                                                             image_reading& reading, record_tracker& tracker) {
  constexpr bool full_addresses = window == image_window::any;
  const upper_address& upper = state.upper;
  // The type "00" stands at offsets 7 and 8, so the count and the address
  // are inside the text.
  const record_header header = read_record_header(record, layout);
  const bool wraps = wraps_in_segment(header, upper);
  if (!full_addresses && upper.value != 0) reading.notes.extended_address_stores += header.count;
  if (full_addresses || !state.offsets_are_addresses) {
    note_record_data(tracker, header, upper, wraps);
  } else if (header.address + header.count > image_size) {
    note_data(tracker, header.address, header.address + header.count);  // the bytes beyond the image
  }
  pair_run data;
  const full_address full_start = upper.value + header.address;
  if (full_addresses && wraps) {
    data = store_wrapped_data(record, header.count, header.address, upper.value, reading.image);
    raise_extent<window>(tracker, static_cast<std::int64_t>(full_start),
                         static_cast<std::int64_t>(upper.value + segment_size), record.number);
    // The bytes after the wrap, from the segment's start.
    const std::uint32_t after_wrap = header.count - (segment_size - header.address);
    raise_extent<window>(tracker, static_cast<std::int64_t>(upper.value),
                         static_cast<std::int64_t>(upper.value + after_wrap), record.number);
  } else {
    const full_address placed = full_addresses ? full_start : header.address;
    data = store_pair_run<window>(reading.image, placed, record, data_offset, header.count);
    raise_extent<window>(tracker, static_cast<std::int64_t>(placed), static_cast<std::int64_t>(placed + header.count),
                         record.number);
  }
  check_data_record(record, header, data, reading.notes);
  return header.count;
}

// A whole record, as load_data_record takes it, from its bytes. False,
// with nothing done, for one that wraps in its segment with a window: the
// line route takes that.
template <image_window window>
[[gnu::always_inline]] inline bool load_whole_record(const whole_record& whole, std::uint64_t number,
                                                     const intel_state& state, image_reading& reading,
                                                     record_tracker& tracker) {
  constexpr bool full_addresses = window == image_window::any;
  const upper_address& upper = state.upper;
  record_header header;
  header.count = whole.count;
  header.address = whole.address;
  const bool wraps = wraps_in_segment(header, upper);
  if (full_addresses && wraps) return false;
  if (!full_addresses && upper.value != 0) reading.notes.extended_address_stores += whole.count;
  if (full_addresses || !state.offsets_are_addresses) {
    note_record_data(tracker, header, upper, wraps);
  } else if (header.address + header.count > image_size) {
    note_data(tracker, header.address, header.address + header.count);  // the bytes beyond the image
  }
  const full_address placed = full_addresses ? upper.value + whole.address : whole.address;
  store_whole_data<window>(reading.image, placed, whole);
  raise_extent<window>(tracker, static_cast<std::int64_t>(placed), static_cast<std::int64_t>(placed + whole.count),
                       number);
  if ((whole.byte_sum & 0xFF) != 0) count_line(reading.notes.wrong_checksums, number);
  return true;
}

// What load_whole_record does to every record of a run, as a run's rule.
template <image_window window>
whole_run_rule make_run_rule(const intel_state& state) {
  constexpr bool full_addresses = window == image_window::any;
  whole_run_rule rule;
  rule.store_base = full_addresses ? state.upper.value : 0;
  rule.note_base = state.upper.value;
  if (state.upper.wraps) rule.address_end = segment_size;
  rule.notes_addresses = full_addresses || !state.offsets_are_addresses;
  rule.counts_extended_stores = !full_addresses && state.upper.value != 0;
  return rule;
}

// Whole records one after the other, up to the first line that the line
// route must take: runs of records alike by the run loop where there is
// one, the others one at a time.
template <image_window window, class kernel>
[[gnu::always_inline]] inline void take_whole_records(line_source& input, const intel_state& state,
                                                      image_reading& reading, record_tracker& tracker) {
  whole_record whole;
  for (;;) {
#if defined(WHOLE_RECORDS_SSSE3)
    if constexpr (std::is_same_v<kernel, whole_records_ssse3>) {
      take_whole_record_run_by_route<whole_shape, window>(input, make_run_rule<window>(state), reading, tracker);
    }
#endif
    if (!kernel::template read<whole_shape>(input.data + input.start, input.end - input.start, whole) ||
        !load_whole_record<window>(whole, input.next_line_number, state, reading, tracker)) {
      return;
    }
    take_line(input, whole.length);
  }
}

// The record of a line: from its first colon; false when it has none.
inline bool find_record(const line_text& line, line_text& record) {
  const void* colon = char_at(line, 0) == intel_layout::start_code
                          ? line.text
                          : std::memchr(line.text, intel_layout::start_code, line.length);
  if (colon == nullptr) return false;
  const char* start = static_cast<const char*>(colon);
  record = {start, line.length - static_cast<std::size_t>(start - line.text), line.number};
  return true;
}

// After the end record that ended the reading: the data records that are
// not read (a second file joined to the first), counted for the warning.
// Files end at their end record, so this costs them nothing.
[[gnu::noinline]] void count_records_after_end(line_source& input, read_notes& notes) {
  line_text line;
  line_text record;
  while (read_line(input, line)) {
    if (find_record(line, record) && has_type(record, '0', '0')) ++notes.records_after_end;
  }
}

// A 03 or 05 record: the start address, for --info. Kept out of the
// reading loop, which it would slow for the data records' sake.
[[gnu::noinline]] void note_start_record(const line_text& record, read_notes& notes) {
  const start_record kind = has_type(record, '0', '3') ? start_record::intel_segment : start_record::intel_linear;
  notes.start = {kind, parse_line_field(record, data_offset, start_digits)};
}

// The reading loop, once for each kind of image and each kernel of the
// whole-record route (lines_only: none). Always inlined into the functions
// below, one of them built for SSSE3, each kept out of line.
template <image_window window, class kernel>
[[gnu::always_inline]] inline void read_intel_records(line_source& input, image_reading& reading) {
  record_tracker tracker = begin_records(reading);
  intel_state state;
  line_text line;
  line_text record;
  while (read_line(input, line)) {
    if (!find_record(line, record)) continue;
    if (has_type(record, '0', '0')) {
      const std::uint32_t count = load_data_record<window>(record, state, reading, tracker);
      // The records after one of a whole record's count are likely whole.
      if constexpr (!std::is_same_v<kernel, lines_only>) {
        if (is_whole_record_count(count)) take_whole_records<window, kernel>(input, state, reading, tracker);
      }
    } else if (has_type(record, '0', '1')) {
      reading.notes.end_record_line = record.number;
      break;
    } else if (has_type(record, '0', '2')) {
      const upper_address upper{full_address{parse_line_field(record, data_offset, 4)} * segment_scale, true};
      set_upper_address<window>(state, upper, tracker, reading.image);
    } else if (has_type(record, '0', '4')) {
      const upper_address upper{full_address{parse_line_field(record, data_offset, 4)} * linear_scale, false};
      set_upper_address<window>(state, upper, tracker, reading.image);
    } else if (has_type(record, '0', '3') || has_type(record, '0', '5')) {
      note_start_record(record, reading.notes);
    }
  }
  if (window == image_window::none && state.offsets_are_addresses) note_written_offsets(tracker, reading.image);
  end_records(reading, tracker);
}

template <image_window window>
[[gnu::noinline]] void read_intel_lines(line_source& input, image_reading& reading) {
  read_intel_records<window, lines_only>(input, reading);
}

template <image_window window>
[[gnu::noinline]] void read_intel_whole_records_plain(line_source& input, image_reading& reading) {
  read_intel_records<window, whole_records_plain>(input, reading);
}

#if defined(WHOLE_RECORDS_SSSE3)
template <image_window window>
[[gnu::target("ssse3"), gnu::flatten]] void read_intel_whole_records_ssse3(line_source& input, image_reading& reading) {
  read_intel_records<window, whole_records_ssse3>(input, reading);
}
#endif

template <image_window window>
void read_intel_by_route(line_source& input, image_reading& reading, record_route route) {
  switch (route) {
    case record_route::lines: return read_intel_lines<window>(input, reading);
#if defined(WHOLE_RECORDS_SSSE3)
    case record_route::whole_records_ssse3:
    case record_route::whole_records_avx2: return read_intel_whole_records_ssse3<window>(input, reading);
#endif
    default: return read_intel_whole_records_plain<window>(input, reading);
  }
}

}  // namespace

// ":" (after blanks or tabs), then the count, the address and the type all
// hex digits; type 01 is the end record.
line_fit recognise_intel_line(const line_text& line) {
  std::size_t colon = 0;
  while (colon < line.length && (line.text[colon] == ' ' || line.text[colon] == '\t')) ++colon;
  if (char_at(line, colon) != intel_layout::start_code) return line_fit::none;
  const line_text record{line.text + colon, line.length - colon, line.number};
  if (!are_hex_digits(record, intel_layout::count_offset, data_offset - intel_layout::count_offset)) {
    return line_fit::none;
  }
  return has_type(record, '0', '1') ? line_fit::end : line_fit::record;
}

void read_intel(line_source& input, image_reading& reading) {
  read_ahead(input);
  const record_route route = begins_with_whole_records<whole_shape>(input) ? reading.route : record_route::lines;
  if (reading.full_addresses) {
    read_intel_by_route<image_window::any>(input, reading, route);
  } else {
    read_intel_by_route<image_window::none>(input, reading, route);
  }
  // Out of the reading loop, which it would slow.
  if (reading.notes.end_record_line != 0) count_records_after_end(input, reading.notes);
}
