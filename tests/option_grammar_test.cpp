// Options in front of the positional arguments, as both programs read them:
// which arguments are options, what a refused value does, and that the
// positional arguments after the options keep every rule they had.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

const std::string h2i_banner = "\n***** Hex to Binary converter V3.3 *****\n\n";
const std::string i2h_banner = "\n***** BIN to HEX file converter V2.0 *****\n\n";
const std::string not_found = "\nInput HEX file not found!\n";
// Bytes at 0 and 2, so that address 1 shows the fill.
const std::string intel_with_gap = ":0100000041BE\r\n:0100020043BA\r\n:00000001FF\r\n";

class option_grammar : public ::testing::Test {
 protected:
  program_run run(const char* program, const std::vector<std::string>& arguments, const std::string& answers = "") {
    return run_program(program, arguments, in_folder(folder.root, answers));
  }
  // The names in the folder, to tell that a run created nothing.
  std::size_t count_entries() const {
    std::size_t count = 0;
    for (const char* name : {"in.hex", "in.bin", "out.bin", "out.hex", "IN.BIN", "IN.HEX"})
      count += folder.exists(name);
    return count;
  }
  scratch_folder folder;
};

// The option names that the usage lists, sorted: what an unknown-option
// line must name.
std::set<std::string> documented_options(const char* program) {
  const std::string usage = run_program(program, {"--help"}, run_options{}).console;
  std::set<std::string> names;
  for (std::size_t at = usage.find("\n  --"); at != std::string::npos; at = usage.find("\n  --", at + 1)) {
    const std::size_t start = at + 3;
    names.insert(usage.substr(start, usage.find_first_of("= ", start) - start));
  }
  return names;
}

// ", "-separated names up to the line end, sorted; the line must end there.
std::set<std::string> sorted_names(const std::string& list) {
  std::set<std::string> names;
  if (list.empty() || list.back() != '\n' || list.find('\n') != list.size() - 1) return names;
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = list.find_first_of(",\n", start);
    names.insert(list.substr(start, end - start));
    start = end + 2;
  }
  return names;
}

struct refused_case {
  const char* program;
  std::vector<std::string> arguments;
  const char* expected_errors;
};

TEST_F(option_grammar, a_refused_option_prints_one_line_on_standard_error_and_does_nothing_else) {
  const refused_case cases[] = {
      {HEX_TO_IMAGE_PATH, {"--window=xyz"}, "hex-to-image: '--window=xyz': BASE must be hex digits or lowest\n"},
      {HEX_TO_IMAGE_PATH, {"--window=Lowest"}, "hex-to-image: '--window=Lowest': BASE must be hex digits or lowest\n"},
      {HEX_TO_IMAGE_PATH,
       {"--window=123456789"},
       "hex-to-image: '--window=123456789': BASE must be hex digits or lowest\n"},
      {HEX_TO_IMAGE_PATH, {"--window=0x"}, "hex-to-image: '--window=0x': BASE must be hex digits or lowest\n"},
      {HEX_TO_IMAGE_PATH,
       {"--window=0,0"},
       "hex-to-image: '--window=0,0': LENGTH must be hex digits from 1 to 10000000\n"},
      {HEX_TO_IMAGE_PATH,
       {"--window=0,10000001"},
       "hex-to-image: '--window=0,10000001': LENGTH must be hex digits from 1 to 10000000\n"},
      {HEX_TO_IMAGE_PATH,
       {"--window=0,"},
       "hex-to-image: '--window=0,': LENGTH must be hex digits from 1 to 10000000\n"},
      {HEX_TO_IMAGE_PATH, {"--window"}, "hex-to-image: '--window': needs a value after '='\n"},
      {HEX_TO_IMAGE_PATH, {"--window="}, "hex-to-image: '--window=': needs a value after '='\n"},
      {HEX_TO_IMAGE_PATH, {"--pad=1"}, "hex-to-image: '--pad=1': takes no value\n"},
      {HEX_TO_IMAGE_PATH, {"--fill=0xF"}, "hex-to-image: '--fill=0xF': the fill byte must be 1 or 2 hex digits\n"},
      {HEX_TO_IMAGE_PATH, {"--fill=100"}, "hex-to-image: '--fill=100': the fill byte must be 1 or 2 hex digits\n"},
      {HEX_TO_IMAGE_PATH, {"--fill=G"}, "hex-to-image: '--fill=G': the fill byte must be 1 or 2 hex digits\n"},
      // Every occurrence must be valid, a later valid one too.
      {HEX_TO_IMAGE_PATH,
       {"--window=xyz", "--window=0", "in.hex", "out.bin", "I", "1"},
       "hex-to-image: '--window=xyz': BASE must be hex digits or lowest\n"},
      {HEX_TO_IMAGE_PATH,
       {"--pad", "--fill=", "in.hex", "out.bin", "I", "1"},
       "hex-to-image: '--fill=': needs a value after '='\n"},
      {IMAGE_TO_HEX_PATH, {"--load=xyz"}, "image-to-hex: '--load=xyz': ADDRESS must be 1 to 8 hex digits\n"},
      {IMAGE_TO_HEX_PATH, {"--load="}, "image-to-hex: '--load=': needs a value after '='\n"},
      {IMAGE_TO_HEX_PATH,
       {"--load=123456789"},
       "image-to-hex: '--load=123456789': ADDRESS must be 1 to 8 hex digits\n"},
      {IMAGE_TO_HEX_PATH,
       {"--record-length=0"},
       "image-to-hex: '--record-length=0': N must be a decimal number from 1 to 250\n"},
      {IMAGE_TO_HEX_PATH,
       {"--record-length=251"},
       "image-to-hex: '--record-length=251': N must be a decimal number from 1 to 250\n"},
      {IMAGE_TO_HEX_PATH,
       {"--record-length=0x10"},
       "image-to-hex: '--record-length=0x10': N must be a decimal number from 1 to 250\n"},
      {IMAGE_TO_HEX_PATH,
       {"--linear=yes", "in.bin", "out.hex", "0", "0"},
       "image-to-hex: '--linear=yes': takes no value\n"},
  };
  folder.write("in.hex", intel_with_gap);
  folder.write("in.bin", "ABC");
  for (const auto& c : cases) {
    const auto result = run(c.program, c.arguments, "in.hex\n\n\n\n");
    const std::string shown = c.arguments.front();
    EXPECT_EQ(result.errors, c.expected_errors) << shown;
    EXPECT_EQ(result.console, "") << shown;
    EXPECT_EQ(result.exit_status, 1) << shown;
    EXPECT_EQ(count_entries(), 2u) << shown;  // the two inputs only
  }
}

TEST_F(option_grammar, numbers_take_0x_and_either_case_and_counts_take_leading_zeros) {
  folder.write("in.bin", "ABC");
  const std::vector<std::vector<std::string>> accepted = {
      {"--load=0x1F", "--record-length=016"}, {"--load=0XfF"}, {"--load=FFFFFFF0"}, {"--record-length=250"}};
  for (const auto& options : accepted) {
    auto arguments = options;
    for (const char* positional : {"in.bin", "out.hex", "1", "0"}) arguments.push_back(positional);
    const auto result = run(IMAGE_TO_HEX_PATH, arguments);
    EXPECT_EQ(result.errors, "") << options.front();
    EXPECT_EQ(result.exit_status, 0) << options.front() << result.console;
    EXPECT_EQ(result.console.rfind(i2h_banner, 0), 0u) << options.front();
  }
}

TEST_F(option_grammar, an_argument_that_names_a_file_is_positional_even_when_it_reads_as_an_option) {
  folder.write("--fill=C9", intel_with_gap);
  const auto result = run(HEX_TO_IMAGE_PATH, {"--fill=C9", "out.bin", "I", "2"});
  EXPECT_EQ(result.exit_status, 0) << result.console;
  EXPECT_EQ(folder.read("out.bin"), std::string("A\xFF"
                                                "C"));
  // A dangling link of that name is an entry too.
  ASSERT_EQ(::symlink("nowhere", folder.path("--pad").c_str()), 0);
  const auto linked = run(HEX_TO_IMAGE_PATH, {"--pad", "out2.bin", "I", "1"});
  EXPECT_EQ(linked.console, h2i_banner + not_found);
  EXPECT_EQ(linked.exit_status, 1);
}

TEST_F(option_grammar, options_end_at_the_first_positional_argument_or_at_a_double_dash) {
  folder.write("in.hex", intel_with_gap);
  // After "--" an option's text is a name: here the input, then the output.
  auto result = run(HEX_TO_IMAGE_PATH, {"--fill=FF", "--", "--fill=00", "out.bin", "I", "1"});
  EXPECT_EQ(result.console, h2i_banner + not_found);
  EXPECT_EQ(result.exit_status, 1);
  result = run(HEX_TO_IMAGE_PATH, {"--", "in.hex", "--pad", "I", "1"});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(folder.read("--pad"), std::string("A\0C", 3));
  // An unknown --word after the input is a name too (only options of the
  // table are told to move).
  result = run(HEX_TO_IMAGE_PATH, {"in.hex", "--out.bin", "I", "1"});
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(folder.read("--out.bin"), std::string("A\0C", 3));
}

// Each of these used to be read as a name: the unknown word as the input
// ("Input HEX file not found!", status 1), the misplaced option as the
// output or, as the fifth positional argument, dropping all five. Now one
// line on standard error names the mistake, before anything is asked,
// read or created.
TEST_F(option_grammar, unknown_and_misplaced_options_are_refused_from_the_left) {
  const refused_case cases[] = {
      {HEX_TO_IMAGE_PATH,
       {"--windw=08000000", "in.hex", "out.bin", "I", "1"},
       "hex-to-image: unknown option '--windw=08000000'"},
      {HEX_TO_IMAGE_PATH, {"--frobnicate", "out.bin", "I", "1"}, "hex-to-image: unknown option '--frobnicate'"},
      {HEX_TO_IMAGE_PATH, {"--Pad", "in.hex"}, "hex-to-image: unknown option '--Pad'"},
      {HEX_TO_IMAGE_PATH, {"--pad", "--quiet=", "in.hex"}, "hex-to-image: '--quiet=': takes no value\n"},
      {IMAGE_TO_HEX_PATH, {"--Load=0", "out.hex", "0", "0"}, "image-to-hex: unknown option '--Load=0'"},
      // Left to right: a bad value, then an unknown word, then a misplaced option.
      {HEX_TO_IMAGE_PATH,
       {"--window=xyz", "--windw", "in.hex", "--pad"},
       "hex-to-image: '--window=xyz': BASE must be hex digits or lowest\n"},
      {HEX_TO_IMAGE_PATH, {"--windw", "--window=xyz", "in.hex", "--pad"}, "hex-to-image: unknown option '--windw'"},
      {HEX_TO_IMAGE_PATH,
       {"--pad", "in.hex", "out.bin", "--window=xyz"},
       "hex-to-image: options go before the input name: '--window=xyz'\n"},
      {HEX_TO_IMAGE_PATH,
       {"in.hex", "out.bin", "I", "1", "--quiet"},
       "hex-to-image: options go before the input name: '--quiet'\n"},
      {HEX_TO_IMAGE_PATH, {"in.hex", "--pad", "I", "1"}, "hex-to-image: options go before the input name: '--pad'\n"},
      {HEX_TO_IMAGE_PATH,
       {"--info", "in.hex", "--strict"},
       "hex-to-image: options go before the input name: '--strict'\n"},
      {IMAGE_TO_HEX_PATH,
       {"in.bin", "out.hex", "0", "0", "--linear"},
       "image-to-hex: options go before the input name: '--linear'\n"},
      {IMAGE_TO_HEX_PATH, {"in.bin", "--load=8000"}, "image-to-hex: options go before the input name: '--load=8000'\n"},
  };
  folder.write("in.hex", intel_with_gap);
  folder.write("in.bin", "ABC");
  for (const auto& c : cases) {
    // Answers wait on standard input: none may be read.
    const auto result = run(c.program, c.arguments, "in.hex\n\n\n\n");
    const bool unknown = std::string(c.expected_errors).find("unknown") != std::string::npos;
    const std::string shown = c.arguments.front() + " " + c.arguments.back();
    if (unknown) {
      const std::string list_start = std::string(c.expected_errors) + "; the options are: ";
      ASSERT_EQ(result.errors.rfind(list_start, 0), 0u) << shown << result.errors;
      const auto documented = documented_options(c.program);
      EXPECT_EQ(documented.count("--quiet"), 1u);
      EXPECT_EQ(sorted_names(result.errors.substr(list_start.size())), documented) << shown;
    } else {
      EXPECT_EQ(result.errors, c.expected_errors) << shown;
    }
    EXPECT_EQ(result.console, "") << shown;
    EXPECT_EQ(result.exit_status, 1) << shown;
    EXPECT_EQ(count_entries(), 2u) << shown;  // the two inputs only
    EXPECT_FALSE(folder.exists("--pad")) << shown;
  }
}

TEST_F(option_grammar, positional_arguments_after_options_keep_their_rules) {
  folder.write("in.hex", intel_with_gap);
  // Five or more positional arguments: none is used, as without options.
  const auto five = run(HEX_TO_IMAGE_PATH, {"in.hex", "out.bin", "I", "1", "x"});
  const auto five_after_option = run(HEX_TO_IMAGE_PATH, {"--pad", "in.hex", "out.bin", "I", "1", "x"});
  EXPECT_EQ(five_after_option.console, five.console);
  EXPECT_EQ(five_after_option.exit_status, five.exit_status);
  // What is left out is asked for; --fill takes the fill prompt's place.
  const auto asked = run(HEX_TO_IMAGE_PATH, {"--fill=c9", "in.hex"}, "\n\n");
  EXPECT_EQ(asked.console, h2i_banner +
                               "Output BIN file name[in.BIN]: HEX file format \n"
                               "<I>ntel      /<M>otorola     /<T>ektronix\n"
                               "<X>TI SDSMAC /<S>traight HEX /<D>ZK40 HEX  [I] : "
                               "\nWait...\nINTEL Hex to Binary converter\nConvert complete \n");
  EXPECT_EQ(folder.read("in.BIN"), std::string("A\xC9"
                                               "C"));
}

// An option given twice, and what the output holds when the last one counts
// (the first would give another output).
struct repeat_case {
  const char* program;
  std::vector<std::string> arguments;
  const char* output;
  std::string expected;
};

TEST_F(option_grammar, of_valid_repeats_the_last_counts_and_the_fill_argument_is_ignored) {
  folder.write("in.hex", intel_with_gap);
  folder.write("in.bin", "ABC");
  const std::vector<repeat_case> cases = {
      {HEX_TO_IMAGE_PATH,
       {"--fill=11", "--fill=7", "in.hex", "out.bin", "I", "2"},
       "out.bin",
       "A\x07"
       "C"},
      {HEX_TO_IMAGE_PATH,
       {"--window=0,1", "--window=0,3", "in.hex", "out.bin", "I", "2"},
       "out.bin",
       "A\xFF"
       "C"},
      {IMAGE_TO_HEX_PATH,
       {"--record-length=1", "--record-length=2", "in.bin", "out.hex", "1", "0"},
       "out.hex",
       "S007000048455820F3\r\nS1050000414277\r\nS104000243B6\r\nS9030003F9\r\n"},
      {HEX_TO_IMAGE_PATH,
       {"--swap=4", "--swap=2", "in.hex", "out.bin", "I", "2"},
       "out.bin",
       "\xFF"
       "A\xFF"
       "C"},
      {HEX_TO_IMAGE_PATH, {"--lane=2,1", "--lane=2,0", "in.hex", "out.bin", "I", "2"}, "out.bin", "AC"},
      {IMAGE_TO_HEX_PATH,
       {"--record-length=1", "--skip=42,1", "--skip=41,1", "in.bin", "out.hex", "1", "0"},
       "out.hex",
       "S007000048455820F3\r\nS104000142B8\r\nS104000243B6\r\nS9030003F9\r\n"},
      {IMAGE_TO_HEX_PATH,
       {"--entry=1", "--entry=2", "in.bin", "out.hex", "1", "0"},
       "out.hex",
       "S007000048455820F3\r\nS106000041424333\r\nS9030002FA\r\n"},
      {IMAGE_TO_HEX_PATH,
       {"--load=100", "--load=200", "in.bin", "out.hex", "1", "0"},
       "out.hex",
       "S007000048455820F3\r\nS106020041424331\r\nS9030200FA\r\n"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.program, c.arguments);
    EXPECT_EQ(result.exit_status, 0) << c.arguments[0];
    EXPECT_EQ(folder.read(c.output), c.expected) << c.arguments[0];
  }
}

}  // namespace
