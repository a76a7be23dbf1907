// Motorola S-record writer.
//
//   S007000048455820F3                            header, always the same
//   S1130100000102030405060708090A0B0C0D0E0F73    data record (S1, S2, S3)
//   ^ ^ ^   ^                               ^ ^
//   | | |   data, 2 digits a byte           | CR LF
//   | | |                                   checksum: ones' complement of
//   | | address: 4, 6 or 8 digits             the sum of count to data
//   | count: address bytes + data bytes + 1
//   type: "S1", "S2", "S3"
//   S9030114E7                                    end record (S9, S8, S7):
//                                                 the address one past the
//                                                 last byte converted
//
// Addresses are the bytes' offsets in the input file, or with a load
// address A the first byte's is A and the k-th after it A + k. Data
// records hold the record length each, the last what is left. The chosen type is the
// narrowest one used: a data record whose address does not fit it is
// written as S2 while its address fits 24 bits, otherwise as S3. The end
// record takes the type of the widest data record written and carries the
// offset reached in that type's width; an execution start address (or
// else the load address), where one is given, widens it as it needs.
#include <algorithm>
#include <cstring>

#include "hex_field.h"
#include "record_layout.h"
#include "writers.h"

namespace {

constexpr char header_record[] = "S007000048455820F3\r\n";
constexpr std::size_t header_length = sizeof header_record - 1;
constexpr std::size_t record_tail_length = 4;  // checksum and CR LF

struct s_family {
  std::int16_t s_type;
  char data_type;
  char end_type;
  std::size_t head_length;  // type, count and address characters
};

constexpr s_family make_family(std::int16_t s_type) {
  return {s_type, static_cast<char>('0' + s_type), static_cast<char>('0' + 10 - s_type),
          s_record_layout::data_offset(static_cast<std::size_t>(s_type) + 1)};
}

constexpr s_family s1_family = make_family(1);
constexpr s_family s2_family = make_family(2);
constexpr s_family s3_family = make_family(3);

constexpr std::uint32_t s1_address_end = 0x10000;
constexpr std::uint32_t s2_address_end = 0x1000000;

// S-types beyond 1 to 3 cannot reach the writer from the driver; they are
// treated as the nearest family so that no field grows past its buffer.
std::int16_t usable_s_type(std::int16_t s_type) {
  return s_type < 1 ? std::int16_t{1} : (s_type > 3 ? std::int16_t{3} : s_type);
}

// The narrowest type at least as wide as s_type whose field holds address.
std::int16_t s_type_for(std::int16_t s_type, std::uint64_t address) {
  if (address >= s2_address_end) return 3;
  if (address >= s1_address_end && s_type < 2) return 2;
  return s_type;
}

const s_family& family_of(std::int16_t s_type) {
  switch (s_type) {
    case 1: return s1_family;
    case 2: return s2_family;
    default: return s3_family;
  }
}

// The record is assembled in its place in the output buffer (reading a
// record back out of a buffer of its own would stall on the small stores
// that built it), then written there by commit_buffered.
inline bool assemble_and_write_s_record(output_stream& output, const s_family& family, char type,
                                        const std::uint8_t* data, std::size_t count, std::uint32_t address) {
  const std::size_t length = family.head_length + 2 * count + record_tail_length;
  char* record = reserve_buffered(output, length);
  if (record == nullptr) return false;  // the output has failed: a short write
  record[0] = s_record_layout::start_code;
  record[s_record_layout::type_offset] = type;
  const unsigned data_sum = put_data_digits(data, count, record + family.head_length);
  finish_s_record(record, family.s_type, count, address, family.head_length, data_sum);
  commit_buffered(output, length);
  return true;
}

// A full block is assembled with its length known, so its copies are a few
// moves.
bool write_s_record(output_stream& output, const s_family& family, char type, const std::uint8_t* data,
                    std::size_t count, std::uint32_t address) {
  if (count == kernel_block_length) {  // the family known too, so the address field is unrolled
    switch (family.s_type) {
      case 1: return assemble_and_write_s_record(output, s1_family, type, data, kernel_block_length, address);
      case 2: return assemble_and_write_s_record(output, s2_family, type, data, kernel_block_length, address);
      default: return assemble_and_write_s_record(output, s3_family, type, data, kernel_block_length, address);
    }
  }
  return assemble_and_write_s_record(output, family, type, data, count, address);
}

}  // namespace

void finish_s_record(char* record, std::int16_t s_type, std::size_t data_count, std::uint32_t address,
                     std::size_t head_length, unsigned data_sum) {
  const auto address_bytes = static_cast<std::size_t>(s_type + 1);
  const unsigned count = static_cast<unsigned>(data_count + address_bytes + 1);
  put_hex_byte(static_cast<std::uint8_t>(count), record + s_record_layout::count_offset);
  unsigned sum = count + data_sum;
  char* field = record + s_record_layout::address_offset;
  for (std::size_t i = address_bytes; i-- > 0; field += 2) {  // the low bytes, most significant first
    const auto byte = static_cast<std::uint8_t>(address >> (8 * i));
    put_hex_byte(byte, field);
    sum += byte;
  }
  char* tail = record + head_length + 2 * data_count;
  put_hex_byte(static_cast<std::uint8_t>(255 - (sum & 0xFF)), tail);
  std::memcpy(tail + 2, record_line_end, line_end_length);
}

std::int16_t write_motorola_s(binary_source& input, output_stream& output, std::int16_t s_type, const record_plan& plan,
                              std::uint32_t start_address) {
  if (!seek_binary(input, start_address)) {
    close_output(output);
    return seek_failed;
  }
  return write_s_records(input, output, s_type, plan, start_address);
}

namespace {

// What a writing keeps between records: the widest type written, and the
// run of skipped records held back.
struct s_writing {
  output_stream& output;
  const record_plan& plan;
  std::int16_t chosen;
  std::size_t length;  // the record length
  std::int16_t widest;
  held_run held;
};

bool write_data_record(s_writing& writing, std::uint64_t address, const std::uint8_t* data, std::size_t count) {
  const std::int16_t type = s_type_for(writing.chosen, address);
  if (type > writing.widest) writing.widest = type;
  const s_family& family = family_of(type);
  return write_s_record(writing.output, family, family.data_type, data, count, static_cast<std::uint32_t>(address));
}

// Writes the held run after all, when it fell short of being left out: the
// records it was read as.
bool release_held_run(s_writing& writing) {
  const held_run run = writing.held;
  writing.held = {};
  if (run.bytes == 0 || run.dropped) return true;
  std::uint8_t block[max_block_length];
  std::memset(block, writing.plan.skip_byte, sizeof block);
  for (std::uint64_t address = run.start, left = run.bytes; left > 0;) {
    const std::size_t count = left < writing.length ? static_cast<std::size_t>(left) : writing.length;
    if (!write_data_record(writing, address, block, count)) return false;
    address += count;
    left -= count;
  }
  return true;
}

// The end record: the execution start address or the load address where
// one is given, in the type that holds it; otherwise the address reached.
bool write_end_record(s_writing& writing, std::uint64_t address_reached) {
  if (!release_held_run(writing)) return false;
  const record_plan& plan = writing.plan;
  const bool given = plan.entry_given || plan.load_given;
  const std::uint64_t address =
      plan.entry_given ? plan.entry_address : (plan.load_given ? plan.load_address : address_reached);
  const std::int16_t type = given ? std::max(writing.widest, s_type_for(writing.chosen, address)) : writing.widest;
  const s_family& family = family_of(type);
  return write_s_record(writing.output, family, family.end_type, nullptr, 0, static_cast<std::uint32_t>(address));
}

}  // namespace

std::int16_t write_s_records(binary_source& input, output_stream& output, std::int16_t s_type, const record_plan& plan,
                             std::uint32_t start_address) {
  const std::int16_t chosen = usable_s_type(s_type);
  s_writing writing{output, plan, chosen, usable_record_length(plan.record_length), chosen, {}};
  if (!write_record(output, header_record, header_length)) return flushed_result(output, write_short);
  std::uint64_t address = plan.load_given ? plan.load_address : start_address;
  std::uint8_t block[max_block_length];
  for (;;) {
    const std::uint64_t room = address < address_space_end ? address_space_end - address : writing.length;
    const std::size_t wanted = room < writing.length ? static_cast<std::size_t>(room) : writing.length;
    const std::size_t count = read_block(input, block, wanted);
    if (count == 0) break;
    if (address >= address_space_end) return flushed_result(output, address_space_exceeded);
    if (!hold_skipped_record(plan, writing.held, address, block, count) &&
        !(release_held_run(writing) && write_data_record(writing, address, block, count))) {
      return flushed_result(output, write_short);
    }
    address += count;
    if (count < wanted) break;
  }
  if (input.read_error) return flushed_result(output, read_failed);
  if (!write_end_record(writing, address)) return flushed_result(output, write_short);
  const std::int16_t result = flushed_result(output, write_ok);
  if (result == write_ok) close_binary(input);
  return result;
}
