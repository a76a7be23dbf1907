// What image-to-hex writes with a load address, a record length and linear
// records loads, in two independent tools (srec_cat from Debian's srecord,
// GNU objcopy from binutils), with the first byte converted at the load
// address and every byte after it in order; and srec_cmp finds the same
// data in it as in objcopy's own output for the same binary and address.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

constexpr std::size_t eighty_kb = 80 * 1024;

struct load_case {
  char format;         // image-to-hex's format character
  std::uint32_t load;  // --load
  std::size_t record_length;
  bool linear;
  std::size_t input_size;
  const char* start;       // the start text
  std::size_t first_byte;  // the file offset it stands for
};

std::string hex_text(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

std::string name_of(const load_case& c) {
  std::string name =
      std::string("format_") + c.format + "_at_" + hex_text(c.load) + "_length_" + std::to_string(c.record_length);
  if (c.linear) name += "_linear";
  if (c.first_byte != 0) name += "_from_" + std::string(c.start);
  return name + "_" + std::to_string(c.input_size) + "_bytes";
}

// 0x1F000 crosses 0x20000 with 80 KB; 0x1FFF8 puts a record at a 64 KB
// boundary; 0xFFF8 widens S1; 0x123 is no multiple of 16; 0x08000000 is
// linear from the start; 0xFFFFFFF0 takes exactly 16 bytes.
std::vector<load_case> load_cases() {
  std::vector<load_case> cases;
  for (char format : {'0', '1', '2', '3'}) {
    for (std::uint32_t load : {0x08000000u, 0x1FFF8u}) {
      for (std::size_t length : {1u, 7u, 16u, 32u, 250u})
        cases.push_back({format, load, length, false, eighty_kb, "0", 0});
    }
    for (std::uint32_t load : {0x1F000u, 0xFFF8u, 0x123u}) {
      for (std::size_t length : {7u, 32u}) cases.push_back({format, load, length, false, eighty_kb, "0", 0});
    }
    cases.push_back({format, 0xFFFFFFF0u, 16, false, 16, "0", 0});
  }
  for (std::uint32_t load : {0x1F000u, 0x1FFF8u, 0x123u, 0x08000000u}) {
    for (std::size_t length : {7u, 16u, 250u}) cases.push_back({'0', load, length, true, eighty_kb, "0", 0});
  }
  // The byte at the start offset lands at the load address.
  cases.push_back({'0', 0x1FFF8u, 16, false, eighty_kb, "0010", 0x100});
  cases.push_back({'0', 0x1F000u, 32, true, eighty_kb, "0010", 0x100});
  cases.push_back({'1', 0xFFF8u, 16, false, eighty_kb, "100", 0x100});
  cases.push_back({'3', 0x08000000u, 250, false, eighty_kb, "0x1F3", 0x1F3});
  return cases;
}

bool installed(const char* tool) { return ::access((std::string("/usr/bin/") + tool).c_str(), X_OK) == 0; }

class image_to_hex_load_peer : public ::testing::TestWithParam<load_case> {
 protected:
  void SetUp() override {
    if (!installed("srec_cat") && !installed("objcopy")) GTEST_SKIP() << "neither srec_cat nor objcopy is installed";
    input = random_bytes(GetParam().input_size, 19);
    folder.write("in.bin", input);
  }

  program_run convert(const load_case& c) {
    std::vector<std::string> arguments = {"--load=" + hex_text(c.load),
                                          "--record-length=" + std::to_string(c.record_length)};
    if (c.linear) arguments.push_back("--linear");
    for (const char* positional : {"in.bin", "out.hex"}) arguments.push_back(positional);
    arguments.push_back(std::string(1, c.format));
    arguments.push_back(c.start);
    return run_program(IMAGE_TO_HEX_PATH, arguments, options);
  }

  scratch_folder folder;
  run_options options = in_folder(folder.root);
  std::string input;
};

TEST_P(image_to_hex_load_peer, loads_the_first_byte_at_the_load_address) {
  const load_case& c = GetParam();
  const auto converted = convert(c);
  ASSERT_EQ(converted.exit_status, 0) << converted.console;
  const std::string expected = input.substr(c.first_byte);
  const bool intel = c.format == '0';
  if (installed("srec_cat")) {
    // srec_cat moves the data down by the load address, so the binary it
    // writes begins with the first byte converted.
    const auto loaded = run_program(
        "/usr/bin/srec_cat",
        {"out.hex", intel ? "-intel" : "-motorola", "-offset", "-0x" + hex_text(c.load), "-o", "-", "-binary"},
        options);
    EXPECT_EQ(loaded.exit_status, 0) << loaded.errors;
    EXPECT_TRUE(loaded.console == expected) << "srec_cat loads " << loaded.console.size() << " bytes";
  }
  if (installed("objcopy")) {
    // objcopy's binary begins at the lowest address.
    const auto loaded =
        run_program("/usr/bin/objcopy", {"-I", intel ? "ihex" : "srec", "-O", "binary", "out.hex", "out.bin"}, options);
    EXPECT_EQ(loaded.exit_status, 0) << loaded.errors;
    EXPECT_TRUE(folder.read("out.bin") == expected) << "objcopy loads " << folder.read("out.bin").size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(load_addresses, image_to_hex_load_peer, ::testing::ValuesIn(load_cases()),
                         [](const ::testing::TestParamInfo<load_case>& row) { return name_of(row.param); });

// srec_cmp (Debian's srecord) finds the same data in image-to-hex's output
// as in objcopy's for the same binary and load address.
class image_to_hex_against_objcopy : public ::testing::TestWithParam<load_case> {};

TEST_P(image_to_hex_against_objcopy, srec_cmp_finds_the_same_data) {
  if (!installed("srec_cmp") || !installed("objcopy")) GTEST_SKIP() << "srec_cmp or objcopy is not installed";
  const load_case& c = GetParam();
  scratch_folder folder;
  const run_options options = in_folder(folder.root);
  folder.write("in.bin", random_bytes(c.input_size, 23));
  const auto converted =
      run_program(IMAGE_TO_HEX_PATH,
                  {"--load=" + hex_text(c.load), "--record-length=" + std::to_string(c.record_length), "in.bin",
                   "out.hex", std::string(1, c.format), "0"},
                  options);
  ASSERT_EQ(converted.exit_status, 0) << converted.console;
  const bool intel = c.format == '0';
  const auto reference = run_program("/usr/bin/objcopy",
                                     {"-I", "binary", "-O", intel ? "ihex" : "srec", "--change-addresses",
                                      "0x" + hex_text(c.load), "in.bin", "ref.hex"},
                                     options);
  ASSERT_EQ(reference.exit_status, 0) << reference.errors;
  // The S end record carries the load address, as objcopy's does, so
  // srec_cmp finds the same execution start address in both.
  std::vector<std::string> arguments;
  for (const char* file : {"out.hex", "ref.hex"})
    arguments.insert(arguments.end(), {file, intel ? "-intel" : "-motorola"});
  const auto compared = run_program("/usr/bin/srec_cmp", arguments, options);
  EXPECT_EQ(compared.exit_status, 0) << compared.console << compared.errors;
}

const load_case objcopy_cases[] = {
    {'0', 0x08000000u, 32, false, eighty_kb, "0", 0}, {'0', 0x1F000u, 16, false, eighty_kb, "0", 0},
    {'0', 0x123u, 7, false, eighty_kb, "0", 0},       {'1', 0xFFF8u, 16, false, eighty_kb, "0", 0},
    {'2', 0x1FFF8u, 250, false, eighty_kb, "0", 0},   {'3', 0x08000000u, 32, false, eighty_kb, "0", 0},
};

INSTANTIATE_TEST_SUITE_P(load_addresses, image_to_hex_against_objcopy, ::testing::ValuesIn(objcopy_cases),
                         [](const ::testing::TestParamInfo<load_case>& row) { return name_of(row.param); });

}  // namespace
