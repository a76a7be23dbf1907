// What both writers of image-to-hex share: the record line buffer, the block
// length, the results, and the data digits of a record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "binary_source.h"
#include "output_stream.h"

constexpr std::size_t record_buffer_size = 128;
constexpr std::int16_t driver_block_length = 16;  // what the driver always passes
constexpr std::int16_t max_block_length = 34;   // what the block buffer holds
constexpr char record_line_end[] = "\r\n";
constexpr std::size_t line_end_length = 2;

using record_buffer = std::array<char, record_buffer_size>;

// The writers' results.
enum write_result : std::int16_t {
  write_ok = 0,
  write_short = -1,      // a write to the output fell short
  seek_failed = -2,      // positioning the input at the start failed
  read_failed = -3,      // the input ended by a failed read
};

// Writes each byte as two uppercase digits from out on; returns the sum of
// the bytes, for the checksum.
unsigned put_data_digits(const std::uint8_t* data, std::size_t count, char* out);

// One write of the whole record; false when it fell short.
bool write_record(output_stream& output, const char* record, std::size_t length);

// A block length the block buffer can hold.
std::size_t usable_block_length(std::int16_t requested);

std::int16_t write_intel_hex(binary_source& input, output_stream& output, std::int16_t block_length,
                             std::uint32_t start_segment);
bool write_segment_record(output_stream& output, std::uint32_t segment);
// Completes the data record in record (":" and the data digits in place):
// count, address, type, checksum, CR LF. data_sum is the sum of the bytes.
void finish_intel_record(char* record, std::size_t data_count, std::uint32_t segment_offset, unsigned data_sum);

std::int16_t write_motorola_s(binary_source& input, output_stream& output, std::int16_t s_type,
                              std::int16_t block_length, std::uint32_t start_address);
// Completes the record whose type characters and data digits stand in
// record: count, address, checksum, CR LF. A data count of 0 makes an end
// record.
void finish_s_record(char* record, std::int16_t s_type, std::size_t data_count, std::uint32_t address,
                     std::size_t head_length, unsigned data_sum);
