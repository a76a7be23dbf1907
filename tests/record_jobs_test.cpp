// The records made in jobs on two threads are the records made one by one:
// the same bytes and the same result for every format and record plan, at
// the sizes where jobs and stretches begin and end, after a failed read and
// after an output that takes only part of the records.
#include "record_jobs.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform.h"
#include "scratch_folder.h"
#include "writer_run.h"

namespace {

struct plan_case {
  const char* name;
  record_plan plan;
  std::uint32_t start;  // the start text's value
};

record_plan plan_with(std::size_t length, bool load_given = false, std::uint32_t load = 0, bool linear = false) {
  record_plan plan;
  plan.record_length = length;
  plan.load_given = load_given;
  plan.load_address = load;
  plan.linear = linear;
  return plan;
}

std::vector<plan_case> plan_cases() {
  record_plan entry = plan_with(16, true, 0xF8000);  // linear records from 0x100000: a 05 record
  entry.entry_given = true;
  entry.entry_address = 0x12345;
  return {
      {"default", plan_with(16), 0},
      {"from_a_start", plan_with(16), 0x10},
      {"length_1", plan_with(1), 0},
      {"length_7_at_0x1FFF8", plan_with(7, true, 0x1FFF8), 0},
      {"length_250_linear", plan_with(250, true, 0x123, true), 0},
      {"segments_into_linear_at_0xF8000", plan_with(32, true, 0xF8000), 0},
      {"linear_at_0x08000000", plan_with(16, true, 0x08000000), 0},
      {"with_an_entry", entry, 0},
      {"up_to_2_to_the_32", plan_with(16, true, 0xFFFF0000), 0},
      {"past_2_to_the_32", plan_with(7, true, 0xFFFFFF00), 0},
  };
}

writer_run run_on_one_thread(int format, const std::string& bytes, std::uint32_t start, const record_plan& plan,
                             std::size_t room, bool input_fails) {
  writer_run run;
  binary_source input = make_memory_binary_source(bytes.data(), bytes.size(), input_fails);
  output_stream output = make_memory_output(run.output, room);
  const std::uint64_t offset = format == 0 ? std::uint64_t{start} * 16 : start;
  if (!seek_binary(input, offset)) return run;
  run.result = format == 0
                   ? write_intel_records_on_one_thread(input, output, plan, start)
                   : write_s_records_on_one_thread(input, output, static_cast<std::int16_t>(format), plan, start);
  return run;
}

// Around the 64 KB of a job and of a stretch, and jobs enough for both threads.
const std::size_t input_sizes[] = {0, 1, 65535, 65536, 65537, 3 * 65536 + 5, 300 * 1024};

TEST(record_jobs, make_the_records_made_one_by_one) {
  const std::string bytes = random_bytes(300 * 1024, 41);
  for (const auto& c : plan_cases()) {
    for (int format = 0; format <= 3; ++format) {
      for (std::size_t size : input_sizes) {
        const std::string input = bytes.substr(0, size);
        const writer_run jobs = run_writer(format, input, c.start, unlimited_room, false, c.plan);
        const writer_run one = run_on_one_thread(format, input, c.start, c.plan, unlimited_room, false);
        EXPECT_EQ(jobs.result, one.result) << c.name << " format " << format << ", " << size << " bytes";
        EXPECT_TRUE(jobs.output == one.output) << c.name << " format " << format << ", " << size << " bytes";
      }
    }
  }
}

TEST(record_jobs, fail_as_the_records_made_one_by_one) {
  const std::string input = random_bytes(300 * 1024, 43);
  for (const auto& c : plan_cases()) {
    for (int format = 0; format <= 3; ++format) {
      // A read that fails at the end, and outputs that take none, part of a
      // record, part of the second job, or all but the last byte.
      const writer_run full = run_on_one_thread(format, input, c.start, c.plan, unlimited_room, false);
      for (std::size_t room : {std::size_t{0}, std::size_t{30}, std::size_t{150000}, full.output.size() - 1}) {
        const writer_run jobs = run_writer(format, input, c.start, room, false, c.plan);
        const writer_run one = run_on_one_thread(format, input, c.start, c.plan, room, false);
        EXPECT_EQ(jobs.result, one.result) << c.name << " format " << format << ", room " << room;
        EXPECT_TRUE(jobs.output == one.output) << c.name << " format " << format << ", room " << room;
      }
      const writer_run jobs = run_writer(format, input, c.start, unlimited_room, true, c.plan);
      const writer_run one = run_on_one_thread(format, input, c.start, c.plan, unlimited_room, true);
      EXPECT_EQ(jobs.result, one.result) << c.name << " format " << format << ", failed read";
      EXPECT_TRUE(jobs.output == one.output) << c.name << " format " << format << ", failed read";
    }
  }
}

// Into a new file, each job's text at the offset the closed form gives it.
TEST(record_jobs, written_at_offsets_make_the_records_made_one_by_one) {
  if (!writes_at_offsets()) GTEST_SKIP() << "this system's runs write in order";
  scratch_folder folder;
  const std::string bytes = random_bytes(300 * 1024, 47);
  for (const auto& c : plan_cases()) {
    for (int format = 0; format <= 3; ++format) {
      for (std::size_t size : {std::size_t{0}, std::size_t{65537}, std::size_t{300 * 1024}}) {
        const std::string input = bytes.substr(0, size);
        const int fd = create_for_writing(folder.path("out.hex"));
        ASSERT_GE(fd, 0);
        output_stream output = make_fd_output(fd);
        output.at_offsets = true;
        binary_source source = make_memory_binary_source(input.data(), input.size());
        const std::int16_t result =
            output_formats.at(static_cast<std::size_t>(format)).write(source, output, c.plan, c.start);
        close_output(output);
        const writer_run one = run_on_one_thread(format, input, c.start, c.plan, unlimited_room, false);
        EXPECT_EQ(result, one.result) << c.name << " format " << format << ", " << size << " bytes";
        EXPECT_TRUE(folder.read("out.hex") == one.output) << c.name << " format " << format << ", " << size << " bytes";
      }
    }
  }
}

TEST(record_jobs, a_job_holds_whole_records_within_its_text) {
  for (std::size_t length = 1; length <= static_cast<std::size_t>(max_block_length); ++length) {
    const std::size_t records = job_records(length);
    EXPECT_GT(records, 0u) << length;
    EXPECT_LE(records * length, most_job_bytes) << length;
    EXPECT_LE(records * (2 * length + most_record_overhead) + most_job_address_records, most_job_text) << length;
  }
}

}  // namespace
