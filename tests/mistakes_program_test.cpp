// What both programs make of the shortcuts and slips of a first day: "-"
// for standard input and output, and texts that are read as something
// other than what was typed.
#include <gtest/gtest.h>

#include "program_runner.h"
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

}  // namespace
