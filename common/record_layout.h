// Where the fields of an Intel HEX record and of an S-record stand, counted
// from the record's first character: one layout for the readers of
// hex-to-image and the writers of image-to-hex.
//
//   :10010000214601360121470136007EFE09D2190140   S1130100000102030405060708090A0B0C0D0E0F73
//   ^^ ^   ^ ^                                    ^^^ ^   ^
//   || |   | data (9), then the checksum          ||| |   data (8; S2: 10, S3: 12), then the checksum
//   || |   type (7)                               ||| address (4): 4, 6 or 8 digits
//   || address (3): 4 digits                      ||  count (2): address bytes + data bytes + checksum
//   |count (1): data bytes                        |type (1)
//   start code                                    start code
#pragma once

#include <cstddef>

namespace intel_layout {
constexpr char start_code = ':';
constexpr std::size_t count_offset = 1;
constexpr std::size_t address_offset = 3;
constexpr std::size_t address_bytes = 2;
constexpr std::size_t type_offset = 7;
constexpr std::size_t data_offset = 9;
}  // namespace intel_layout

namespace s_record_layout {
constexpr char start_code = 'S';
constexpr std::size_t type_offset = 1;
constexpr std::size_t count_offset = 2;
constexpr std::size_t address_offset = 4;

// Where the data of a record with address_bytes address bytes (S1: 2, S2:
// 3, S3: 4) starts.
constexpr std::size_t data_offset(std::size_t address_bytes) { return address_offset + 2 * address_bytes; }
}  // namespace s_record_layout
