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
#include "record_jobs.h"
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

// The record is assembled in its place, in the output buffer or a job's
// text (reading a record back out of a buffer of its own would stall on
// the small stores that built it); returns its length.
inline std::size_t put_s_record(char* record, const s_family& family, char type, const std::uint8_t* data,
                                std::size_t count, std::uint32_t address) {
  record[0] = s_record_layout::start_code;
  record[s_record_layout::type_offset] = type;
  const unsigned data_sum = put_data_digits(data, count, record + family.head_length);
  finish_s_record(record, family.s_type, count, address, family.head_length, data_sum);
  return family.head_length + 2 * count + record_tail_length;
}

// A full block is assembled with its length known, so its copies are a few
// moves.
inline std::size_t put_s_block(char* record, const s_family& family, char type, const std::uint8_t* data,
                               std::size_t count, std::uint32_t address) {
  if (count == usual_record_length) {  // the family known too, so the address field is unrolled
    switch (family.s_type) {
      case 1: return put_s_record(record, s1_family, type, data, usual_record_length, address);
      case 2: return put_s_record(record, s2_family, type, data, usual_record_length, address);
      default: return put_s_record(record, s3_family, type, data, usual_record_length, address);
    }
  }
  return put_s_record(record, family, type, data, count, address);
}

bool write_s_record(output_stream& output, const s_family& family, char type, const std::uint8_t* data,
                    std::size_t count, std::uint32_t address) {
  char* record = reserve_buffered(output, family.head_length + 2 * count + record_tail_length);
  if (record == nullptr) return false;  // the output has failed: a short write
  commit_buffered(output, put_s_block(record, family, type, data, count, address));
  return true;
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
// Then the result, and the input closed after success.
std::int16_t finish_s_records(binary_source& input, output_stream& output, const record_plan& plan, std::int16_t chosen,
                              std::int16_t widest, std::uint64_t address_reached) {
  const bool given = plan.entry_given || plan.load_given;
  const std::uint64_t address =
      plan.entry_given ? plan.entry_address : (plan.load_given ? plan.load_address : address_reached);
  const s_family& family = family_of(given ? std::max(widest, s_type_for(chosen, address)) : widest);
  if (!write_s_record(output, family, family.end_type, nullptr, 0, static_cast<std::uint32_t>(address))) {
    return flushed_result(output, write_short);
  }
  const std::int16_t result = flushed_result(output, write_ok);
  if (result == write_ok) close_binary(input);
  return result;
}

// The jobs of the records (record_jobs.h): what the reading thread keeps,
// and what one job needs to make its records on its own.
struct s_jobs {
  std::int16_t chosen;
  std::size_t length;      // the record length
  std::size_t most_bytes;  // the bytes of a job's whole records
  std::uint64_t address;   // of the next job's first byte
  std::int16_t widest;
};

struct s_job {
  std::size_t wanted = 0;
  std::size_t count = 0;  // the bytes read for it
  std::size_t length = 0;
  std::int16_t chosen = 1;
  std::uint64_t address = 0;
};

// A job ends at 2^32, as a record does.
s_job open_job(const s_jobs& jobs) {
  s_job job;
  job.length = jobs.length;
  job.chosen = jobs.chosen;
  job.address = jobs.address;
  const std::uint64_t room = jobs.address < address_space_end ? address_space_end - jobs.address : jobs.length;
  job.wanted = room < jobs.most_bytes ? static_cast<std::size_t>(room) : jobs.most_bytes;
  return job;
}

// The types widen with the address, so the job's last record has its widest.
std::int16_t close_job(s_jobs& jobs, s_job& job, std::size_t count) {
  job.count = count;
  if (count == 0) return write_ok;
  if (job.address >= address_space_end) return address_space_exceeded;
  const std::uint64_t last_record = job.address + (count - 1) / job.length * job.length;
  jobs.widest = std::max(jobs.widest, s_type_for(jobs.chosen, last_record));
  jobs.address += count;
  return write_ok;
}

std::size_t format_job(const s_job& job, const std::uint8_t* bytes, char* text) {
  std::size_t length = 0;
  for (std::size_t done = 0; done < job.count;) {
    const std::size_t count = job.count - done < job.length ? job.count - done : job.length;
    const std::uint64_t address = job.address + done;
    const s_family& family = family_of(s_type_for(job.chosen, address));
    length +=
        put_s_block(text + length, family, family.data_type, bytes + done, count, static_cast<std::uint32_t>(address));
    done += count;
  }
  return length;
}

// The length of format_job's text: the records of each type, counted by
// the addresses where the types widen.
std::size_t job_text_length(const s_job& job) {
  if (job.count == 0) return 0;
  const std::uint64_t records = (job.count + job.length - 1) / job.length;
  const auto records_below = [&job, records](std::uint64_t limit) -> std::uint64_t {
    if (job.address >= limit) return 0;
    const std::uint64_t below = (limit - job.address + job.length - 1) / job.length;
    return below < records ? below : records;
  };
  const std::uint64_t s1_records = job.chosen < 2 ? records_below(s1_address_end) : 0;
  const std::uint64_t up_to_s2 = job.chosen < 3 ? records_below(s2_address_end) : 0;
  const std::uint64_t length = s1_records * (s1_family.head_length + record_tail_length) +
                               (up_to_s2 - s1_records) * (s2_family.head_length + record_tail_length) +
                               (records - up_to_s2) * (s3_family.head_length + record_tail_length) + 2 * job.count;
  return static_cast<std::size_t>(length);
}

}  // namespace

std::int16_t write_s_records(binary_source& input, output_stream& output, std::int16_t s_type, const record_plan& plan,
                             std::uint32_t start_address) {
  if (plan.skip_given) return write_s_records_on_one_thread(input, output, s_type, plan, start_address);
  const std::int16_t chosen = usable_s_type(s_type);
  if (!write_record(output, header_record, header_length)) return flushed_result(output, write_short);
  const std::size_t length = usable_record_length(plan.record_length);
  s_jobs jobs{chosen, length, length * job_records(length), plan.load_given ? plan.load_address : start_address,
              chosen};
  const std::int16_t result = write_record_jobs<s_job>(input, output, jobs);
  if (result != write_ok) return flushed_result(output, result);
  return finish_s_records(input, output, plan, chosen, jobs.widest, jobs.address);
}

std::int16_t write_s_records_on_one_thread(binary_source& input, output_stream& output, std::int16_t s_type,
                                           const record_plan& plan, std::uint32_t start_address) {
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
  if (!release_held_run(writing)) return flushed_result(output, write_short);
  return finish_s_records(input, output, plan, chosen, writing.widest, address);
}
