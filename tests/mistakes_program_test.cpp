// What both programs make of the shortcuts and slips of a first day: "-"
// for standard input and output, and texts that are read as something
// other than what was typed.
#include <gtest/gtest.h>

#include "program_runner.h"
#include "record_text.h"
#include "scratch_folder.h"

namespace {

const std::string h2i_banner = "\n***** Hex to Binary converter V3.3 *****\n\n";
const std::string i2h_banner = "\n***** BIN to HEX file converter V2.0 *****\n\n";
const std::string intel_read = "\nWait...\nINTEL Hex to Binary converter\n";
const std::string complete = "Convert complete \n";
const std::string intel_3_bytes = ":0300000041424337\r\n:00000001FF\r\n";
const std::string abc_as_intel = ":020000020000FC\r\n:0300000041424337\r\n:00000001FF\r\n";

class mistakes_program : public ::testing::Test {
 protected:
  scratch_folder folder;
};

struct stream_case {
  const char* what;
  const char* program;
  std::vector<std::string> arguments;
  std::string standard_input;
  std::string console;
  std::string errors;
  int exit_status;
  const char* output_name;  // the file the run writes, or nullptr
  std::string output;
};

// "-" used to be a file name like any other: "Input HEX file not found!"
// with "hex-to-image: -: No such file or directory", or a file "-" made in
// the current folder. Where no file of that name exists it is now standard
// input as the input and standard output (written in place) as the output.
TEST_F(mistakes_program, a_dash_is_standard_input_or_output_unless_a_file_has_that_name) {
  const stream_case cases[] = {
      {"hex to image, pipe to pipe",
       HEX_TO_IMAGE_PATH,
       {"--quiet", "-", "-", "I", "1"},
       intel_3_bytes,
       "ABC",
       "",
       0,
       nullptr,
       ""},
      {"image to hex, pipe to pipe",
       IMAGE_TO_HEX_PATH,
       {"--quiet", "-", "-", "0", "0"},
       "ABC",
       abc_as_intel,
       "",
       0,
       nullptr,
       ""},
      {"hex to image, from standard input",
       HEX_TO_IMAGE_PATH,
       {"-", "out.bin", "I", "1"},
       intel_3_bytes,
       h2i_banner + intel_read + complete,
       "",
       0,
       "out.bin",
       "ABC"},
      {"image to hex, to standard output",
       IMAGE_TO_HEX_PATH,
       {"in.bin", "-", "0", "0"},
       "",
       i2h_banner + "Wait...\n" + abc_as_intel + complete + "\a",
       "",
       0,
       nullptr,
       ""},
      {"the output is the input, through standard output",
       HEX_TO_IMAGE_PATH,
       {"in.hex", "-", "I", "1"},
       "",
       h2i_banner + "\nOutput BIN file is the input file!\n",
       "",
       1,
       nullptr,
       ""},
  };
  folder.write("in.bin", "ABC");
  folder.write("in.hex", intel_3_bytes);
  for (const auto& c : cases) {
    run_options options = in_folder(folder.root, c.standard_input);
    // The input is the standard output too: the file in both places.
    if (std::string(c.what).find("the output is the input") != std::string::npos) {
      options.standard_output_file = folder.path("in.hex");
    }
    const auto result = run_program(c.program, c.arguments, options);
    EXPECT_EQ(result.console, options.standard_output_file.empty() ? c.console : "") << c.what;
    EXPECT_EQ(result.errors, c.errors) << c.what;
    EXPECT_EQ(result.exit_status, c.exit_status) << c.what;
    if (c.output_name != nullptr) {
      EXPECT_EQ(folder.read(c.output_name), c.output) << c.what;
    }
    EXPECT_FALSE(folder.exists("-")) << c.what;
  }
  EXPECT_EQ(folder.read("in.hex"), h2i_banner + "\nOutput BIN file is the input file!\n");  // refused, not truncated
}

TEST_F(mistakes_program, a_file_named_dash_is_that_file_and_reasons_name_the_dash) {
  folder.write("-", intel_3_bytes);
  auto result = run_program(HEX_TO_IMAGE_PATH, {"-", "out.bin", "I", "1"}, in_folder(folder.root, "junk\n"));
  EXPECT_EQ(result.exit_status, 0) << result.console;
  EXPECT_EQ(folder.read("out.bin"), "ABC");
  folder.write("in.bin", "ABC");
  result = run_program(IMAGE_TO_HEX_PATH, {"in.bin", "-", "0", "0"}, in_folder(folder.root));
  EXPECT_EQ(result.console, i2h_banner + "Wait...\n" + complete + "\a");
  EXPECT_EQ(folder.read("-"), abc_as_intel);

  scratch_folder other;
  run_options from_folder = in_folder(other.root);
  from_folder.standard_input_file = other.root;  // a folder: every read fails
  result = run_program(HEX_TO_IMAGE_PATH, {"--quiet", "-", "out.bin", "I", "1"}, from_folder);
  EXPECT_EQ(result.errors, "hex-to-image: Input HEX file read error!\nhex-to-image: -: Is a directory\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_FALSE(other.exists("out.bin"));
}

std::string format_warning(int number, const char* name) {
  return std::string("Warning: the format text was read as ") + std::to_string(number) + " (" + name +
         "); give 0, 1, 2 or 3\n";
}

// Every format text but 0, 1 and 3 used to give S2 records without a word;
// the records are as they were, and a warning now says how the text was read.
TEST_F(mistakes_program, a_format_text_that_is_not_one_digit_of_the_prompt_is_told) {
  const std::string s2_abc = "S007000048455820F3\r\nS20700000041424332\r\nS804000003F8\r\n";
  const std::string intel_abc = abc_as_intel;
  const std::string start_warning = "Warning: the start text was read as 0; it is not 1 to 8 hex digits\n";
  const struct {
    std::vector<std::string> arguments;
    std::string answers;
    std::string warnings;  // between "Wait..." and "Convert complete"
    std::string output;
  } cases[] = {
      {{"in.bin", "out.hex", "I", "0"}, "", format_warning(2, "Motorola S2"), s2_abc},
      {{"in.bin", "out.hex", "", "0"}, "", format_warning(2, "Motorola S2"), s2_abc},
      {{"in.bin", "out.hex", "2x", "0"}, "", format_warning(2, "Motorola S2"), s2_abc},
      {{"in.bin", "out.hex", "00", "0"}, "", format_warning(0, "Intel"), intel_abc},
      {{"in.bin", "out.hex", "0", "0"}, "", "", intel_abc},
      {{"in.bin", "out.hex", "2", "0"}, "", "", s2_abc},
      // Before the start text's warning.
      {{"in.bin", "out.hex", "S", "G"}, "", format_warning(2, "Motorola S2") + start_warning, s2_abc},
      // A non-empty answer is told; an empty one keeps the default, 0.
      {{"in.bin", "out.hex"}, "I\n0\n", format_warning(2, "Motorola S2"), s2_abc},
      {{"in.bin", "out.hex"}, "\n0\n", "", intel_abc},
  };
  folder.write("in.bin", "ABC");
  for (const auto& c : cases) {
    const auto result = run_program(IMAGE_TO_HEX_PATH, c.arguments, in_folder(folder.root, c.answers));
    const std::string shown = c.arguments.size() > 2 ? c.arguments[2] : c.answers;
    const std::size_t wait = result.console.find("Wait...\n");
    ASSERT_NE(wait, std::string::npos) << shown;
    EXPECT_EQ(result.console.substr(wait), "Wait...\n" + c.warnings + complete + "\a") << shown;
    EXPECT_EQ(result.exit_status, 0) << shown;
    EXPECT_EQ(folder.read("out.hex"), c.output) << shown;
  }
  // A warning as any other: --strict keeps no output.
  const auto strict =
      run_program(IMAGE_TO_HEX_PATH, {"--quiet", "--strict", "in.bin", "strict.hex", "M", "0"}, in_folder(folder.root));
  EXPECT_EQ(strict.errors, "image-to-hex: " + format_warning(2, "Motorola S2") +
                               "image-to-hex: Not converted: warnings and --strict !\n");
  EXPECT_EQ(strict.exit_status, 2);
  EXPECT_FALSE(folder.exists("strict.hex"));
}

// 16-byte Intel records from address on.
std::string intel_records(std::uint32_t address, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += record_text::intel(address + static_cast<std::uint32_t>(16 * i), std::string(16, '\x5A'));
  }
  return text;
}

// Two files joined with cat used to lose the second without a word
// (status 0, the first file's image). The image is as it was; a warning now
// names the records that were not read and the end record before them.
TEST_F(mistakes_program, data_records_after_the_end_record_are_told) {
  using record_text::s_record;
  const std::string s9 = "S9030000FC\r\n";
  const std::string no_data = "Warning: no data was found for this format\n";
  const struct {
    const char* what;
    std::vector<std::string> options;
    char letter;
    std::string file;
    std::string warnings;  // after the reader's banner
    std::size_t image_size;
  } cases[] = {
      {"two Intel files joined",
       {},
       'I',
       intel_records(0, 256) + ":00000001FF\r\n" + intel_records(0x1000, 512) + ":00000001FF\r\n",
       "Warning: 512 data records after the end record on line 257 were not read\n",
       4096},
      {"after the other warnings, before the lack of data",
       {},
       'I',
       ":00000001FF\r\n:0100000041BF\r\n",
       "Warning: 1 data records after the end record on line 1 were not read\n" + no_data,
       0},
      {"two S19 files joined",
       {},
       'M',
       s_record('1', 0, "AB") + s9 + s_record('1', 2, "CD") + s9,
       "Warning: 1 data records after the end record on line 2 were not read\n",
       2},
      {"S2 records count in a window reading",
       {"--window=0"},
       'M',
       s_record('1', 0, "AB") + s9 + s_record('2', 2, "CD", 6),
       "Warning: 1 data records after the end record on line 2 were not read\n",
       2},
      {"nothing after the end record", {}, 'I', intel_records(0, 2) + ":00000001FF\r\n", "", 32},
  };
  for (const auto& c : cases) {
    folder.write("in.hex", c.file);
    auto arguments = c.options;
    for (const std::string& positional : std::vector<std::string>{"in.hex", "out.bin", std::string(1, c.letter), "1"}) {
      arguments.push_back(positional);
    }
    const auto result = run_program(HEX_TO_IMAGE_PATH, arguments, in_folder(folder.root));
    const std::string banner =
        c.letter == 'I' ? "INTEL Hex to Binary converter\n" : "MOTOROLA S1 Hex to Binary converter\n";
    EXPECT_EQ(result.console, h2i_banner + "\nWait...\n" + banner + c.warnings + complete) << c.what;
    EXPECT_EQ(result.exit_status, 0) << c.what;
    EXPECT_EQ(folder.read("out.bin").size(), c.image_size) << c.what;
  }
  // A warning as any other: --strict keeps no output; --info tells it too.
  folder.write("in.hex", intel_records(0, 1) + ":00000001FF\r\n" + intel_records(16, 1));
  const auto strict =
      run_program(HEX_TO_IMAGE_PATH, {"--quiet", "--strict", "in.hex", "strict.bin", "I", "1"}, in_folder(folder.root));
  EXPECT_EQ(strict.errors,
            "hex-to-image: in.hex: Warning: 1 data records after the end record on line 2 were not read\n"
            "hex-to-image: Not converted: warnings and --strict!\n");
  EXPECT_EQ(strict.exit_status, 2);
  EXPECT_FALSE(folder.exists("strict.bin"));
  const auto info = run_program(HEX_TO_IMAGE_PATH, {"--info", "in.hex", "I"}, in_folder(folder.root));
  EXPECT_NE(info.console.find("\nWarning: 1 data records after the end record on line 2 were not read\n"),
            std::string::npos)
      << info.console;
}

// A fill text whose first character is neither 1 nor 2 used to give 00
// fill without a word ("FF" too). The image is as it was; a warning, the
// first of the run, says how the text was read.
TEST_F(mistakes_program, a_fill_text_that_is_neither_1_nor_2_is_told) {
  const std::string misread = "Warning: the fill text was read as 1 (unused bytes 00); give 1 or 2, or --fill=XX\n";
  const std::string fill_prompt = "Unused bytes will be <1>00 <2>FF  [1] : ";
  const std::string gap = record_text::intel(0, "A") + record_text::intel(2, "C");
  const struct {
    std::vector<std::string> arguments;
    std::string answers;
    std::string prompts;
    std::string warnings;
    std::string image;
  } cases[] = {
      {{"in.hex", "out.bin", "I", "FF"}, "", "", misread, std::string("A\0C", 3)},
      {{"in.hex", "out.bin", "I", ""}, "", "", misread, std::string("A\0C", 3)},
      {{"in.hex", "out.bin", "I", "0"}, "", "", misread, std::string("A\0C", 3)},
      {{"in.hex", "out.bin", "I", " 2"}, "", "", misread, std::string("A\0C", 3)},
      {{"in.hex", "out.bin", "I", "1"}, "", "", "", std::string("A\0C", 3)},
      {{"in.hex", "out.bin", "I", "2x"},
       "",
       "",
       "",
       "A\xFF"
       "C"},
      // --fill takes the fill text's place: it is not read.
      {{"--fill=7", "in.hex", "out.bin", "I", "FF"},
       "",
       "",
       "",
       "A\x07"
       "C"},
      // A non-empty answer is told; an empty one keeps the default, 1.
      {{"in.hex", "out.bin", "I"}, "FF\n", fill_prompt, misread, std::string("A\0C", 3)},
      {{"in.hex", "out.bin", "I"}, "\n", fill_prompt, "", std::string("A\0C", 3)},
      // First among the warnings.
      {{"in.hex", "out.bin", "I", "x"},
       "",
       "",
       misread + "Warning: 1 data bytes beyond 64 KB were dropped\n" +
           "Note: --window=00000000,10001 holds every data byte\n",
       std::string("A\0C", 3)},
  };
  for (const auto& c : cases) {
    const bool beyond = c.warnings.find("beyond") != std::string::npos;
    folder.write("in.hex", gap + (beyond ? record_text::intel(0xFFFF, "DE") : "") + ":00000001FF\r\n");
    const auto result = run_program(HEX_TO_IMAGE_PATH, c.arguments, in_folder(folder.root, c.answers));
    const std::string shown = c.arguments.back() + "|" + c.answers;
    EXPECT_EQ(result.console,
              h2i_banner + c.prompts + "\nWait...\nINTEL Hex to Binary converter\n" + c.warnings + complete)
        << shown;
    EXPECT_EQ(result.exit_status, 0) << shown;
    if (!beyond) {
      EXPECT_EQ(folder.read("out.bin"), c.image) << shown;
    }
  }
  folder.write("in.hex", gap + ":00000001FF\r\n");
  const auto strict = run_program(HEX_TO_IMAGE_PATH, {"--quiet", "--strict", "in.hex", "strict.bin", "I", "FF"},
                                  in_folder(folder.root));
  EXPECT_EQ(strict.errors, "hex-to-image: " + misread + "hex-to-image: Not converted: warnings and --strict!\n");
  EXPECT_EQ(strict.exit_status, 2);
  EXPECT_FALSE(folder.exists("strict.bin"));
}

}  // namespace
