#include "crc32.h"

namespace {

// One byte into the register (not inverted).
constexpr std::uint32_t step_register(std::uint32_t reg, std::uint8_t byte) {
  return reg >> 8 ^ crc32_tables::byte_table[(reg ^ byte) & 0xFF];
}

// A map of the register over GF(2): reg -> matrix * reg + offset, the matrix
// as the images of the 32 single bits. One byte of a fixed value is such a
// map (the byte table is linear), and so is any number of them.
struct register_map {
  std::array<std::uint32_t, crc32_register_bits> columns{};
  std::uint32_t offset = 0;
};

constexpr std::uint32_t apply_linear(const register_map& map, std::uint32_t reg) {
  std::uint32_t result = 0;
  for (std::size_t bit = 0; reg != 0; ++bit, reg >>= 1) {
    if ((reg & 1) != 0) result ^= map.columns[bit];
  }
  return result;
}

constexpr std::uint32_t apply_map(const register_map& map, std::uint32_t reg) {
  return apply_linear(map, reg) ^ map.offset;
}

// first, then second.
constexpr register_map compose_maps(const register_map& first, const register_map& second) {
  register_map result;
  for (std::size_t bit = 0; bit < crc32_register_bits; ++bit)
    result.columns[bit] = apply_linear(second, first.columns[bit]);
  result.offset = apply_map(second, first.offset);
  return result;
}

constexpr register_map identity_map() {
  register_map map;
  for (std::size_t bit = 0; bit < crc32_register_bits; ++bit) map.columns[bit] = std::uint32_t{1} << bit;
  return map;
}

// The map of one byte of the value fill: a zero byte's linear part, and the
// fill's table entry as the offset.
constexpr register_map fill_byte_map(std::uint8_t fill) {
  register_map map;
  for (std::size_t bit = 0; bit < crc32_register_bits; ++bit) {
    map.columns[bit] = step_register(std::uint32_t{1} << bit, 0);
  }
  map.offset = crc32_tables::byte_table[fill];
  return map;
}

}  // namespace

std::uint32_t update_crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t reg = ~crc;
  for (std::size_t i = 0; i < count; ++i) reg = step_register(reg, bytes[i]);
  return ~reg;
}

std::uint32_t extend_crc32_with_fill(std::uint32_t crc, std::uint64_t count, std::uint8_t fill) {
  // Square and multiply: the maps of 1, 2, 4, ... fill bytes, taken where
  // count has a bit (powers of one map commute, so the order is free).
  register_map power = fill_byte_map(fill);
  register_map total = identity_map();
  for (; count != 0; count >>= 1) {
    if ((count & 1) != 0) total = compose_maps(total, power);
    if (count > 1) power = compose_maps(power, power);
  }
  return ~apply_map(total, ~crc);
}
