// The parsing jobs that the readers share, each in one place: a hex field
// at a fixed place in a line, a data pair, a record's header, a line
// checksum and a run of data pairs stored into the image. Each is cut off
// at the end of the line's text, so no reader can read past its line, and
// each also tells whether its characters were all there and all hex
// digits, for the warnings.
//
// These are the rules a reader uses. Each fast path is declared here beside
// the plain rule it must equal (the *_plain functions; the tests and the
// fuzz targets hold them to the same result) and defined, with the tables
// and kernels behind it, in record_fields_fast.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hex_field.h"
#include "image.h"
#include "line_source.h"

// What parse_checked_pair gives for a pair that is cut short or whose two
// characters are not both hex digits.
constexpr std::uint32_t not_two_digits = 0x100;

// Runs of at most this many pairs take the fast path of store_pair_run
// (every record's count is two hex digits, so every record's run does).
constexpr std::uint32_t max_fast_run = 256;

// The plain rule of a field: its characters (at most 8) at offset, cut off
// at the end of the text, copied out, terminated and parsed. A field that
// starts beyond the text is empty and gives 0.
std::uint32_t parse_line_field_plain(const line_text& line, std::size_t offset, std::size_t width);

// parse_line_field_plain, with a four-digit field of four digits (an
// address or a word, the common case) parsed in one step.
inline std::uint32_t parse_line_field(const line_text& line, std::size_t offset, std::size_t width);

// The byte of the two-character data pair at offset: parse_line_field of
// width 2, with a pair inside the text taken by one table look-up.
inline std::uint8_t parse_line_pair(const line_text& line, std::size_t offset);

// Whether the count characters from offset are all inside the text and all
// hex digits.
inline bool are_hex_digits(const line_text& line, std::size_t offset, std::size_t count) {
  if (offset > line.length || count > line.length - offset) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (hex_digit_value(line.text[offset + i]) == no_hex_digit) return false;
  }
  return true;
}

// The sum of the values of count hex digits from offset (all present).
inline std::uint32_t sum_digit_values(const line_text& line, std::size_t offset, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += hex_digit_value(line.text[offset + i]);
  return sum;
}

// The byte of the pair at offset (by parse_line_pair), or not_two_digits
// when the pair is cut short or either character is no hex digit: a
// checksum field.
inline std::uint32_t parse_checked_pair(const line_text& line, std::size_t offset);

// Where a record's count and address stand: a count pair and an address of
// address_bytes pairs, most significant first (Intel, Motorola S1 to S3,
// Tektronix).
struct header_layout {
  std::size_t count_offset;
  std::size_t address_offset;
  std::size_t address_bytes;  // 2 to 4
};

// A record's count and address, and whether all their characters are there
// and hex digits; then also the sum of their bytes and of their digits, for
// the checksums.
struct record_header {
  std::uint32_t count = 0;
  std::uint32_t address = 0;
  bool all_digits = false;
  std::uint32_t byte_sum = 0;  // when all_digits
  std::uint32_t sums = 0;      // when all_digits: the pair entries added up, for header_digit_sum
};

// The sum of the digits of a header of all digits.
inline std::uint32_t header_digit_sum(const record_header& header);

// The one checked route of the record headers (always inlined where the
// layout is a constant, so that the header takes no loop).
[[gnu::always_inline]] inline record_header read_record_header(const line_text& record, const header_layout& layout);

// The sum of the character codes (as unsigned bytes) of the count
// characters at text: a line checksum. The plain rule, one by one.
inline std::uint32_t sum_character_codes_plain(const char* text, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += static_cast<unsigned char>(text[i]);
  return sum;
}

// sum_character_codes_plain, in one fast step per sixteen characters.
inline std::uint32_t sum_character_codes(const char* text, std::size_t count);

// What a run of data pairs held besides its bytes.
struct pair_run {
  bool all_digits = true;       // every character of every pair there and a hex digit
  std::uint32_t byte_sum = 0;   // the sum of the bytes, when all_digits
  std::uint32_t digit_sum = 0;  // the sum of the digit values, when all_digits
};

// The plain rule of a run: count pairs from offset, each parsed with
// parse_line_field_plain and stored with store_image_byte at address and up.
pair_run store_pair_run_plain(image_buffer& image, full_address address, const line_text& line, std::size_t offset,
                              std::uint32_t count);

// store_pair_run_plain, sixteen pairs at a time for a record as tools
// write it. image_window::none serves only the image without a window.
// Always inlined: it is the heart of the readers' loops, and a call would
// cost a record more than the rest of its store.
template <image_window window = image_window::any>
[[gnu::always_inline]] inline pair_run store_pair_run(image_buffer& image, full_address address, const line_text& line,
                                                      std::size_t offset, std::uint32_t count);

// The records that the readers take whole, in one step, as tools write
// them: a data record of 16 or 32 bytes that starts its line, whose every
// field is hex digits and whose checksum ends at the line end (LF or
// CR LF). Every other line takes the line route, field by field.
struct whole_record_shape {
  char start;                 // the start code
  char type;                  // the type character after it (S-records), or 0
  std::size_t count_offset;   // the count pair
  std::size_t address_bytes;  // the address pairs, right after the count
  bool type_pair;             // a type pair "00" after the address (Intel)
  std::uint32_t overhead;     // what the count holds besides the data bytes
};

constexpr std::uint32_t short_whole_record = 16;  // data bytes
constexpr std::uint32_t long_whole_record = 32;

// Whether a record of data_count data bytes has a whole record's count: the
// records after it are then likely whole too.
constexpr bool is_whole_record_count(std::int64_t data_count) {
  return data_count == short_whole_record || data_count == long_whole_record;
}

constexpr std::size_t find_whole_data_offset(const whole_record_shape& shape) {
  return shape.count_offset + 2 + 2 * shape.address_bytes + (shape.type_pair ? 2 : 0);
}

// The pairs before the data: the count, the address and Intel's type.
constexpr std::size_t find_header_pairs(const whole_record_shape& shape) {
  return (find_whole_data_offset(shape) - shape.count_offset) / 2;
}

// The characters a whole record of count data bytes needs at hand, its
// line end (one or two characters) aside.
constexpr std::size_t find_whole_record_reach(const whole_record_shape& shape, std::uint32_t count) {
  return find_whole_data_offset(shape) + 2 * count + 2;
}

// A record taken whole.
struct whole_record {
  std::uint32_t address = 0;
  std::uint32_t count = 0;     // data bytes: 16 or 32
  std::size_t length = 0;      // its characters, the line end included
  std::uint32_t byte_sum = 0;  // of every pair: count, address, type, data and checksum
  alignas(16) std::uint8_t data[long_whole_record] = {};
};

// The plain rule: whether the available characters at text begin with a
// whole record of the shape, and if so what it holds.
template <whole_record_shape shape>
inline bool read_whole_record_plain(const char* text, std::size_t available, whole_record& record);

#if defined(__SSE2__) && defined(__x86_64__)
#define WHOLE_RECORDS_SSSE3 1
// read_whole_record_plain with SSSE3: the pairs from the count to the
// checksum checked and joined into bytes sixteen characters a step. Only
// where the processor has SSSE3 (choose_record_route), inside functions
// built for it.
template <whole_record_shape shape>
[[gnu::target("ssse3")]] inline bool read_whole_record_ssse3(const char* text, std::size_t available,
                                                             whole_record& record);
#endif

// The kernels of the whole-record route, for the readers' loops to take as
// a type. Code built for SSSE3 cannot be inlined into code built without
// it, so the SSSE3 kernel is not forced inline: the reading loop built for
// SSSE3 (flattened) takes it in, and nothing else calls it.
struct lines_only {};  // no kernel: the line route alone

struct whole_records_plain {
  template <whole_record_shape shape>
  [[gnu::always_inline]] static bool read(const char* text, std::size_t available, whole_record& record) {
    return read_whole_record_plain<shape>(text, available, record);
  }
};

#if defined(WHOLE_RECORDS_SSSE3)
struct whole_records_ssse3 {
  template <whole_record_shape shape>
  [[gnu::target("ssse3")]] static bool read(const char* text, std::size_t available, whole_record& record) {
    return read_whole_record_ssse3<shape>(text, available, record);
  }
};
#endif

// Whether one of the first lines at hand (at most whole_record_sample_lines)
// is a whole record of one of the shapes: then the whole-record route pays,
// while an input of other records keeps to the line route, whose loop is
// the shorter without it. Either route reads alike.
constexpr int whole_record_sample_lines = 16;
template <whole_record_shape... shapes>
bool begins_with_whole_records(const line_source& input);

// A whole record's data stored at address and up, as store_pair_run
// stores a run of pairs: at once where the whole run lies in the window,
// else byte by byte.
template <image_window window>
[[gnu::always_inline]] inline void store_whole_data(image_buffer& image, full_address address,
                                                    const whole_record& record);

// The definitions of the fast paths.
#include "record_fields_fast.h"
