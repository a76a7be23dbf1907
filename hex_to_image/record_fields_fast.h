// The tables and kernels behind the fast paths of record_fields.h: each
// function declared there beside its plain rule is defined here. Included
// only at the end of record_fields.h, after the declarations it defines.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hex_field.h"
#include "image.h"
#include "line_source.h"

namespace record_field_tables {

using namespace hex_field_tables;

// Sums of pair entries (see hex_field_tables::pair_entries): the bytes and
// the first digits.
constexpr unsigned byte_sum_mask = 0xFFFF;
constexpr unsigned high_digit_sum_mask = 0xFFF;

// The sum of the digits of pairs of two hex digits, from the sum of their
// bytes and the sum of their first digits: each byte is 16 × its first
// digit + its second, so its two digits add up to the byte less 15 × the
// first.
constexpr std::uint32_t sum_pair_digits(std::uint32_t byte_sum, std::uint32_t first_digit_sum) {
  return byte_sum - 15 * first_digit_sum;
}

// Sixteen bytes from last_bytes_masks + n keep the last n bytes of a chunk.
alignas(16) inline constexpr unsigned char last_bytes_masks[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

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

// parse_checked_pair of a pair known to be inside the text: one look-up.
inline std::uint32_t parse_checked_pair_inside(const char* two) {
  const std::uint32_t entry = pair_entry(two);
  return entry >> digits_mark_shift == 0 ? not_two_digits : entry & pair_byte_bits;
}

}  // namespace record_field_tables

inline std::uint32_t parse_line_field(const line_text& line, std::size_t offset, std::size_t width) {
  if (offset >= line.length) return 0;
  const std::size_t available = line.length - offset;
  if (width == hex16_digits && available >= hex16_digits) {
    const std::uint32_t value = parse_four_digits(line.text + offset);
    if (value != not_four_digits) return value;
  }
  return parse_hex_prefix(line.text + offset, width < available ? width : available);
}

inline std::uint8_t parse_line_pair(const line_text& line, std::size_t offset) {
  if (offset + 2 > line.length) return static_cast<std::uint8_t>(parse_line_field(line, offset, 2));
  return parse_hex_pair(line.text + offset);
}

inline std::uint32_t parse_checked_pair(const line_text& line, std::size_t offset) {
  if (offset > line.length || 2 > line.length - offset) return not_two_digits;
  return record_field_tables::parse_checked_pair_inside(line.text + offset);
}

inline std::uint32_t header_digit_sum(const record_header& header) {
  using namespace record_field_tables;
  return sum_pair_digits(header.byte_sum, header.sums >> high_digit_shift & high_digit_sum_mask);
}

// Fields of digits only are taken by one pair look-up each, as they are
// checked; the others (and those cut short) by the lenient field rule.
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

// Sixteen characters at a time where SSE2 is there (their sums of absolute
// differences from 0).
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

// A run of at most max_fast_run pairs inside the text and inside the window
// (a record as tools write it) is stored sixteen pairs at a time with SSE2
// while they are all hex digits, and the rest with one table look-up and one
// addition per pair, which sum the bytes, the first digits and the marks of
// pairs of two digits at once; any other run is stored by the plain rule.
template <image_window window>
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
    return {sums >> digits_mark_shift == count - j, wide.byte_sum + byte_sum,
            wide.digit_sum + sum_pair_digits(byte_sum, high_digit_sum)};
  }
  return store_pair_run_plain(image, address, line, offset, count);
}
