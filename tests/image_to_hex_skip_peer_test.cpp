// What image-to-hex leaves out with --skip and what it says with --entry,
// judged by Debian's srecord: srec_cat's -unfill makes the same gaps out of
// the same binary where the runs of the skip byte are whole records
// (srec_cmp compares the bytes and the gaps of both files), and srec_info
// reads the execution start address from the end or start record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

bool installed(const char* tool) { return ::access((std::string("/usr/bin/") + tool).c_str(), X_OK) == 0; }

struct skip_case {
  const char* name;
  char format;
  const char* load;  // --load, or "" for none
  std::size_t record_length;
  const char* skip;         // --skip's value
  const char* unfill_byte;  // srec_cat's -unfill arguments for the same run
  const char* unfill_least;
};

// Runs of the skip byte at whole records from the first byte: 1, 2, 3 and
// 4,000 records (the last crosses 64 KB boundaries and, from 0, the 1 MiB
// where segments give way to linear records), and runs shorter than a
// record that stay (srec_cat takes a least of 1 to 16 bytes).
std::string binary_with_runs(std::size_t record_length, char skip_byte) {
  std::string bytes = random_bytes(1200 * 1024, 29);
  const std::size_t runs[][2] = {{10, 1}, {20, 2}, {40, 3}, {3000, 4000}, {65500, 200}};
  for (const auto& run : runs) {
    const std::size_t start = std::min(run[0] * record_length, bytes.size());
    const std::size_t length = std::min(run[1] * record_length, bytes.size() - start);
    bytes.replace(start, length, length, skip_byte);
  }
  const std::size_t inside = std::min<std::size_t>(record_length - 4, 12);  // within one record, under 16
  bytes.replace(100 * record_length + 3, inside, inside, skip_byte);
  return bytes;
}

class image_to_hex_skip_peer : public ::testing::TestWithParam<skip_case> {};

TEST_P(image_to_hex_skip_peer, srec_cat_unfill_makes_the_same_gaps) {
  if (!installed("srec_cat") || !installed("srec_cmp")) GTEST_SKIP() << "srec_cat or srec_cmp is not installed";
  const skip_case& c = GetParam();
  scratch_folder folder;
  const run_options options = in_folder(folder.root);
  const char skip_byte = static_cast<char>(std::stoul(std::string(c.unfill_byte).substr(2), nullptr, 16));
  folder.write("in.bin", binary_with_runs(c.record_length, skip_byte));
  std::vector<std::string> arguments = {"--skip=" + std::string(c.skip),
                                        "--record-length=" + std::to_string(c.record_length)};
  if (*c.load != '\0') arguments.push_back("--load=" + std::string(c.load));
  arguments.insert(arguments.end(), {"in.bin", "out.hex", std::string(1, c.format), "0"});
  const auto converted = run_program(IMAGE_TO_HEX_PATH, arguments, options);
  ASSERT_EQ(converted.exit_status, 0) << converted.console;
  const auto reference =
      run_program("/usr/bin/srec_cat",
                  {"in.bin", "-binary", "-offset", std::string("0x") + (*c.load != '\0' ? c.load : "0"), "-unfill",
                   c.unfill_byte, c.unfill_least, "-o", "ref.hex", "-intel"},
                  options);
  ASSERT_EQ(reference.exit_status, 0) << reference.errors;
  const auto compared = run_program(
      "/usr/bin/srec_cmp", {"out.hex", c.format == '0' ? "-intel" : "-motorola", "ref.hex", "-intel", "-v"}, options);
  EXPECT_EQ(compared.exit_status, 0) << compared.console << compared.errors;
}

const skip_case skip_cases[] = {
    {"intel_segments_then_linear", '0', "", 16, "FF", "0xFF", "16"},
    {"intel_linear_at_08000000", '0', "08000000", 32, "ff", "0xFF", "16"},
    {"intel_runs_of_two_records_or_more", '0', "100", 8, "0,9", "0x00", "9"},
    {"s1_widening_to_s2", '1', "", 7, "FF,14", "0xFF", "14"},
    {"s2", '2', "FF0000", 16, "A5", "0xA5", "16"},
    {"s3_records_of_250", '3', "08000000", 250, "FF,16", "0xFF", "16"},
};

INSTANTIATE_TEST_SUITE_P(runs, image_to_hex_skip_peer, ::testing::ValuesIn(skip_cases),
                         [](const ::testing::TestParamInfo<skip_case>& row) { return std::string(row.param.name); });

struct entry_case {
  std::vector<std::string> options;
  char format;
  const char* execution_start;  // what srec_info reads
};

TEST(image_to_hex_entry, srec_info_reads_the_execution_start_address) {
  if (!installed("srec_info")) GTEST_SKIP() << "srec_info is not installed";
  scratch_folder folder;
  const run_options options = in_folder(folder.root);
  folder.write("in.bin", random_bytes(3000, 31));
  const entry_case cases[] = {
      {{"--load=08000000"}, '3', "08000000"},
      {{"--load=FFF0"}, '1', "0000FFF0"},
      {{"--load=08000000", "--entry=080004C1"}, '3', "080004C1"},
      {{"--entry=12345"}, '1', "00012345"},
      {{"--entry=FFFFF"}, '0', "000FFFFF"},
      {{"--load=08000000", "--entry=080004C1"}, '0', "080004C1"},
      {{"--entry=12345678"}, '0', "12345678"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"in.bin", "out.hex", std::string(1, c.format), "0"});
    const auto converted = run_program(IMAGE_TO_HEX_PATH, arguments, options);
    ASSERT_EQ(converted.exit_status, 0) << converted.console;
    const auto info = run_program("/usr/bin/srec_info", {"out.hex", c.format == '0' ? "-intel" : "-motorola"}, options);
    EXPECT_NE(info.console.find(std::string("Execution Start Address: ") + c.execution_start), std::string::npos)
        << c.options.back() << " " << c.format << "\n"
        << info.console << info.errors;
  }
}

}  // namespace
