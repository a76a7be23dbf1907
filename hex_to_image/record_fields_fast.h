// The tables and kernels behind the fast paths of record_fields.h: each
// function declared there beside its plain rule is defined here. Included
// only at the end of record_fields.h, after the declarations it defines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(WHOLE_RECORDS_SSSE3)
#include <immintrin.h>
#include <tmmintrin.h>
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

namespace record_field_tables {

// The length of the line end at end (LF or CR LF, within rest characters),
// or 0 when none stands there.
inline std::size_t find_whole_line_end(const char* end, std::size_t rest) {
  if (rest >= 1 && end[0] == '\n') return 1;
  if (rest >= 2 && end[0] == '\r' && end[1] == '\n') return 2;
  return 0;
}

// What both routes of a whole record check before its pairs: the start
// code and the type, a count of 16 or 32 data bytes (two decimal digits,
// so they are checked as characters), the type pair "00" where there is
// one, and the line end right after the checksum, all at hand. Sets the
// record's count and length.
template <whole_record_shape shape>
[[gnu::always_inline]] inline bool frame_whole_record(const char* text, std::size_t available, whole_record& record) {
  if (available <= find_whole_record_reach(shape, short_whole_record)) return false;
  if (text[0] != shape.start || (shape.type != 0 && text[1] != shape.type)) return false;
  constexpr char count_low_digit = static_cast<char>('0' + shape.overhead % 16);
  if (text[shape.count_offset + 1] != count_low_digit) return false;
  const char count_high_digit = text[shape.count_offset];
  const std::uint32_t count = count_high_digit == '1'   ? short_whole_record
                              : count_high_digit == '2' ? long_whole_record
                                                        : 0;
  if (count == 0) return false;
  const std::size_t reach = find_whole_record_reach(shape, count);
  if (available <= reach) return false;
  const std::size_t line_end = find_whole_line_end(text + reach, available - reach);
  if (line_end == 0) return false;
  constexpr std::size_t type_offset = shape.count_offset + 2 + 2 * shape.address_bytes;
  if (shape.type_pair && (text[type_offset] != '0' || text[type_offset + 1] != '0')) return false;
  record.count = count;
  record.length = reach + line_end;
  return true;
}

}  // namespace record_field_tables

template <whole_record_shape shape>
inline bool read_whole_record_plain(const char* text, std::size_t available, whole_record& record) {
  using namespace record_field_tables;
  if (!frame_whole_record<shape>(text, available, record)) return false;
  std::uint32_t marks = ~std::uint32_t{0};
  std::uint32_t sum = record.count + shape.overhead;  // the count pair (and Intel's type pair, 00)
  std::uint32_t address = 0;
  for (std::size_t i = 0; i < shape.address_bytes; ++i) {
    const std::uint32_t entry = pair_entry(text + shape.count_offset + 2 + 2 * i);
    marks &= entry;
    sum += entry & pair_byte_bits;
    address = address << 8 | (entry & pair_byte_bits);
  }
  // The data pairs and the checksum after them.
  const char* data = text + find_whole_data_offset(shape);
  for (std::uint32_t j = 0; j <= record.count; ++j) {
    const std::uint32_t entry = pair_entry(data + 2 * j);
    marks &= entry;
    sum += entry & pair_byte_bits;
    if (j < record.count) record.data[j] = static_cast<std::uint8_t>(entry);
  }
  if (marks >> digits_mark_shift == 0) return false;
  record.address = address;
  record.byte_sum = sum;
  return true;
}

#if defined(WHOLE_RECORDS_SSSE3)
namespace record_field_tables {

// The digit values of sixteen characters by their nibbles, with the
// characters that are no hex digits marked in not_digits: a digit's high
// nibble is 3 and its low one 0-9; a letter's high nibble is 4 or 6, its
// low one 1-6 and its value the low nibble + 9.
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i find_digit_values_ssse3(__m128i characters,
                                                                                    __m128i& not_digits) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i low = _mm_and_si128(characters, nibble);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(characters, 4), nibble);
  // Bit 1: a decimal digit's nibble; bit 2: a letter's.
  const __m128i low_classes = _mm_setr_epi8(1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0);
  const __m128i high_classes = _mm_setr_epi8(0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i letter_offsets = _mm_setr_epi8(0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i classes = _mm_and_si128(_mm_shuffle_epi8(low_classes, low), _mm_shuffle_epi8(high_classes, high));
  not_digits = _mm_cmpeq_epi8(classes, _mm_setzero_si128());
  return _mm_add_epi8(low, _mm_shuffle_epi8(letter_offsets, high));
}

// The bytes of the pairs of digit values in each 16-bit lane (first × 16
// + second), in one multiply and add.
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i join_pairs_ssse3(__m128i values) {
  return _mm_maddubs_epi16(values, _mm_set1_epi16(0x0110));
}

[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i load_sixteen(const char* text) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
}

// Sixteen pairs (32 characters at pairs) turned into their bytes, the
// characters that are no hex digits marked in not_digits (a bit each).
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i join_sixteen_pairs_ssse3(const char* pairs,
                                                                                     std::uint32_t& not_digits) {
  __m128i first_not_digits, second_not_digits;
  const __m128i first = find_digit_values_ssse3(load_sixteen(pairs), first_not_digits);
  const __m128i second = find_digit_values_ssse3(load_sixteen(pairs + 16), second_not_digits);
  not_digits = static_cast<std::uint32_t>(_mm_movemask_epi8(first_not_digits)) |
               static_cast<std::uint32_t>(_mm_movemask_epi8(second_not_digits)) << 16;
  return _mm_packus_epi16(join_pairs_ssse3(first), join_pairs_ssse3(second));
}

// Eight pairs (16 characters at pairs) turned into their bytes, in the low
// half.
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i join_eight_pairs_ssse3(const char* pairs,
                                                                                   std::uint32_t& not_digits) {
  __m128i marks;
  const __m128i values = find_digit_values_ssse3(load_sixteen(pairs), marks);
  not_digits = static_cast<std::uint32_t>(_mm_movemask_epi8(marks));
  return _mm_packus_epi16(join_pairs_ssse3(values), _mm_setzero_si128());
}

// The first count bytes of sixteen (count at most 16).
constexpr std::uint64_t keep_low_bytes(std::size_t count) {
  return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
}

[[gnu::target("ssse3"), gnu::always_inline]] inline std::uint32_t sum_bytes_ssse3(__m128i bytes) {
  const __m128i sums = _mm_sad_epu8(bytes, _mm_setzero_si128());
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}

// The pairs of a whole record, from the count to the checksum, in one run:
// the count, the address (and Intel's type) are the first header_pairs
// bytes, the data the next count, the checksum the last.
template <whole_record_shape shape, std::uint32_t count>
[[gnu::target("ssse3"), gnu::always_inline]] inline bool join_whole_record_ssse3(const char* pairs,
                                                                                 whole_record& record) {
  constexpr std::size_t header_pairs = find_header_pairs(shape);
  constexpr std::size_t pairs_in_record = header_pairs + count + 1;
  constexpr std::size_t last_pairs = pairs_in_record - count;  // those of the last, shorter step
  static_assert(last_pairs > header_pairs && last_pairs <= 8);
  std::uint32_t not_digits = 0;
  std::uint32_t sum = 0;
  __m128i before = join_sixteen_pairs_ssse3(pairs, not_digits);
  const std::uint64_t address_word = static_cast<std::uint64_t>(_mm_cvtsi128_si64(before));
  sum += sum_bytes_ssse3(before);
  for (std::uint32_t j = 16; j < count; j += 16) {
    std::uint32_t marks;
    const __m128i after = join_sixteen_pairs_ssse3(pairs + 2 * j, marks);
    not_digits |= marks;
    sum += sum_bytes_ssse3(after);
    _mm_store_si128(reinterpret_cast<__m128i*>(record.data + j - 16), _mm_alignr_epi8(after, before, header_pairs));
    before = after;
  }
  std::uint32_t last_marks;
  const __m128i last = join_eight_pairs_ssse3(pairs + 2 * count, last_marks);
  _mm_store_si128(reinterpret_cast<__m128i*>(record.data + count - 16), _mm_alignr_epi8(last, before, header_pairs));
  const __m128i keep = _mm_set_epi64x(0, static_cast<long long>(keep_low_bytes(last_pairs)));
  sum += sum_bytes_ssse3(_mm_and_si128(last, keep));
  constexpr std::uint32_t last_characters = (1u << (2 * last_pairs)) - 1;
  if ((not_digits | (last_marks & last_characters)) != 0) return false;
  // The address bytes follow the count, most significant first.
  constexpr std::uint32_t address_bits = static_cast<std::uint32_t>(8 * (4 - shape.address_bytes));
  const auto address_bytes = static_cast<std::uint32_t>(address_word >> 8) & (~std::uint32_t{0} >> address_bits);
  record.address = __builtin_bswap32(address_bytes) >> address_bits;
  record.byte_sum = sum;
  return true;
}

// The characters from the count that the run kernels read: whole steps (of
// sixteen with SSSE3, thirty-two with AVX2), past the checksum.
constexpr std::size_t find_joined_characters(const whole_record_shape& shape, std::uint32_t count, std::size_t step) {
  const std::size_t characters = find_whole_record_reach(shape, count) - shape.count_offset;
  return (characters + step - 1) / step * step;
}

// Sixteen or thirty-two bytes from first_bytes_masks + 32 - n keep the
// first n bytes.
alignas(32) inline constexpr unsigned char first_bytes_masks[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i keep_first_bytes(std::size_t count) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(first_bytes_masks + 32 - count));
}

// A record of a run taken whole: its data as it goes into the image, its
// address, and what the checks need.
template <std::uint32_t count>
struct joined_whole_record {
  __m128i data[count / 16];
  std::uint32_t address;
  std::uint32_t sum;  // of every pair, in its low byte
  bool framed;        // every character a hex digit, the count the count, Intel's type 00
};

// What both run kernels take from the first eight pairs' bytes (head: the
// count pair first, then the address, most significant first, then Intel's
// type): the frame, with whether every character was a hex digit, and the
// address.
template <whole_record_shape shape, std::uint32_t count>
[[gnu::always_inline]] inline void frame_joined_record(std::uint64_t head, bool all_digits,
                                                       joined_whole_record<count>& record) {
  constexpr std::size_t header_pairs = find_header_pairs(shape);
  constexpr std::uint64_t type_byte = shape.type_pair ? std::uint64_t{0xFF} << (8 * (header_pairs - 1)) : 0;
  record.framed = all_digits && (head & (0xFF | type_byte)) == count + shape.overhead;
  constexpr std::uint32_t address_bits = static_cast<std::uint32_t>(8 * (4 - shape.address_bytes));
  const auto address_bytes = static_cast<std::uint32_t>(head >> 8) & (~std::uint32_t{0} >> address_bits);
  record.address = __builtin_bswap32(address_bytes) >> address_bits;
}

// join_whole_record_ssse3 for a record whose count is known (one of a run
// of records alike): the count (and Intel's type) are checked as bytes,
// the digits of every step at once, and the data stays in registers. At
// least find_joined_characters(shape, count, 16) characters must be at hand
// from pairs.
template <whole_record_shape shape, std::uint32_t count>
[[gnu::target("ssse3"), gnu::always_inline]] inline joined_whole_record<count> join_whole_record_run_ssse3(
    const char* pairs) {
  constexpr std::size_t header_pairs = find_header_pairs(shape);
  constexpr std::size_t record_characters = 2 * (header_pairs + count + 1);
  constexpr std::size_t steps = find_joined_characters(shape, count, 16) / 16;
  constexpr std::size_t last_step_characters = record_characters - 16 * (steps - 1);
  static_assert(steps % 2 == 1 && last_step_characters <= 16);
  // Two steps of eight pairs make sixteen bytes; the last step is alone.
  __m128i bytes[(steps + 1) / 2];
  __m128i not_digits = _mm_setzero_si128();
  for (std::size_t step = 0; step + 1 < steps; step += 2) {
    __m128i first_marks, second_marks;
    const __m128i first = find_digit_values_ssse3(load_sixteen(pairs + 16 * step), first_marks);
    const __m128i second = find_digit_values_ssse3(load_sixteen(pairs + 16 * step + 16), second_marks);
    not_digits = _mm_or_si128(not_digits, _mm_or_si128(first_marks, second_marks));
    bytes[step / 2] = _mm_packus_epi16(join_pairs_ssse3(first), join_pairs_ssse3(second));
  }
  __m128i last_marks;
  const __m128i last = find_digit_values_ssse3(load_sixteen(pairs + 16 * (steps - 1)), last_marks);
  not_digits = _mm_or_si128(not_digits, _mm_and_si128(last_marks, keep_first_bytes(last_step_characters)));
  constexpr std::size_t last_bytes = (steps - 1) / 2;
  bytes[last_bytes] = _mm_and_si128(_mm_packus_epi16(join_pairs_ssse3(last), _mm_setzero_si128()),
                                    keep_first_bytes(last_step_characters / 2));
  joined_whole_record<count> record;
  __m128i sums = bytes[last_bytes];
  for (std::size_t k = 0; k < last_bytes; ++k) sums = _mm_add_epi8(sums, bytes[k]);
  for (std::size_t k = 0; k < count / 16; ++k) record.data[k] = _mm_alignr_epi8(bytes[k + 1], bytes[k], header_pairs);
  const __m128i sad = _mm_sad_epu8(sums, _mm_setzero_si128());
  record.sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(sad, _mm_unpackhi_epi64(sad, sad))));
  frame_joined_record<shape, count>(static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes[0])),
                                    _mm_movemask_epi8(not_digits) == 0, record);
  return record;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i keep_first_bytes_avx2(std::size_t count) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first_bytes_masks + 32 - count));
}

// find_digit_values_ssse3 on thirty-two characters: the same tables in
// both halves.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i find_digit_values_avx2(__m256i characters,
                                                                                  __m256i& not_digits) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i low = _mm256_and_si256(characters, nibble);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(characters, 4), nibble);
  const __m256i low_classes = _mm256_setr_epi8(1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0,  //
                                               1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0);
  const __m256i high_classes = _mm256_setr_epi8(0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                                0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i letter_offsets = _mm256_setr_epi8(0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                                  0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i classes =
      _mm256_and_si256(_mm256_shuffle_epi8(low_classes, low), _mm256_shuffle_epi8(high_classes, high));
  not_digits = _mm256_cmpeq_epi8(classes, _mm256_setzero_si256());
  return _mm256_add_epi8(low, _mm256_shuffle_epi8(letter_offsets, high));
}

// join_whole_record_run_ssse3 thirty-two characters a step: the pairs of
// two steps packed into thirty-two bytes in order. At least
// find_joined_characters(shape, count, 32) characters must be at hand
// from pairs.
template <whole_record_shape shape, std::uint32_t count>
[[gnu::target("avx2"), gnu::always_inline]] inline joined_whole_record<count> join_whole_record_run_avx2(
    const char* pairs) {
  constexpr std::size_t header_pairs = find_header_pairs(shape);
  constexpr std::size_t record_pairs = header_pairs + count + 1;
  constexpr std::size_t steps = find_joined_characters(shape, count, 32) / 32;
  constexpr std::size_t last_step_characters = 2 * record_pairs - 32 * (steps - 1);
  static_assert((steps == 2 || steps == 3) && last_step_characters <= 32);
  const __m256i pair_weights = _mm256_set1_epi16(0x0110);
  __m256i not_digits = _mm256_setzero_si256();
  __m256i words[steps];
  for (std::size_t step = 0; step < steps; ++step) {
    __m256i marks;
    const __m256i values =
        find_digit_values_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + 32 * step)), marks);
    if (step + 1 == steps) marks = _mm256_and_si256(marks, keep_first_bytes_avx2(last_step_characters));
    not_digits = _mm256_or_si256(not_digits, marks);
    words[step] = _mm256_maddubs_epi16(values, pair_weights);
  }
  // Pairs 0 to 31, then 32 to 47; packing works within each half, so the
  // quarters are put back in order.
  const __m256i first = _mm256_permute4x64_epi64(_mm256_packus_epi16(words[0], words[1]), 0xD8);
  __m256i second = _mm256_setzero_si256();
  if constexpr (steps == 3) second = _mm256_permute4x64_epi64(_mm256_packus_epi16(words[2], second), 0xD8);
  const __m128i bytes[3] = {_mm256_castsi256_si128(first), _mm256_extracti128_si256(first, 1),
                            _mm256_castsi256_si128(second)};
  joined_whole_record<count> record;
  for (std::size_t k = 0; k < count / 16; ++k) record.data[k] = _mm_alignr_epi8(bytes[k + 1], bytes[k], header_pairs);
  // The pairs of the record, those after it cleared, added up.
  __m256i kept;
  if constexpr (steps == 3) {
    kept = _mm256_add_epi8(first, _mm256_and_si256(second, keep_first_bytes_avx2(record_pairs - 32)));
  } else {
    kept = _mm256_and_si256(first, keep_first_bytes_avx2(record_pairs));
  }
  const __m128i folded = _mm_add_epi8(_mm256_castsi256_si128(kept), _mm256_extracti128_si256(kept, 1));
  const __m128i sad = _mm_sad_epu8(folded, _mm_setzero_si128());
  record.sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sad) + _mm_extract_epi16(sad, 4));
  frame_joined_record<shape, count>(static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes[0])),
                                    _mm256_movemask_epi8(not_digits) == 0, record);
  return record;
}

}  // namespace record_field_tables

template <whole_record_shape shape>
[[gnu::target("ssse3")]] inline bool read_whole_record_ssse3(const char* text, std::size_t available,
                                                             whole_record& record) {
  using namespace record_field_tables;
  if (!frame_whole_record<shape>(text, available, record)) return false;
  // The steps read up to sixteen characters past the checksum: they must be at hand.
  const char* pairs = text + shape.count_offset;
  if (available < shape.count_offset + 2 * record.count + 16) return false;
  return record.count == short_whole_record ? join_whole_record_ssse3<shape, short_whole_record>(pairs, record)
                                            : join_whole_record_ssse3<shape, long_whole_record>(pairs, record);
}
#endif

template <whole_record_shape... shapes>
bool begins_with_whole_records(const line_source& input) {
  const char* text = input.data + input.start;
  std::size_t available = input.end - input.start;
  for (int line = 0; line < whole_record_sample_lines && available > 0; ++line) {
    whole_record record;
    if ((read_whole_record_plain<shapes>(text, available, record) || ...)) return true;
    const std::size_t line_end = find_cr_or_lf(text, available);
    if (line_end >= available) return false;
    text += line_end + 1;
    available -= line_end + 1;
  }
  return false;
}

template <image_window window>
[[gnu::always_inline]] inline void store_whole_data(image_buffer& image, full_address address,
                                                    const whole_record& record) {
  const std::uint64_t offset = find_run_offset<window>(image, address, record.count);
  if (offset == offset_outside) {
    for (std::uint32_t j = 0; j < record.count; ++j) store_image_byte(image, address + j, record.data[j]);
    return;
  }
  std::uint8_t* target = image.bytes.get() + offset;
  std::memcpy(target, record.data, short_whole_record);
  if (record.count == long_whole_record) {
    std::memcpy(target + short_whole_record, record.data + short_whole_record, short_whole_record);
  }
  mark_written<window>(image, static_cast<std::uint32_t>(offset), record.count);
}
