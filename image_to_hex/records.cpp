/*
 * Turns data bytes into hex digits and sums them in the same pass for the checksum. Blocks of
 * exactly 16 take the SSE2 path where it is compiled in, other counts a byte loop with the same
 * result. Records go out through the buffered output.
 */
#include "records.h"

#include "hex_field.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

unsigned put_digits_one_by_one(const std::uint8_t* data, std::size_t count, char* out) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    put_hex_byte(data[i], out + 2 * i);
    sum += data[i];
  }
  return sum;
}

#if defined(__SSE2__)
// The 32 digits of a full block of 16 bytes at once: split the nibbles,
// interleave them high first, and turn 0-15 into "0"-"9", "A"-"F".
unsigned put_sixteen_digits(const std::uint8_t* data, char* out) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  // The 16-bit shift pulls in bits of the neighbouring byte; the mask drops them.
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
  const __m128i low = _mm_and_si128(bytes, nibble);
  const auto to_digits = [](__m128i values) {
    // Values above 9 gain 7 more: 11 becomes 48 + 11 + 7 = 66, "B".
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(values, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(values, _mm_set1_epi8('0')), letters);
  };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), to_digits(_mm_unpacklo_epi8(high, low)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), to_digits(_mm_unpackhi_epi8(high, low)));
  const __m128i sums = _mm_sad_epu8(bytes, _mm_setzero_si128());
  // One sum for each 8 bytes, at most 2040, in words 0 and 4.
  return static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}
#endif

}  // namespace

unsigned put_data_digits(const std::uint8_t* data, std::size_t count, char* out) {
#if defined(__SSE2__)
  if (count == 16) return put_sixteen_digits(data, out);
#endif
  return put_digits_one_by_one(data, count, out);
}

bool write_record(output_stream& output, const char* record, std::size_t length) {
  return write_buffered(output, record, length) == length;
}

std::size_t usable_block_length(std::int16_t requested) {
  // Tested before the cast, which would turn a negative length into a huge one.
  if (requested < 1) return 1;
  if (requested > max_block_length) return static_cast<std::size_t>(max_block_length);
  return static_cast<std::size_t>(requested);
}
