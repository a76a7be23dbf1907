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

struct read_notes {
  std::uint64_t extended_address_stores = 0;  // Intel: stores placed by their 16-bit address after a 02 or 04 record
  std::uint64_t passed_over_records = 0;      // Motorola: S2 and S3 records
  counted_lines wrong_checksums;
  counted_lines bad_fields;         // lines with fields cut short or of characters that are no hex digits
  counted_lines unknown_tag_lines;  // TI: lines whose scan stopped at a character that is no tag
};
