#include "records.h"

#include "hex_field.h"

unsigned put_data_digits(const std::uint8_t* data, std::size_t count, char* out) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    put_hex_byte(data[i], out + 2 * i);
    sum += data[i];
  }
  return sum;
}

bool write_record(output_stream& output, const char* record, std::size_t length) {
  return write_buffered(output, record, length) == length;
}

std::size_t usable_block_length(std::int16_t requested) {
  if (requested < 1) return 1;
  if (requested > max_block_length) return static_cast<std::size_t>(max_block_length);
  return static_cast<std::size_t>(requested);
}
