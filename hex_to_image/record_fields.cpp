/*
 * Parses fields character by character and stores runs pair by pair, as the reference for the fast
 * paths.
 */
#include "record_fields.h"

std::uint32_t parse_line_field_plain(const line_text& line, std::size_t offset, std::size_t width) {
  char field[hex32_digits + 1] = {};
  // width must not exceed 8, so that the zeroed last element still ends the string.
  for (std::size_t i = 0; i < width && offset + i < line.length; ++i) field[i] = line.text[offset + i];
  return parse_hex32(field);
}

pair_run store_pair_run_plain(image_buffer& image, full_address address, const line_text& line, std::size_t offset,
                              std::uint32_t count) {
  pair_run run;
  for (std::uint32_t j = 0; j < count; ++j) {
    const std::size_t at = offset + 2 * static_cast<std::size_t>(j);
    const auto byte = static_cast<std::uint8_t>(parse_line_field_plain(line, at, 2));
    store_image_byte(image, address + j, byte);
    // The byte is stored either way; only the sums depend on this. "7F" adds 127 to byte_sum and 7
    // + 15 = 22 to digit_sum.
    if (are_hex_digits(line, at, 2)) {
      run.byte_sum += byte;
      run.digit_sum += sum_digit_values(line, at, 2);
    } else {
      run.all_digits = false;
    }
  }
  return run;
}
