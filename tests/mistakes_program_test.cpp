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

}  // namespace
