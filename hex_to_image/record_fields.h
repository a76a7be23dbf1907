// The parsing jobs that the readers share, each in one place: a hex field
// at a fixed place in a line, a data pair, and a run of data pairs stored
// into the image. Each is cut off at the end of the line's text, so no
// reader can read past its line, and each also tells whether its
// characters were all there and all hex digits, for the warnings.
//
// Each fast path stands beside the plain rule it must equal (the *_plain
// functions): the tests and the fuzz targets hold them to the same result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hex_field.h"
#include "image.h"
#include "line_source.h"

// What parse_checked_pair gives for a pair that is cut short or whose two
// characters are not both hex digits.
constexpr std::uint32_t not_two_digits = 0x100;

// Runs of at most this many pairs take the fast path of store_pair_run
// (every record's count is two hex digits, so every record's run does).
constexpr std::uint32_t max_fast_run = 256;

namespace record_field_tables {

// The fields of a pair's entry. Summed over a run of at most max_fast_run
// pairs into 64 bits the fields never overlap: the bytes add up to at most
// 65,280 (16 bits), the first digits to at most 3,840 (12 bits), and the
// marks of pairs of two hex digits count from bit 28 up.
constexpr unsigned pair_byte_bits = 0xFF;
constexpr unsigned byte_sum_mask = 0xFFFF;
constexpr unsigned high_digit_shift = 16;
constexpr unsigned high_digit_sum_mask = 0xFFF;
constexpr unsigned digits_mark_shift = 28;

// Every two-character pair, indexed by first | second << 8 (as
// hex_field_tables::pair_values): its byte by the pair rule, and for a pair
// of two hex digits the value of the first and a mark. A pair that starts
// with no digit has the byte 0 and no mark, so only the 22 rows of a digit
// need filling (which keeps the constant evaluation short).
constexpr std::array<std::uint32_t, 65536> make_pair_entries() {
  const auto& values = hex_field_tables::digit_values;
  std::array<std::uint32_t, 65536> table{};
  for (std::size_t first = 0; first < 256; ++first) {
    const std::uint32_t high = values[first];
    if (high == no_hex_digit) continue;
    for (std::size_t second = 0; second < 256; ++second) {
      const std::uint32_t low = values[second];
      table[first | second << 8] = low == no_hex_digit ? high
                                                       : (high << 4 | low) | high << high_digit_shift |
                                                             std::uint32_t{1} << digits_mark_shift;
    }
  }
  return table;
}

inline constexpr auto pair_entries = make_pair_entries();

// The entry of the two characters at two (both there).
inline std::uint32_t pair_entry(const char* two) {
  const auto first = static_cast<unsigned char>(two[0]);
  const auto second = static_cast<unsigned char>(two[1]);
  return pair_entries[first | static_cast<std::size_t>(second) << 8];
}

}  // namespace record_field_tables

// The plain rule of a field: its characters (at most 8) at offset, cut off
// at the end of the text, copied out, terminated and parsed. A field that
// starts beyond the text is empty and gives 0.
std::uint32_t parse_line_field_plain(const line_text& line, std::size_t offset, std::size_t width);

// parse_line_field_plain, with a four-digit field of four digits (an
// address or a word, the common case) parsed in one step.
inline std::uint32_t parse_line_field(const line_text& line, std::size_t offset, std::size_t width) {
  if (offset >= line.length) return 0;
  const std::size_t available = line.length - offset;
  if (width == hex16_digits && available >= hex16_digits) {
    const std::uint32_t value = parse_four_digits(line.text + offset);
    if (value != not_four_digits) return value;
  }
  return parse_hex_prefix(line.text + offset, width < available ? width : available);
}

// The byte of the two-character data pair at offset: parse_line_field of
// width 2, with a pair inside the text taken by one table look-up.
inline std::uint8_t parse_line_pair(const line_text& line, std::size_t offset) {
  if (offset + 2 > line.length) return static_cast<std::uint8_t>(parse_line_field(line, offset, 2));
  return parse_hex_pair(line.text + offset);
}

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

// parse_checked_pair of a pair known to be inside the text: one look-up.
inline std::uint32_t parse_checked_pair_inside(const char* two) {
  const std::uint32_t entry = record_field_tables::pair_entry(two);
  return entry >> record_field_tables::digits_mark_shift == 0 ? not_two_digits
                                                             : entry & record_field_tables::pair_byte_bits;
}

// parse_four_digits by two pair look-ups: the value of four characters
// (all inside the text) that are all hex digits, or not_four_digits.
inline std::uint32_t parse_four_digits_by_pairs(const char* four) {
  using namespace record_field_tables;
  const std::uint32_t high = pair_entry(four);
  const std::uint32_t low = pair_entry(four + 2);
  if (((high & low) >> digits_mark_shift) == 0) return not_four_digits;
  return (high & pair_byte_bits) << 8 | (low & pair_byte_bits);
}

// The byte of the pair at offset (by parse_line_pair), or not_two_digits
// when the pair is cut short or either character is no hex digit: a
// checksum field.
inline std::uint32_t parse_checked_pair(const line_text& line, std::size_t offset) {
  if (offset > line.length || 2 > line.length - offset) return not_two_digits;
  return parse_checked_pair_inside(line.text + offset);
}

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
inline std::uint32_t header_digit_sum(const record_header& header) {
  using namespace record_field_tables;
  // Each byte is 16 × its first digit + its second, so its two digits add
  // up to the byte less 15 × the first.
  return header.byte_sum - 15 * (header.sums >> high_digit_shift & high_digit_sum_mask);
}

// The one checked route of the record headers: fields of digits only are
// taken by one pair look-up each, as they are checked; the others (and
// those cut short) by the lenient field rule.
[[gnu::always_inline]] inline record_header read_record_header(const line_text& record, const header_layout& layout) {
  using namespace record_field_tables;
  record_header header;
  const std::size_t address_end = layout.address_offset + 2 * layout.address_bytes;
  const std::size_t count_end = layout.count_offset + 2;
  if (record.length >= (address_end > count_end ? address_end : count_end)) {
    const std::uint32_t count = pair_entry(record.text + layout.count_offset);
    // At most five entries: the sums stay apart in their fields.
    std::uint32_t sums = count;
    std::uint32_t marks = count;
    std::uint32_t address = 0;
    for (std::size_t i = 0; i < layout.address_bytes; ++i) {
      const std::uint32_t entry = pair_entry(record.text + layout.address_offset + 2 * i);
      sums += entry;
      marks &= entry;
      address = address << 8 | (entry & pair_byte_bits);
    }
    if (marks >> digits_mark_shift != 0) {
      header.all_digits = true;
      header.count = count & pair_byte_bits;
      header.address = address;
      header.byte_sum = sums & byte_sum_mask;
      header.sums = sums;
      return header;
    }
  }
  header.count = parse_line_field(record, layout.count_offset, 2);
  header.address = parse_line_field(record, layout.address_offset, 2 * layout.address_bytes);
  return header;
}

namespace record_field_tables {
// Sixteen bytes from last_bytes_masks + n keep the last n bytes of a chunk.
alignas(16) inline constexpr unsigned char last_bytes_masks[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}  // namespace record_field_tables

// The sum of the character codes (as unsigned bytes) of the count
// characters at text: a line checksum. The plain rule, one by one.
inline std::uint32_t sum_character_codes_plain(const char* text, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += static_cast<unsigned char>(text[i]);
  return sum;
}

// sum_character_codes_plain, sixteen characters at a time where SSE2 is
// there (their sums of absolute differences from 0).
inline std::uint32_t sum_character_codes(const char* text, std::size_t count) {
#if defined(__SSE2__)
  __m128i sums = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(chunk, _mm_setzero_si128()));
  }
  // Both are taken modulo 2^32, as the plain sum is.
  const auto wide = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums)) +
                    static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  if (i == count || count < 16) return wide + sum_character_codes_plain(text + i, count - i);
  // The rest: the last sixteen characters, those already summed masked out.
  const std::size_t rest = count - i;
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + count - 16));
  const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record_field_tables::last_bytes_masks + rest));
  const __m128i tail = _mm_sad_epu8(_mm_and_si128(last, keep), _mm_setzero_si128());
  return wide + static_cast<std::uint32_t>(_mm_cvtsi128_si32(tail)) +
         static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(tail, tail)));
#else
  return sum_character_codes_plain(text, count);
#endif
}

// What a run of data pairs held besides its bytes.
struct pair_run {
  bool all_digits = true;      // every character of every pair there and a hex digit
  std::uint32_t byte_sum = 0;  // the sum of the bytes, when all_digits
  std::uint32_t digit_sum = 0; // the sum of the digit values, when all_digits
};

// The plain rule of a run: count pairs from offset, each parsed with
// parse_line_field_plain and stored with store_image_byte at address and up.
pair_run store_pair_run_plain(image_buffer& image, full_address address, const line_text& line, std::size_t offset,
                              std::uint32_t count);

namespace record_field_tables {

// What the pairs of a run added up to.
struct run_sums {
  std::uint32_t byte_sum = 0;
  std::uint32_t digit_sum = 0;
};

#if defined(__SSE2__)
// The digit values of sixteen characters, and a mask of those that are hex
// digits ("0"-"9", "A"-"F", "a"-"f"). Unsigned ranges are compared as
// signed ones moved by 0x80.
inline __m128i find_digit_values(__m128i characters, __m128i& digits) {
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i decimal = _mm_sub_epi8(characters, _mm_set1_epi8('0'));
  const __m128i is_decimal = _mm_cmplt_epi8(_mm_xor_si128(decimal, flip), _mm_set1_epi8(static_cast<char>(0x80 + 10)));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(characters, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i is_letter = _mm_cmplt_epi8(_mm_xor_si128(letter, flip), _mm_set1_epi8(static_cast<char>(0x80 + 6)));
  digits = _mm_or_si128(is_decimal, is_letter);
  return _mm_or_si128(_mm_and_si128(decimal, is_decimal),
                      _mm_and_si128(_mm_add_epi8(letter, _mm_set1_epi8(10)), is_letter));
}

// The bytes of eight pairs of digit values: the first digit of each pair in
// the low half of its 16-bit lane, the second in the high half.
inline __m128i join_digit_pairs(__m128i values) {
  const __m128i high = _mm_and_si128(_mm_slli_epi16(values, 4), _mm_set1_epi16(0x00F0));
  return _mm_or_si128(high, _mm_srli_epi16(values, 8));
}

// Sixteen pairs (32 characters) of hex digits stored as sixteen bytes at
// target, their sums added to sums; false, with nothing stored, when any
// character is no hex digit.
inline bool store_sixteen_pairs(const char* pairs, std::uint8_t* target, run_sums& sums) {
  __m128i first_digits, second_digits;
  const __m128i first = find_digit_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs)), first_digits);
  const __m128i second =
      find_digit_values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 16)), second_digits);
  if (_mm_movemask_epi8(_mm_and_si128(first_digits, second_digits)) != 0xFFFF) return false;
  const __m128i bytes = _mm_packus_epi16(join_digit_pairs(first), join_digit_pairs(second));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target), bytes);
  const __m128i zero = _mm_setzero_si128();
  const __m128i byte_sums = _mm_sad_epu8(bytes, zero);
  const __m128i digit_sums = _mm_add_epi64(_mm_sad_epu8(first, zero), _mm_sad_epu8(second, zero));
  sums.byte_sum += static_cast<std::uint32_t>(_mm_cvtsi128_si32(byte_sums) + _mm_extract_epi16(byte_sums, 4));
  sums.digit_sum += static_cast<std::uint32_t>(_mm_cvtsi128_si32(digit_sums) + _mm_extract_epi16(digit_sums, 4));
  return true;
}
#endif

}  // namespace record_field_tables

// store_pair_run_plain. A run of at most max_fast_run pairs inside the text
// and inside the window (a record as tools write it) is stored sixteen pairs
// at a time with SSE2 while they are all hex digits, and the rest with one
// table look-up and one addition per pair, which sum the bytes, the first
// digits and the marks of pairs of two digits at once; any other run is
// stored by the plain rule. Always inlined: it is the heart of the readers'
// loops, and a call would cost a record more than the rest of its store.
template <image_window window = image_window::any>
[[gnu::always_inline]] inline pair_run store_pair_run(image_buffer& image, full_address address, const line_text& line,
                                                      std::size_t offset, std::uint32_t count) {
  using namespace record_field_tables;
  const std::uint64_t image_offset = find_run_offset<window>(image, address, count);
  if (count <= max_fast_run && offset <= line.length && 2 * static_cast<std::size_t>(count) <= line.length - offset &&
      image_offset != offset_outside) {
    const char* pairs = line.text + offset;
    std::uint8_t* target = image.bytes.get() + image_offset;
    run_sums wide;
    std::uint32_t j = 0;
#if defined(__SSE2__)
    while (j + 16 <= count && store_sixteen_pairs(pairs + 2 * j, target + j, wide)) j += 16;
#endif
    std::uint64_t sums = 0;
    for (std::uint32_t k = j; k < count; ++k) {
      const std::uint32_t entry = pair_entry(pairs + 2 * k);
      target[k] = static_cast<std::uint8_t>(entry);
      sums += entry;
    }
    mark_written<window>(image, static_cast<std::uint32_t>(image_offset), count);
    const auto byte_sum = static_cast<std::uint32_t>(sums & byte_sum_mask);
    const auto high_digit_sum = static_cast<std::uint32_t>(sums >> high_digit_shift & high_digit_sum_mask);
    // Each byte is 16 × its first digit + its second, so its two digits add
    // up to the byte less 15 × the first.
    return {sums >> digits_mark_shift == count - j, wide.byte_sum + byte_sum,
            wide.digit_sum + byte_sum - 15 * high_digit_sum};
  }
  return store_pair_run_plain(image, address, line, offset, count);
}
