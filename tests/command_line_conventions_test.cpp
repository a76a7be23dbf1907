// What command-line users expect of both programs: --help, -h and --version
// when one of them is the only argument and names no file, and start
// offsets typed with 0x in front.
#include <gtest/gtest.h>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

// One row for each program, so that a test can loop over both and hold them to the same
// conventions. The banner is the exact text a conversion starts with, and output_extension is what
// gets appended to the input name for the default output.
struct program {
  const char* path;
  const char* name;
  const char* banner;
  const char* output_extension;
  std::vector<std::string> usage_mentions;  // what the usage must tell
};

// The order matters: the test of files named like options takes the hex-to-image banner from
// programs[0].
const program programs[] = {
    {HEX_TO_IMAGE_PATH,
     "hex-to-image",
     "\n***** Hex to Binary converter V3.3 *****\n\n",
     ".BIN",
     {"Usage: hex-to-image [INPUT [OUTPUT [FORMAT [FILL]]]]\n", "(default I)", "I Intel HEX", "M Motorola S1",
      "T Tektronix hex", "X TI SDSMAC", "S straight hex", "D ZK40 hex", "(default 1)", "is asked for",
      "Exit status: 0 when the conversion is complete, 1 after a failure message"}},
    {IMAGE_TO_HEX_PATH,
     "image-to-hex",
     "\n***** BIN to HEX file converter V2.0 *****\n\n",
     ".HEX",
     {"Usage: image-to-hex [INPUT [OUTPUT [FORMAT [START]]]]\n", "(default 0)", "0 Intel HEX", "1 Motorola S1",
      "Motorola S2", "3 Motorola S3", "7FFFFFFF", "is asked for",
      "Exit status: 0 when the conversion is complete, 1 after a failure message"}},
};

// Three bytes 41 42 43, "ABC", at address 0. The checksum is 37 because 03+41+42+43 is C9, and
// C9+37 ends in 00.
const std::string intel_3_bytes = ":0300000041424337\r\n:00000001FF\r\n";

// GoogleTest builds a new fixture for each test, so files do not carry over between tests, but
// runs inside one test share the folder.
class command_line_conventions : public ::testing::Test {
 protected:
  program_run run(const char* path, const std::vector<std::string>& arguments, const std::string& answers = "") {
    return run_program(path, arguments, in_folder(folder.root, answers));
  }
  scratch_folder folder;
};

TEST_F(command_line_conventions, help_alone_prints_the_usage_before_any_banner_and_asks_nothing) {
  for (const auto& p : programs) {
    for (const char* option : {"--help", "-h"}) {
      // The answers would name ROM as the input if the program asked for one; the check for a ROM
      // output below relies on that.
      const auto result = run(p.path, {option}, "ROM\n\n\n\n");
      EXPECT_EQ(result.exit_status, 0) << p.name << " " << option;
      // Searching backwards from position 0 can match at the very start only, so a result of 0
      // means the console begins with the usage.
      EXPECT_EQ(result.console.rfind("Usage: ", 0), 0u) << p.name << " " << option;
      for (const auto& mention : p.usage_mentions) {
        EXPECT_NE(result.console.find(mention), std::string::npos) << p.name << " " << option << ": " << mention;
      }
      // Both banners contain this row of asterisks, so its absence shows that no banner was
      // printed, before or after the usage.
      EXPECT_EQ(result.console.find("*****"), std::string::npos) << p.name << " " << option;
      // Had the option been taken as an input name, the default output would be --help.BIN or
      // -h.HEX, for example.
      EXPECT_FALSE(folder.exists(option + std::string(p.output_extension))) << p.name << " " << option;
      EXPECT_FALSE(folder.exists(std::string("ROM") + p.output_extension)) << p.name << " " << option;
    }
  }
}

TEST_F(command_line_conventions, version_alone_prints_the_project_version) {
  for (const auto& p : programs) {
    const auto result = run(p.path, {"--version"});
    EXPECT_EQ(result.console, std::string(p.name) + " " + PROJECT_VERSION + "\n");
    EXPECT_EQ(result.exit_status, 0) << p.name;
  }
}

TEST_F(command_line_conventions, options_that_are_not_exact_are_input_names) {
  // One dash instead of two, a capital H, and -h with a second argument: the short option counts
  // in its exact form and alone.
  const std::vector<std::vector<std::string>> command_lines = {{"-help"}, {"-H"}, {"-h", "out"}};
  for (const auto& p : programs) {
    for (const auto& arguments : command_lines) {
      const auto result = run(p.path, arguments, "\n\n\n");
      // The banner comes first and the failure after it, which shows that the word went down the
      // ordinary conversion path and was looked up as a file.
      EXPECT_EQ(result.console.rfind(p.banner, 0), 0u) << p.name << " " << arguments[0];
      EXPECT_NE(result.console.find("file not found!\n"), std::string::npos) << p.name << " " << arguments[0];
      EXPECT_EQ(result.exit_status, 1) << p.name << " " << arguments[0];
    }
  }
}

// These were input names once ("file not found!", status 1); beside other
// arguments --help and --version are unknown options, wherever they stand.
TEST_F(command_line_conventions, help_and_version_beside_other_arguments_are_unknown_options) {
  const std::vector<std::vector<std::string>> command_lines = {
      {"--help", "out"}, {"--version", "out", "0"}, {"out", "--help"}, {"--HELP"}, {"--version="}};
  for (const auto& p : programs) {
    for (const auto& arguments : command_lines) {
      const auto result = run(p.path, arguments, "\n\n\n");
      // Picks the word the message must quote: for {"out", "--help"} that is the second argument,
      // otherwise the first.
      const std::string& word = arguments[0] == "out" ? arguments[1] : arguments[0];
      EXPECT_EQ(result.errors.rfind(std::string(p.name) + ": unknown option '" + word + "'; the options are: --", 0),
                0u)
          << p.name << " " << word << result.errors;
      // The refusal goes to the error output and comes before the banner, so the console stays
      // empty.
      EXPECT_EQ(result.console, "") << p.name << " " << word;
      EXPECT_EQ(result.exit_status, 1) << p.name << " " << word;
    }
  }
}

TEST_F(command_line_conventions, a_file_named_like_an_option_is_converted_as_any_file) {
  for (const char* name : {"--help", "-h", "--version"}) {
    // An existing file of that name wins over the option, which is why the file has to be written
    // before the run.
    folder.write(name, intel_3_bytes);
    const auto to_image = run(HEX_TO_IMAGE_PATH, {name}, "\n\n\n");
    // The prompt offers the input name with .BIN appended, and the empty answer accepts it, so the
    // result is read from --help.BIN and so on.
    EXPECT_EQ(to_image.console.rfind(programs[0].banner + std::string("Output BIN file name[") + name + ".BIN]: ", 0),
              0u)
        << name;
    EXPECT_EQ(to_image.exit_status, 0) << name;
    EXPECT_EQ(folder.read(name + std::string(".BIN")), "ABC") << name;

    // The same name now holds the binary, replacing the hex text, so the second program converts
    // the three bytes back.
    folder.write(name, "ABC");
    const auto to_hex = run(IMAGE_TO_HEX_PATH, {name}, "\n\n\n");
    EXPECT_EQ(to_hex.exit_status, 0) << name;
    // The output is the hex text from above with an 02 record for segment 0000 in front of it.
    EXPECT_EQ(folder.read(name + std::string(".HEX")), ":020000020000FC\r\n" + intel_3_bytes) << name;
  }
}

TEST_F(command_line_conventions, start_texts_with_0x_are_read_from_the_digits_after_it) {
  folder.write("ROM.BIN", counting_bytes(20));
  // The file has 20 bytes, so a start of 0x10 leaves four and the end record says 0014. 0x1f lies
  // past the end and is itself the address, 001F. Texts such as x100, 0x0x10 and a bare 0x give
  // start 0, which ends at 0014 too. For 0x123456789 the expected 5678 is the low half of
  // 12345678: the ninth digit does not count.
  const struct {
    const char* start;
    const char* end_record;  // S1: the address after the last byte read, or the start when nothing follows
  } cases[] = {{"0x100", "S9030100FB"}, {"0X1f", "S903001FDD"},       {"0x10", "S9030014E8"},
               {"0x", "S9030014E8"},    {"x100", "S9030014E8"},       {"0x0x10", "S9030014E8"},
               {"00x10", "S9030014E8"}, {"0x123456789", "S90356782E"}};
  for (const auto& c : cases) {
    const auto result = run(IMAGE_TO_HEX_PATH, {"ROM.BIN", "out.s19", "1", c.start});
    EXPECT_EQ(result.exit_status, 0) << c.start;
    const std::string output = folder.read("out.s19");
    // An S9 line is ten characters and a line end, 12 in all. A shorter output would make the
    // subtraction below wrap around.
    ASSERT_GE(output.size(), 12u) << c.start;
    EXPECT_EQ(output.substr(output.size() - 12), std::string(c.end_record) + "\r\n") << c.start;
  }
  run(IMAGE_TO_HEX_PATH, {"ROM.BIN", "out.s19", "1", "0x10"});
  // The whole output once: the data record holds the file's last four bytes, 10 to 13, and carries
  // the start offset 0010 as its address.
  EXPECT_EQ(folder.read("out.s19"), "S007000048455820F3\r\nS107001010111213A2\r\nS9030014E8\r\n");

  // One more than 7FFFFFFF, the largest start accepted.
  const auto too_large = run(IMAGE_TO_HEX_PATH, {"ROM.BIN", "out.s19", "1", "0x80000000"});
  EXPECT_EQ(too_large.exit_status, 1);
  EXPECT_NE(too_large.console.find("\aInput file start address exceed 7fffffffH\n\a"), std::string::npos);
}

}  // namespace
