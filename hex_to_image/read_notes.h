// What a lenient reader passed over or could not place exactly, counted so
// the driver can tell the user. Nothing here changes what is stored.
#pragma once

#include <cstdint>

// Records or lines of one kind, and the number of the first.
struct counted_lines {
  std::uint64_t count = 0;
  std::uint64_t first_line = 0;
};

inline void count_line(counted_lines& counted, std::uint64_t line_number) {
  if (counted.count++ == 0) counted.first_line = line_number;
}

// The lowest and the highest full address of the data bytes of a reading,
// kept or dropped; empty while lowest > highest.
struct address_range {
  std::uint64_t lowest = ~std::uint64_t{0};
  std::uint64_t highest = 0;
};

inline bool is_empty(const address_range& range) { return range.lowest > range.highest; }

// The start address a file names: the last Intel 03 or 05 record, or the
// S7, S8 or S9 record that ended a Motorola reading.
enum class start_record { none, intel_segment, intel_linear, motorola_s7, motorola_s8, motorola_s9 };

struct start_address {
  start_record record = start_record::none;
  std::uint32_t value = 0;  // 03: the segment in the high half, the offset in the low
};

struct read_notes {
  std::uint64_t extended_address_stores = 0;  // Intel: stores placed by their 16-bit address after a 02 or 04 record
  std::uint64_t passed_over_records = 0;      // Motorola: S2 and S3 records
  counted_lines wrong_checksums;
  counted_lines bad_fields;         // lines with fields cut short or of characters that are no hex digits
  counted_lines unknown_tag_lines;  // TI: lines whose scan stopped at a character that is no tag
  // The full addresses of the data bytes, where a window reading places
  // them (without a window too: Intel's 02 and 04 records and the S2 and S3
  // records count, though the 16-bit reading does not place them so).
  address_range data_addresses;
  start_address start;
  // Intel and Motorola: the data records after the end record that ended
  // the reading (never read), and the end record's line.
  std::uint64_t records_after_end = 0;
  std::uint64_t end_record_line = 0;
};
