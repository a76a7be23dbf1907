// Intel HEX writer.
//
//   :020000021234B6                               extended segment address
//   :10000000000102030405060708090A0B0C0D0E0F78   data record
//   ^ ^ ^   ^ ^                               ^ ^
//   | | |   | data, 2 digits a byte           | CR LF
//   | | |   type "00"                         checksum: two's complement of
//   | | address: offset within the segment      the sum of count to data
//   | count: data bytes, 1 to 16
//   ":"
//   :00000001FF                                   end of file
//
// The input is read from file offset segment x 16 (32-bit, so it wraps).
// Each 64 KB that a segment fills, the next record begins a new segment,
// 0x1000 higher; only the low 16 bits of a segment are written.
#include <cstring>

#include "hex_field.h"
#include "records.h"

namespace {

constexpr std::uint32_t segment_span = 0x10000;  // bytes one segment addresses
constexpr std::uint32_t segment_step = 0x1000;   // segment growth per span
constexpr std::uint32_t paragraph_size = 16;     // bytes per segment unit
constexpr std::size_t data_position = 9;
constexpr std::size_t data_record_overhead = 13;
constexpr std::size_t segment_record_length = 17;
constexpr char segment_record_head[] = ":02000002";
constexpr char end_of_file_record[] = ":00000001FF\r\n";
constexpr std::size_t end_of_file_length = sizeof end_of_file_record - 1;

unsigned two_complement(unsigned sum) { return (256 - (sum & 0xFF)) & 0xFF; }

unsigned sum_of_word(std::uint32_t word) { return ((word >> 8) & 0xFF) + (word & 0xFF); }

// The record is assembled in its place in the output buffer (reading a
// record back out of a buffer of its own would stall on the small stores
// that built it), then written there by commit_buffered.
inline bool assemble_and_write_data_record(output_stream& output, const std::uint8_t* data, std::size_t count,
                                           std::uint32_t segment_offset) {
  const std::size_t length = data_record_overhead + 2 * count;
  char* record = reserve_buffered(output, length);
  if (record == nullptr) return false;  // the output has failed: a short write
  record[0] = ':';
  const unsigned data_sum = put_data_digits(data, count, record + data_position);
  finish_intel_record(record, count, segment_offset, data_sum);
  commit_buffered(output, length);
  return true;
}

// Writes the data record for count bytes at segment_offset. A full block
// is assembled with its length known, so its copies are a few moves.
bool write_data_record(output_stream& output, const std::uint8_t* data, std::size_t count,
                       std::uint32_t segment_offset) {
  if (count == full_block_length) return assemble_and_write_data_record(output, data, full_block_length, segment_offset);
  return assemble_and_write_data_record(output, data, count, segment_offset);
}

}  // namespace

void finish_intel_record(char* record, std::size_t data_count, std::uint32_t segment_offset, unsigned data_sum) {
  char digits[hex32_text_size];
  format_hex8(static_cast<unsigned>(data_count), digits);
  std::memcpy(record + 1, digits, 2);
  format_hex32(segment_offset, digits);
  std::memcpy(record + 3, digits + 4, 4);
  record[7] = '0';
  record[8] = '0';
  const unsigned sum = static_cast<unsigned>(data_count) + sum_of_word(segment_offset) + data_sum;
  format_hex8(two_complement(sum), digits);
  char* tail = record + data_position + 2 * data_count;
  std::memcpy(tail, digits, 2);
  std::memcpy(tail + 2, record_line_end, line_end_length);
}

bool write_segment_record(output_stream& output, std::uint32_t segment) {
  record_buffer record;
  char digits[hex32_text_size];
  std::memcpy(record.data(), segment_record_head, 9);
  format_hex32(segment, digits);
  std::memcpy(record.data() + 9, digits + 4, 4);
  format_hex8(two_complement(0x02 + 0x02 + sum_of_word(segment)), digits);
  std::memcpy(record.data() + 13, digits, 2);
  std::memcpy(record.data() + 15, record_line_end, line_end_length);
  return write_record(output, record.data(), segment_record_length);
}

std::int16_t write_intel_hex(binary_source& input, output_stream& output, std::int16_t block_length,
                             std::uint32_t start_segment) {
  const std::size_t length = usable_block_length(block_length);
  if (!seek_binary(input, start_segment * paragraph_size)) {
    close_output(output);
    return seek_failed;
  }
  if (!write_segment_record(output, start_segment)) return write_short;
  std::uint32_t segment = start_segment;
  std::uint32_t segment_offset = 0;
  std::uint8_t block[max_block_length];
  for (;;) {
    const std::size_t count = read_block(input, block, length);
    if (count == 0) break;
    if (segment_offset >= segment_span) {
      segment += segment_step;
      if (!write_segment_record(output, segment)) return write_short;
      segment_offset = 0;
    }
    if (!write_data_record(output, block, count, segment_offset)) return write_short;
    segment_offset += static_cast<std::uint32_t>(count);
    if (count < length) break;
  }
  if (input.read_error) return read_failed;
  if (!write_record(output, end_of_file_record, end_of_file_length)) return write_short;
  close_binary(input);
  return write_ok;
}
