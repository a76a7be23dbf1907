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

constexpr std::size_t slice_bytes = 8;

// Slicing by eight: table k gives the register change of a byte followed
// by k zero bytes, so eight bytes take eight independent look-ups instead
// of a chain of eight.
using slice_tables = std::array<std::array<std::uint32_t, 256>, slice_bytes>;

constexpr slice_tables make_slice_tables() {
  slice_tables tables{};
  tables[0] = crc32_tables::byte_table;
  for (std::size_t k = 1; k < slice_bytes; ++k) {
    for (std::size_t value = 0; value < 256; ++value) tables[k][value] = step_register(tables[k - 1][value], 0);
  }
  return tables;
}

constexpr slice_tables slices = make_slice_tables();

// Eight bytes, the first in the low bits (one load where the machine is
// little-endian, byte by byte on any other).
std::uint64_t load_eight_bytes(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < slice_bytes; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
  return word;
}

std::uint32_t step_eight_bytes(std::uint32_t reg, const std::uint8_t* bytes) {
  const std::uint64_t word = load_eight_bytes(bytes) ^ reg;
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < slice_bytes; ++i) next ^= slices[slice_bytes - 1 - i][word >> (8 * i) & 0xFF];
  return next;
}

}  // namespace

std::uint32_t update_crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t reg = ~crc;
  std::size_t i = 0;
  for (; i + slice_bytes <= count; i += slice_bytes) reg = step_eight_bytes(reg, bytes + i);
  for (; i < count; ++i) reg = step_register(reg, bytes[i]);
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
