// What both writers of image-to-hex share: the block length, the address
// limits, the results, the data digits of a record, and the two writers.
//
// Files: the driver opens the input and the output. A writer closes the
// input when it returns write_ok, and closes the (still empty) output when
// it returns seek_failed; every other file stays open for the driver to
// close. Before it returns, a writer flushes the records it wrote, so its
// result also says whether they reached the output.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "address_space.h"
#include "binary_source.h"
#include "hex_field.h"
#include "output_stream.h"

constexpr std::int16_t max_block_length = 34;   // what the block buffer holds
// What a 16-bit record address reaches; a record never straddles its end.
constexpr std::uint32_t address_span = 0x10000;

// A block length divides the 64 KB span, so the blocks of a stretch that
// begins at a span boundary end exactly at the next one.
constexpr bool divides_address_span(std::int16_t length) {
  return length >= 1 && length <= max_block_length && address_span % static_cast<std::uint32_t>(length) == 0;
}
constexpr std::int16_t driver_block_length = 16;  // what the driver always passes
static_assert(divides_address_span(driver_block_length), "a block length must divide 65,536");
constexpr std::size_t full_block_length = 16;   // the block of every data record but the last
constexpr char record_line_end[] = "\r\n";
constexpr std::size_t line_end_length = 2;

// The writers' results.
enum write_result : std::int16_t {
  write_ok = 0,
  write_short = -1,      // a write to the output fell short
  seek_failed = -2,      // positioning the input at the start failed
  read_failed = -3,      // the input ended by a failed read
  address_space_exceeded = -4,  // a byte of the input lies at 2^32 or beyond
};

namespace record_digits {

inline unsigned put_digits_one_by_one(const std::uint8_t* data, std::size_t count, char* out) {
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
inline unsigned put_sixteen_digits(const std::uint8_t* data, char* out) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
  const __m128i low = _mm_and_si128(bytes, nibble);
  const auto to_digits = [](__m128i values) {
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(values, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(values, _mm_set1_epi8('0')), letters);
  };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), to_digits(_mm_unpacklo_epi8(high, low)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), to_digits(_mm_unpackhi_epi8(high, low)));
  const __m128i sums = _mm_sad_epu8(bytes, _mm_setzero_si128());
  return static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}
#endif

}  // namespace record_digits

// Writes each byte as two uppercase digits from out on; returns the sum of
// the bytes, for the checksum.
inline unsigned put_data_digits(const std::uint8_t* data, std::size_t count, char* out) {
#if defined(__SSE2__)
  if (count == full_block_length) return record_digits::put_sixteen_digits(data, out);
#endif
  return record_digits::put_digits_one_by_one(data, count, out);
}

// One write of the whole record; false when it fell short.
inline bool write_record(output_stream& output, const char* record, std::size_t length) {
  return write_buffered(output, record, length) == length;
}

// Reads the next block; the full block of every record but the last is
// read with its length known, so the copy is a single move.
inline std::size_t read_block(binary_source& input, std::uint8_t* block, std::size_t length) {
  if (length == full_block_length) return read_binary(input, block, full_block_length);
  return read_binary(input, block, length);
}

// A block length the block buffer can hold. Other lengths than the
// driver's are sound too: a writer cuts a record short at a 64 KB
// boundary and at 2^32 rather than let it reach across.
std::size_t usable_block_length(std::int16_t requested);

// The result, unless the records written could not be flushed.
inline std::int16_t flushed_result(output_stream& output, std::int16_t result) {
  return flush_output(output) ? result : std::int16_t{write_short};
}

// Intel HEX from file offset start_segment x 16 (32-bit, so it wraps).
std::int16_t write_intel_hex(binary_source& input, output_stream& output, std::int16_t block_length,
                             std::uint32_t start_segment);
// The records of write_intel_hex for an input that already stands at
// start_segment x 16, the load address of its next byte.
std::int16_t write_intel_records(binary_source& input, output_stream& output, std::int16_t block_length,
                                 std::uint32_t start_segment);

// S-records from file offset start_address; s_type 1 to 3 is the narrowest
// type used.
std::int16_t write_motorola_s(binary_source& input, output_stream& output, std::int16_t s_type,
                              std::int16_t block_length, std::uint32_t start_address);
// The records of write_motorola_s, header included, for an input that
// already stands at start_address.
std::int16_t write_s_records(binary_source& input, output_stream& output, std::int16_t s_type,
                             std::int16_t block_length, std::uint32_t start_address);
// Completes the record whose type characters and data digits stand in
// record: count, address, checksum, CR LF. A data count of 0 makes an end
// record.
void finish_s_record(char* record, std::int16_t s_type, std::size_t data_count, std::uint32_t address,
                     std::size_t head_length, unsigned data_sum);
