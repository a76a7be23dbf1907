// What both writers of image-to-hex share: the record plan (record length,
// load address, record style), the address limits, the results, the data
// digits of a record, and the two writers.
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

// The longest data record: an S3 record of 250 bytes has the count 255.
constexpr std::int16_t max_block_length = 250;  // what the block buffer holds
// What a 16-bit record address reaches; a record never straddles its end.
constexpr std::uint32_t address_span = 0x10000;

// A block length divides the 64 KB span, so the blocks of a stretch that
// begins at a span boundary end exactly at the next one.
constexpr bool divides_address_span(std::int16_t length) {
  return length >= 1 && length <= max_block_length && address_span % static_cast<std::uint32_t>(length) == 0;
}
// The usual record: the record length without --record-length, which the
// writers read and assemble with its length known.
constexpr std::size_t usual_record_length = 16;
static_assert(divides_address_span(static_cast<std::int16_t>(usual_record_length)),
              "a block length must divide 65,536");
// What the sixteen-digit kernel converts at once; a record of another
// length takes it for each whole block of 16 and the plain rule for the rest.
constexpr std::size_t kernel_block_length = 16;

// How the records are laid out: what the options choose.
struct record_plan {
  std::size_t record_length = usual_record_length;  // data bytes a record, 1 to max_block_length
  bool load_given = false;                          // otherwise each byte's load address is its file offset
  std::uint32_t load_address = 0;                   // the load address of the first byte converted
  bool linear = false;                              // Intel HEX: extended linear address records only
  bool entry_given = false;                         // an execution start address for the end (and start) record
  std::uint32_t entry_address = 0;
  bool skip_given = false;        // runs of records of nothing but skip_byte are left out
  std::uint8_t skip_byte = 0;     // the byte of the records left out
  std::uint32_t skip_least = 16;  // the bytes a run must hold to be left out
};

// The run of records held back because every byte of them is the skip
// byte, until it is known whether the run holds enough bytes to be left
// out (then it is dropped) or not (then it is written after all).
struct held_run {
  std::uint64_t start = 0;  // the load address of its first byte
  std::uint64_t bytes = 0;  // 0: nothing held
  bool dropped = false;     // it reached skip_least: it is left out, and so is the rest of it
};

// True when every one of the count bytes is value.
bool all_bytes_are(const std::uint8_t* data, std::size_t count, std::uint8_t value);

// Takes a record of nothing but the skip byte into the run; true when
// there is such a run now. A record with another byte ends the run: false,
// and what the run held stays in run for the writer to write (or drop).
inline bool hold_skipped_record(const record_plan& plan, held_run& run, std::uint64_t address, const std::uint8_t* data,
                                std::size_t count) {
  if (!plan.skip_given || !all_bytes_are(data, count, plan.skip_byte)) return false;
  if (run.bytes == 0) run.start = address;
  run.bytes += count;
  if (run.bytes >= plan.skip_least) run.dropped = true;
  return true;
}

constexpr char record_line_end[] = "\r\n";
constexpr std::size_t line_end_length = 2;

// The writers' results.
enum write_result : std::int16_t {
  write_ok = 0,
  write_short = -1,             // a write to the output fell short
  seek_failed = -2,             // positioning the input at the start failed
  read_failed = -3,             // the input ended by a failed read
  address_space_exceeded = -4,  // a byte of the input lies at 2^32 or beyond
};

// Writes each byte as two uppercase digits from out on; returns the sum of
// the bytes, for the checksum. The plain rule, byte by byte.
inline unsigned put_data_digits_plain(const std::uint8_t* data, std::size_t count, char* out) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    put_hex_byte(data[i], out + 2 * i);
    sum += data[i];
  }
  return sum;
}

namespace record_digits {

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

// put_data_digits_plain, with the kernel for each whole block of 16.
inline unsigned put_data_digits(const std::uint8_t* data, std::size_t count, char* out) {
  unsigned sum = 0;
  std::size_t done = 0;
#if defined(__SSE2__)
  for (; count - done >= kernel_block_length; done += kernel_block_length) {
    sum += record_digits::put_sixteen_digits(data + done, out + 2 * done);
  }
#endif
  return sum + put_data_digits_plain(data + done, count - done, out + 2 * done);
}

// The whole record into the buffered output, which reaches the system in
// large blocks; false once the output has failed.
inline bool write_record(output_stream& output, const char* record, std::size_t length) {
  return write_buffered(output, record, length) == length;
}

// Reads the next block; a block of the usual record is read with its
// length known, so the copy is a single move.
inline std::size_t read_block(binary_source& input, std::uint8_t* block, std::size_t length) {
  if (length == usual_record_length) return read_binary(input, block, usual_record_length);
  return read_binary(input, block, length);
}

// A record length the block buffer can hold. Lengths that do not divide
// 64 KB are sound too: a writer cuts a record short at a 64 KB boundary
// and at 2^32 rather than let it reach across.
std::size_t usable_record_length(std::size_t requested);

// The result, unless the records written could not be flushed.
inline std::int16_t flushed_result(output_stream& output, std::int16_t result) {
  return flush_output(output) ? result : std::int16_t{write_short};
}

// Intel HEX from file offset start_segment x 16 (32-bit, so it wraps).
std::int16_t write_intel_hex(binary_source& input, output_stream& output, const record_plan& plan,
                             std::uint32_t start_segment);
// The records of write_intel_hex for an input that already stands at
// start_segment x 16.
std::int16_t write_intel_records(binary_source& input, output_stream& output, const record_plan& plan,
                                 std::uint32_t start_segment);

// The same, one record after another on the calling thread: the route of
// --skip, whose held runs reach across jobs; without it the same bytes as
// write_intel_records.
std::int16_t write_intel_records_on_one_thread(binary_source& input, output_stream& output, const record_plan& plan,
                                               std::uint32_t start_segment);

// S-records from file offset start_address; s_type 1 to 3 is the narrowest
// type used.
std::int16_t write_motorola_s(binary_source& input, output_stream& output, std::int16_t s_type, const record_plan& plan,
                              std::uint32_t start_address);
// The records of write_motorola_s, header included, for an input that
// already stands at start_address.
std::int16_t write_s_records(binary_source& input, output_stream& output, std::int16_t s_type, const record_plan& plan,
                             std::uint32_t start_address);

std::int16_t write_s_records_on_one_thread(binary_source& input, output_stream& output, std::int16_t s_type,
                                           const record_plan& plan, std::uint32_t start_address);

// Completes the record whose type characters and data digits (from
// head_length, s_record_layout::data_offset of its address bytes) stand in
// record: count, address, checksum, CR LF. A data count of 0 makes an end
// record.
void finish_s_record(char* record, std::int16_t s_type, std::size_t data_count, std::uint32_t address,
                     std::size_t head_length, unsigned data_sum);
