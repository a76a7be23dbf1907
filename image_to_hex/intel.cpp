// Intel HEX writer.
//
//   :020000021234B6                               extended segment address
//   :020000040012E8                               extended linear address
//   :10000000000102030405060708090A0B0C0D0E0F78   data record
//   ^ ^ ^   ^ ^                               ^ ^
//   | | |   | data, 2 digits a byte           | CR LF
//   | | |   type: 00 data, 01 end of file,    checksum: two's complement of
//   | | |         02 segment, 04 linear          the sum of count to data
//   | | address: the low 16 bits of the record's load address
//   | count: data bytes, 1 to the record length (16 unless chosen)
//   ":"
//   :00000001FF                                   end of file
//
// The input is read from file offset segment x 16 (32-bit, so it wraps).
// Every byte's load address is its offset in the file, or with a load
// address A the first byte's is A and the k-th after it A + k; the first
// segment is then A >> 4 and the first record address A & 0xF. While the
// segment fits in 16 bits, each 64 KB stretch gets a segment record 0x1000
// higher; the stretch whose segment would not fit (or a first segment that
// does not) switches to linear addressing for the rest of the file: a
// segment record of 0, then a linear record with the upper 16 bits of the
// load address wherever they change. With linear records only, there is
// no segment record at all. A record ends where its stretch ends, so its
// 16-bit address never wraps; a new stretch's records are written only
// when a byte follows its boundary (with records left out, when a record
// of it is written). An execution start address makes a start record (03
// or 05) before the end record.
#include <algorithm>
#include <cstring>

#include "hex_field.h"
#include "record_jobs.h"
#include "record_layout.h"
#include "writers.h"

namespace {

enum class intel_record_type : std::uint8_t {
  data = 0x00,
  end_of_file = 0x01,
  extended_segment_address = 0x02,
  start_segment_address = 0x03,
  extended_linear_address = 0x04,
  start_linear_address = 0x05,
};

constexpr std::uint32_t segment_step = 0x1000;            // segment growth per 64 KB stretch
constexpr std::uint32_t max_segment = 0xFFFF;             // what a segment record holds
constexpr std::uint32_t paragraph_size = 16;              // bytes per segment unit
constexpr std::size_t address_word_length = 2;            // data bytes of a segment or linear record
constexpr std::size_t start_record_length = 4;            // data bytes of a start record
constexpr std::uint32_t max_real_mode_address = 0xFFFFF;  // what a segment and an offset reach
// ":", count, address, type, checksum, CR LF
constexpr std::size_t intel_record_overhead = intel_layout::data_offset + 2 + line_end_length;

unsigned two_complement(unsigned sum) { return (256 - (sum & 0xFF)) & 0xFF; }

// Where the record addresses of the current 64 KB stretch count from.
struct intel_stretch {
  bool linear = false;
  std::uint32_t segment = 0;      // while segmented
  std::uint64_t record_base = 0;  // load address of record address 0
};

std::uint64_t stretch_end(const intel_stretch& stretch) { return stretch.record_base + address_span; }

// The first stretch: segmented while the segment fits in 16 bits, unless
// linear records are asked for.
intel_stretch opening_stretch(std::uint32_t segment, std::uint64_t load_address, bool linear_only) {
  if (!linear_only && segment <= max_segment) return {false, segment, std::uint64_t{segment} * paragraph_size};
  return {true, 0, load_address & ~std::uint64_t{address_span - 1}};
}

// The stretch that begins at load_address, the end of current.
intel_stretch next_stretch(const intel_stretch& current, std::uint64_t load_address) {
  if (!current.linear && current.segment + segment_step <= max_segment) {
    return {false, current.segment + segment_step, load_address};
  }
  return {true, 0, load_address & ~std::uint64_t{address_span - 1}};
}

// The one record builder: the whole record, CR LF included, from record
// on; returns its length.
inline std::size_t put_intel_record(char* record, intel_record_type type, std::uint16_t address,
                                    const std::uint8_t* data, std::size_t count) {
  using namespace intel_layout;
  record[0] = start_code;
  put_hex_byte(static_cast<std::uint8_t>(count), record + count_offset);
  put_hex_byte(static_cast<std::uint8_t>(address >> 8), record + address_offset);
  put_hex_byte(static_cast<std::uint8_t>(address & 0xFF), record + address_offset + 2);
  put_hex_byte(static_cast<std::uint8_t>(type), record + type_offset);
  const unsigned data_sum = count == 0 ? 0 : put_data_digits(data, count, record + data_offset);
  const unsigned sum =
      static_cast<unsigned>(count) + (address >> 8) + (address & 0xFFu) + static_cast<unsigned>(type) + data_sum;
  char* tail = record + data_offset + 2 * count;
  put_hex_byte(static_cast<std::uint8_t>(two_complement(sum)), tail);
  std::memcpy(tail + 2, record_line_end, line_end_length);
  return intel_record_overhead + 2 * count;
}

// The record is assembled in its place in the output buffer (reading a
// record back out of a buffer of its own would stall on the small stores
// that built it), then written there by commit_buffered.
inline bool write_intel_record(output_stream& output, intel_record_type type, std::uint16_t address,
                               const std::uint8_t* data, std::size_t count) {
  char* record = reserve_buffered(output, intel_record_overhead + 2 * count);
  if (record == nullptr) return false;  // the output has failed: a short write
  commit_buffered(output, put_intel_record(record, type, address, data, count));
  return true;
}

// A full block is assembled with its length known, so its copies are a few
// moves.
inline std::size_t put_data_record(char* record, std::uint16_t address, const std::uint8_t* data, std::size_t count) {
  if (count == usual_record_length) {
    return put_intel_record(record, intel_record_type::data, address, data, usual_record_length);
  }
  return put_intel_record(record, intel_record_type::data, address, data, count);
}

bool write_data_record(output_stream& output, std::uint16_t address, const std::uint8_t* data, std::size_t count) {
  char* record = reserve_buffered(output, intel_record_overhead + 2 * count);
  if (record == nullptr) return false;  // the output has failed: a short write
  commit_buffered(output, put_data_record(record, address, data, count));
  return true;
}

std::size_t put_address_record(char* record, intel_record_type type, std::uint32_t value) {
  const std::uint8_t word[address_word_length] = {static_cast<std::uint8_t>(value >> 8),
                                                  static_cast<std::uint8_t>(value & 0xFF)};
  return put_intel_record(record, type, 0, word, address_word_length);
}

// The records that open a stretch: its segment, or for the first linear
// stretch a segment of 0 (so that no segment from before stays in force;
// not with linear records only) and then the upper 16 bits of its load
// addresses.
std::size_t put_stretch_records(char* records, const intel_stretch& previous, const intel_stretch& stretch, bool first,
                                bool linear_only) {
  if (!stretch.linear) return put_address_record(records, intel_record_type::extended_segment_address, stretch.segment);
  std::size_t length = 0;
  if (!linear_only && (first || !previous.linear)) {
    length = put_address_record(records, intel_record_type::extended_segment_address, 0);
  }
  return length + put_address_record(records + length, intel_record_type::extended_linear_address,
                                     static_cast<std::uint32_t>(stretch.record_base >> 16));
}

constexpr std::size_t stretch_records_length = 2 * (intel_record_overhead + 2 * address_word_length);

bool write_stretch_records(output_stream& output, const intel_stretch& previous, const intel_stretch& stretch,
                           bool first, bool linear_only) {
  char* records = reserve_buffered(output, stretch_records_length);
  if (records == nullptr) return false;  // the output has failed: a short write
  commit_buffered(output, put_stretch_records(records, previous, stretch, first, linear_only));
  return true;
}

bool same_stretch(const intel_stretch& a, const intel_stretch& b) {
  return a.linear == b.linear && a.segment == b.segment && a.record_base == b.record_base;
}

// What a writing keeps between records: the stretch whose address records
// were written last (a stretch all of whose records are left out gets
// none), and the run of skipped records held back.
struct intel_writing {
  output_stream& output;
  const record_plan& plan;
  std::size_t length;  // the record length
  intel_stretch written;
  bool linear_written = false;  // an extended linear address record was written
  held_run held;
  intel_stretch held_stretch;  // the stretch of the held run's first record
};

bool write_stretch_and_record(intel_writing& writing, const intel_stretch& stretch, std::uint64_t load_address,
                              const std::uint8_t* data, std::size_t count) {
  if (!same_stretch(writing.written, stretch)) {
    if (!write_stretch_records(writing.output, writing.written, stretch, false, writing.plan.linear)) return false;
    writing.written = stretch;
    writing.linear_written = writing.linear_written || stretch.linear;
  }
  const auto address = static_cast<std::uint16_t>(load_address - stretch.record_base);
  return write_data_record(writing.output, address, data, count);
}

// Writes the held run after all, when it fell short of being left out: the
// records it was read as, each in its stretch.
bool release_held_run(intel_writing& writing) {
  const held_run run = writing.held;
  writing.held = {};
  if (run.bytes == 0 || run.dropped) return true;
  std::uint8_t block[max_block_length];
  std::memset(block, writing.plan.skip_byte, sizeof block);
  intel_stretch stretch = writing.held_stretch;
  for (std::uint64_t address = run.start, left = run.bytes; left > 0;) {
    if (address == stretch_end(stretch)) stretch = next_stretch(stretch, address);
    const std::uint64_t room = std::min(stretch_end(stretch) - address, left);
    const std::size_t count = room < writing.length ? static_cast<std::size_t>(room) : writing.length;
    if (!write_stretch_and_record(writing, stretch, address, block, count)) return false;
    address += count;
    left -= count;
  }
  return true;
}

// A data record of the stretch: held back while it may belong to a run
// that is left out, written otherwise.
bool take_data_record(intel_writing& writing, const intel_stretch& stretch, std::uint64_t load_address,
                      const std::uint8_t* data, std::size_t count) {
  if (hold_skipped_record(writing.plan, writing.held, load_address, data, count)) {
    if (writing.held.bytes == count) writing.held_stretch = stretch;
    return true;
  }
  return release_held_run(writing) && write_stretch_and_record(writing, stretch, load_address, data, count);
}

// The start record an execution start address asks for: linear (05) in a
// file with linear records or for an address above 1 MiB, otherwise a
// segment and an offset (03).
bool write_start_record(output_stream& output, std::uint32_t entry, bool linear_written) {
  if (linear_written || entry > max_real_mode_address) {
    const std::uint8_t linear[start_record_length] = {
        static_cast<std::uint8_t>(entry >> 24), static_cast<std::uint8_t>(entry >> 16),
        static_cast<std::uint8_t>(entry >> 8), static_cast<std::uint8_t>(entry)};
    return write_intel_record(output, intel_record_type::start_linear_address, 0, linear, start_record_length);
  }
  const std::uint32_t segment = entry / paragraph_size;
  const std::uint32_t offset = entry % paragraph_size;
  const std::uint8_t segmented[start_record_length] = {static_cast<std::uint8_t>(segment >> 8),
                                                       static_cast<std::uint8_t>(segment), 0,
                                                       static_cast<std::uint8_t>(offset)};
  return write_intel_record(output, intel_record_type::start_segment_address, 0, segmented, start_record_length);
}

// What follows the data: the start record, the end record; then the
// result, and the input closed after success.
std::int16_t finish_intel_hex(binary_source& input, output_stream& output, const record_plan& plan,
                              bool linear_written) {
  if (plan.entry_given && !write_start_record(output, plan.entry_address, linear_written)) {
    return flushed_result(output, write_short);
  }
  if (!write_intel_record(output, intel_record_type::end_of_file, 0, nullptr, 0)) {
    return flushed_result(output, write_short);
  }
  const std::int16_t result = flushed_result(output, write_ok);
  if (result == write_ok) close_binary(input);
  return result;
}

// Where the records of the first load address begin: the stretch, its
// records written.
struct intel_opening {
  std::uint64_t load_address;
  intel_stretch stretch;
};

intel_opening open_intel_hex(const record_plan& plan, std::uint32_t start_segment) {
  // Without a load address, the file offset: a 32-bit product, so it wraps.
  const std::uint64_t load_address = plan.load_given ? plan.load_address : start_segment * paragraph_size;
  const std::uint32_t first_segment = plan.load_given ? plan.load_address / paragraph_size : start_segment;
  return {load_address, opening_stretch(first_segment, load_address, plan.linear)};
}

// The jobs of the records (record_jobs.h): what the reading thread keeps,
// and what one job needs to make its records on its own.
struct intel_jobs {
  std::size_t length;      // the record length
  std::size_t most_bytes;  // the bytes of a job's whole records
  bool linear_only;
  std::uint64_t load_address;  // of the next job's first byte
  intel_stretch stretch;       // the stretch of the last byte read
  bool linear_written;
};

struct intel_job {
  std::size_t wanted = 0;
  std::size_t count = 0;  // the bytes read for it
  std::size_t length = 0;
  bool linear_only = false;
  std::uint64_t load_address = 0;
  bool opens_stretch = false;  // it begins a stretch, whose records come first
  intel_stretch previous;
  intel_stretch stretch;
};

// A job never runs past its stretch, so its records are those one by one.
intel_job open_job(const intel_jobs& jobs) {
  intel_job job;
  job.length = jobs.length;
  job.linear_only = jobs.linear_only;
  job.load_address = jobs.load_address;
  job.previous = jobs.stretch;
  job.opens_stretch = jobs.load_address == stretch_end(jobs.stretch);
  job.stretch = job.opens_stretch ? next_stretch(jobs.stretch, jobs.load_address) : jobs.stretch;
  const std::uint64_t room = stretch_end(job.stretch) - jobs.load_address;
  job.wanted = room < jobs.most_bytes ? static_cast<std::size_t>(room) : jobs.most_bytes;
  return job;
}

std::int16_t close_job(intel_jobs& jobs, intel_job& job, std::size_t count) {
  job.count = count;
  if (count == 0) return write_ok;
  if (job.load_address >= address_space_end) return address_space_exceeded;  // a stretch ends at 2^32
  jobs.stretch = job.stretch;
  jobs.linear_written = jobs.linear_written || job.stretch.linear;
  jobs.load_address += count;
  return write_ok;
}

std::size_t format_job(const intel_job& job, const std::uint8_t* bytes, char* text) {
  if (job.count == 0) return 0;
  std::size_t length = 0;
  if (job.opens_stretch) length = put_stretch_records(text, job.previous, job.stretch, false, job.linear_only);
  for (std::size_t done = 0; done < job.count;) {
    const std::size_t count = job.count - done < job.length ? job.count - done : job.length;
    const auto address = static_cast<std::uint16_t>(job.load_address + done - job.stretch.record_base);
    length += put_data_record(text + length, address, bytes + done, count);
    done += count;
  }
  return length;
}

// The length of format_job's text.
std::size_t job_text_length(const intel_job& job) {
  if (job.count == 0) return 0;
  char scratch[stretch_records_length];
  const std::size_t opening =
      job.opens_stretch ? put_stretch_records(scratch, job.previous, job.stretch, false, job.linear_only) : 0;
  const std::size_t records = (job.count + job.length - 1) / job.length;
  return opening + records * intel_record_overhead + 2 * job.count;
}

}  // namespace

std::int16_t write_intel_hex(binary_source& input, output_stream& output, const record_plan& plan,
                             std::uint32_t start_segment) {
  if (!seek_binary(input, start_segment * paragraph_size)) {
    close_output(output);
    return seek_failed;
  }
  return write_intel_records(input, output, plan, start_segment);
}

std::int16_t write_intel_records(binary_source& input, output_stream& output, const record_plan& plan,
                                 std::uint32_t start_segment) {
  if (plan.skip_given) return write_intel_records_on_one_thread(input, output, plan, start_segment);
  const intel_opening opening = open_intel_hex(plan, start_segment);
  if (!write_stretch_records(output, opening.stretch, opening.stretch, true, plan.linear)) {
    return flushed_result(output, write_short);
  }
  const std::size_t length = usable_record_length(plan.record_length);
  intel_jobs jobs{length,          length * job_records(length), plan.linear, opening.load_address,
                  opening.stretch, opening.stretch.linear};
  const std::int16_t result = write_record_jobs<intel_job>(input, output, jobs);
  if (result != write_ok) return flushed_result(output, result);
  return finish_intel_hex(input, output, plan, jobs.linear_written);
}

std::int16_t write_intel_records_on_one_thread(binary_source& input, output_stream& output, const record_plan& plan,
                                               std::uint32_t start_segment) {
  const intel_opening opening = open_intel_hex(plan, start_segment);
  std::uint64_t load_address = opening.load_address;
  intel_stretch stretch = opening.stretch;
  intel_writing writing{output, plan, usable_record_length(plan.record_length), stretch, stretch.linear, {}, stretch};
  if (!write_stretch_records(output, stretch, stretch, true, plan.linear)) return flushed_result(output, write_short);
  std::uint8_t block[max_block_length];
  for (;;) {
    if (load_address == stretch_end(stretch)) stretch = next_stretch(stretch, load_address);
    const std::uint64_t room = stretch_end(stretch) - load_address;
    const std::size_t wanted = room < writing.length ? static_cast<std::size_t>(room) : writing.length;
    const std::size_t count = read_block(input, block, wanted);
    if (count == 0) break;
    if (load_address >= address_space_end) return flushed_result(output, address_space_exceeded);
    if (!take_data_record(writing, stretch, load_address, block, count)) return flushed_result(output, write_short);
    load_address += count;
    if (count < wanted) break;
  }
  if (input.read_error) return flushed_result(output, read_failed);
  if (!release_held_run(writing)) return flushed_result(output, write_short);
  return finish_intel_hex(input, output, plan, writing.linear_written);
}
