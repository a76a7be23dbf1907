// image-to-hex run as a user runs it: arguments, answers on standard input,
// files in a scratch folder; console bytes (bells included), exit status
// and files compared.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iterator>

#include "program_runner.h"
#include "programs_sanitized.h"
#include "scratch_folder.h"

namespace {

// These strings are the whole expected console text, which most tests compare byte for byte. The
// banner comes first and ends in a blank line, so each expectation is built as banner, then the
// prompts asked, then the outcome.
const std::string banner = "\n***** BIN to HEX file converter V2.0 *****\n\n";
const std::string input_prompt = "Input BIN file name: ";
const std::string format_prompt = "Select HEX format (0:Intel,1:Motorola S1,2:Motorola S2,3:Motorola S3)[0]: ";
// Equal to done_with(""): a clean run shows the "Wait..." line, the completion line and one bell,
// with nothing between the two lines.
const std::string done = "Wait...\nConvert complete \n\a";
const std::string no_data = "Warning: no data was written\n";
// A complete conversion with warnings before "Convert complete".
std::string done_with(const std::string& warnings) { return "Wait...\n" + warnings + "Convert complete \n\a"; }
// The value is the digits as they were read, not the number they stand for: "1G" is reported as 1,
// and "123456789" as 12345678 because reading stops after eight digits.
std::string unclean_start(const char* value) {
  return std::string("Warning: the start text was read as ") + value + "; it is not 1 to 8 hex digits\n";
}
// Twenty bytes give one full record of 16 and a short one of 4. Each checksum is the two's
// complement of the sum of the record's bytes: in the last data record 04+00+10+00+10+11+12+13 is
// 5A, so it ends in A6.
const std::string intel_20_bytes =
    ":020000020000FC\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n:0400100010111213A6\r\n:00000001FF\r\n";
// An S-record's count covers address, data and checksum, so 16 bytes in S1 give 2+16+1 = 19,
// written 13. The checksum is the ones' complement of the sum. The end record holds 0014, the
// address just after the last byte, when no load or entry address is given.
const std::string s1_20_bytes =
    "S007000048455820F3\r\nS1130000000102030405060708090A0B0C0D0E0F74\r\nS107001010111213A2\r\nS9030014E8\r\n";

// A bell on each side of the message. The messages bring their own newline, so the closing bell
// comes after it.
std::string failure(const std::string& message) { return "\a" + message + "\a"; }

// Extending an empty file with ftruncate gives it its length without writing data, so gigabytes
// take almost no disk space and read back as 0x00. The ASSERT macros need a function that returns
// void, and a failed one leaves only this helper, not the calling test.
void make_sparse_file(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// GoogleTest builds a new fixture object for each test, so folder and input start fresh every
// time, but all runs within one test share the folder. A file left by an earlier run is still
// there for the next one.
class image_to_hex_program : public ::testing::Test {
 protected:
  // With no answers given, standard input is empty, so a test that expects no prompt would see an
  // unexpected one in the console text. The size limit counts bytes, and 0 is a real limit, which
  // is why the default is -1.
  program_run run(const std::vector<std::string>& arguments, const std::string& answers = "", long size_limit = -1) {
    return run_program(IMAGE_TO_HEX_PATH, arguments, in_folder(folder.root, answers, size_limit));
  }
  // The file is written from the input member, and TearDown compares against that same member. A
  // test that wants other contents must change both, as the file-size limit test does.
  void SetUp() override { folder.write("ROM.BIN", input); }
  // Every run must leave its input as it was.
  void TearDown() override { EXPECT_EQ(folder.read("ROM.BIN"), input); }

  scratch_folder folder;
  // The values run from 00 to 13 hex, so a byte's value is also its offset and can be read
  // straight off the expected records.
  std::string input = counting_bytes(20);
};

TEST_F(image_to_hex_program, three_empty_answers_convert_to_intel_hex_from_segment_0) {
  // The first line answers the name prompt; the three empty lines accept the output name, the
  // format and the start segment.
  const auto result = run({}, "ROM.BIN\n\n\n\n");
  EXPECT_EQ(result.console, banner + input_prompt + "Output HEX file name[ROM.HEX]: " + format_prompt +
                                "Input file offset start segment[0000]: " + done);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(folder.read("ROM.HEX"), intel_20_bytes);
}

TEST_F(image_to_hex_program, an_empty_input_name_brings_the_prompt_back) {
  const auto result = run({}, "\nROM.BIN\n\n\n\n");
  // Only the opening of the console text is compared: the banner and the name prompt twice. The
  // other answers are there to let the run finish.
  EXPECT_EQ(result.console.substr(0, banner.size() + 2 * input_prompt.size()), banner + input_prompt + input_prompt);
  EXPECT_EQ(result.exit_status, 0);
}

// A text that is not one of the prompt's digits is read by its first
// character as before, and the warning says how.
std::string read_as(const char* format) {
  // The argument names the format that was chosen, not the text that was typed, so "9" and "x"
  // lead to the same warning.
  return std::string("Warning: the format text was read as ") + format + "; give 0, 1, 2 or 3\n";
}
const std::string read_as_s2 = read_as("2 (Motorola S2)");

TEST_F(image_to_hex_program, the_format_answer_picks_the_start_prompt_and_its_default) {
  const struct {
    const char* answer;
    const char* start_prompt;
    // Type and byte count of a 16-byte record. The count grows with the address: 2+16+1 is 13 hex
    // for S1, 3+16+1 is 14 for S2 and 4+16+1 is 15 for S3. Intel HEX counts data bytes only, hence
    // 10.
    const char* first_data_record;
    std::string warning;
  } cases[] = {
      {"1", "Input file offset start address[0000]: ", "S113", ""},
      {"10", "Input file offset start address[0000]: ", "S113", read_as("1 (Motorola S1)")},
      {"2", "Input file offset start address[000000]: ", "S214", ""},
      {"9", "Input file offset start address[000000]: ", "S214", read_as_s2},
      {"x", "Input file offset start address[000000]: ", "S214", read_as_s2},
      {" ", "Input file offset start address[000000]: ", "S214", read_as_s2},
      {"3", "Input file offset start address[00000000]: ", "S315", ""},
      {"", "Input file offset start segment[0000]: ", ":100000", ""},
      {"0", "Input file offset start segment[0000]: ", ":100000", ""},
  };
  for (const auto& c : cases) {
    // The first line answers the format prompt and the empty second line takes the default start,
    // which is zero in each format.
    const auto result = run({"ROM.BIN", "out.hex"}, std::string(c.answer) + "\n\n");
    EXPECT_EQ(result.console,
              banner + format_prompt + c.start_prompt + "Wait...\n" + c.warning + "Convert complete \n\a")
        << '"' << c.answer << '"';
    const std::string output = folder.read("out.hex");
    // Skips the line before the data, which is the S0 header or the Intel segment record; both end
    // in CR LF.
    const std::size_t second_line = output.find("\r\n") + 2;
    EXPECT_EQ(output.substr(second_line, std::strlen(c.first_data_record)), c.first_data_record) << c.answer;
  }
}

TEST_F(image_to_hex_program, a_format_argument_follows_the_prompt_rule) {
  EXPECT_EQ(run({"ROM.BIN", "out.hex", "1"}, "\n").console, banner + "Input file offset start address[0000]: " + done);
  EXPECT_EQ(folder.read("out.hex"), s1_20_bytes);
  // An empty argument is not an empty answer: at the prompt an empty line picks format 0 without a
  // warning, while "" on the command line is read as S2 and warned about.
  for (const char* format : {"7", "", "x"}) {
    EXPECT_EQ(run({"ROM.BIN", "out.hex", format}, "\n").console,
              banner + "Input file offset start address[000000]: Wait...\n" + read_as_s2 + "Convert complete \n\a")
        << format;
  }
}

TEST_F(image_to_hex_program, four_arguments_ask_nothing) {
  const auto result = run({"ROM.BIN", "out.hex", "0", "0"});
  EXPECT_EQ(result.console, banner + done);
  EXPECT_EQ(folder.read("out.hex"), intel_20_bytes);
}

// With one argument too many, the first four are dropped as well. The program does not fall back
// to asking for names either: it goes from the banner straight to the missing-input failure.
TEST_F(image_to_hex_program, five_arguments_use_none) {
  const auto result = run({"ROM.BIN", "out.hex", "0", "0", "extra"});
  EXPECT_EQ(result.console, banner + failure("Input BIN file not found!\n"));
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_FALSE(folder.exists("out.hex"));
}

// The folder part is kept ("../ROM.BIN" used to give ".HEX").
TEST_F(image_to_hex_program, base_names_keep_the_folder_and_end_at_the_first_dot_of_the_own_name) {
  const struct {
    const char* input;
    const char* shown;
  } cases[] = {{"A.B.C", "A.HEX"}, {"ROM", "ROM.HEX"}, {"../ROM.BIN", "../ROM.HEX"}, {"../rom.v2.bin", "../rom.HEX"}};
  // Most of these inputs do not exist in the folder. That does not matter here, because the
  // suggested name comes from the typed text and only that prompt is compared.
  for (const auto& c : cases) {
    const auto result = run({c.input}, "\n\n\n");
    // 21 is the length of "Output HEX file name[" and 3 that of "]: ", so the cut ends exactly
    // after the prompt.
    EXPECT_EQ(result.console.substr(banner.size(), 21 + std::strlen(c.shown) + 3),
              std::string("Output HEX file name[") + c.shown + "]: ")
        << c.input;
  }
}

TEST_F(image_to_hex_program, start_texts_are_read_as_hex_and_bounded) {
  const struct {
    const char* start;
    // With no data written, the record shows the low 16 bits of the start: 7FFFFFFF gives FFFF and
    // 12345678 gives 5678. For "1G" and "xyz" data does follow, so it shows 0014, the end of the
    // input.
    const char* end_record;  // S1, so the end record shows the start address when nothing follows
    std::string warnings;
  } accepted[] = {{"1G", "S9030014E8", unclean_start("1")},
                  {"ff", "S90300FFFD", no_data},
                  {"xyz", "S9030014E8", unclean_start("0")},
                  {"7FFFFFFF", "S903FFFFFE", no_data},
                  {"123456789", "S90356782E", unclean_start("12345678") + no_data}};
  for (const auto& c : accepted) {
    const auto result = run({"ROM.BIN", "out.hex", "1", c.start});
    EXPECT_EQ(result.console, banner + done_with(c.warnings)) << c.start;
    const std::string output = folder.read("out.hex");
    // Twelve characters are the ten of an S9 record plus CR LF.
    EXPECT_EQ(output.substr(output.size() - 12), std::string(c.end_record) + "\r\n") << c.start;
  }
  // The accepted runs left an output behind; without removing it the check below could not tell
  // whether a refused run made one.
  std::filesystem::remove(folder.path("out.hex"));
  // 80000000 is the first value above the limit and FFFFFFFF the last that eight digits can hold.
  // Both are refused before the "Wait..." line.
  for (const char* start : {"80000000", "FFFFFFFF"}) {
    const auto result = run({"ROM.BIN", "out.hex", "1", start});
    EXPECT_EQ(result.console, banner + failure("Input file start address exceed 7fffffffH\n")) << start;
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_FALSE(folder.exists("out.hex"));
  }
}

TEST_F(image_to_hex_program, an_intel_start_segment_beyond_2g_fails_to_position) {
  // An Intel start is a segment, so 08000000 stands for offset 0x80000000. The text itself is
  // below the 7fffffff limit and passes that check; the failure comes only when the input is
  // positioned, after "Wait...".
  const auto result = run({"ROM.BIN", "out.hex", "0", "08000000"});
  EXPECT_EQ(result.console, banner + "Wait...\n" + failure("start address set error !\n"));
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_FALSE(folder.exists("out.hex"));
}

TEST_F(image_to_hex_program, an_empty_input_still_converts) {
  folder.write("empty.bin", "");
  const auto result = run({"empty.bin", "out.hex", "0", "0"});
  EXPECT_EQ(result.console, banner + done_with(no_data));
  EXPECT_EQ(folder.read("out.hex"), ":020000020000FC\r\n:00000001FF\r\n");
}

// The start-text warning, then the no-data warning, each only when its
// case holds, after the writer and before "Convert complete".
TEST_F(image_to_hex_program, warnings_come_alone_or_together_before_convert_complete) {
  // Offset 0x13 is the last of the 20 bytes and still gives data, while 0x14 gives none. A 0x
  // prefix is clean and does not count towards the eight digits, but a prefix with no digit after
  // it is read as 0 with a warning.
  const struct {
    const char* start;  // as S1 on the 20 bytes, so 14 is the end of the input
    std::string warnings;
  } cases[] = {
      {"0", ""},
      {"0x13", ""},
      {"00000013", ""},
      {"14", no_data},
      {"0X100", no_data},
      {"1O", unclean_start("1")},
      {"G00", unclean_start("0")},
      {"-1", unclean_start("0")},
      {"0x", unclean_start("0")},
      {"", unclean_start("0")},
      {"13 ", unclean_start("13")},
      {"0x123456789", unclean_start("12345678") + no_data},
      {"14h", unclean_start("14") + no_data},
  };
  for (const auto& c : cases) {
    const auto result = run({"ROM.BIN", "out.hex", "1", c.start});
    EXPECT_EQ(result.console, banner + done_with(c.warnings)) << '"' << c.start << '"';
    // Warnings leave the exit status at 0.
    EXPECT_EQ(result.exit_status, 0) << c.start;
  }
  // A prompted start too; its default is clean.
  EXPECT_EQ(run({"ROM.BIN", "out.hex", "0"}, "\n").console,
            banner + "Input file offset start segment[0000]: " + done_with(""));
  // Segment 2 is offset 0x20, or 32, which lies beyond the 20 bytes.
  EXPECT_EQ(run({"ROM.BIN", "out.hex", "0"}, "2\n").console,
            banner + "Input file offset start segment[0000]: " + done_with(no_data));
}

TEST_F(image_to_hex_program, no_data_is_decided_by_the_input_for_a_null_output_too) {
  // /dev/null keeps nothing, so the size of the output cannot tell the two runs apart. Segment 2
  // starts at offset 32, past the end; S3 from 0x13 still has one byte to convert.
  const auto result = run({"ROM.BIN", "/dev/null", "0", "2"});
  EXPECT_EQ(result.console, banner + done_with(no_data));
  EXPECT_EQ(run({"ROM.BIN", "/dev/null", "3", "13"}).console, banner + done_with(""));
}

TEST_F(image_to_hex_program, no_warning_follows_a_failure) {
  // The final flush is part of the writer's result.
  const auto full = run({"ROM.BIN", "/dev/full", "1", "1O"});
  // The start "1O" would bring a warning in a successful run. /dev/full accepts the open and fails
  // the writes, and then only the failure is shown.
  EXPECT_EQ(full.console, banner + "Wait...\n" + failure("Disk write error !\n"));
  EXPECT_EQ(full.exit_status, 1);
  // This text is both unclean and over the limit; the refusal wins.
  const auto refused = run({"ROM.BIN", "out.hex", "0", "80000000x"});
  EXPECT_EQ(refused.console, banner + failure("Input file start address exceed 7fffffffH\n"));
  // From FFFFFFF0 only 16 addresses are left below 2^32, so the 20 bytes do not fit, and the
  // warning that "G" would bring is not shown.
  const auto too_large = run({"--load=FFFFFFF0", "ROM.BIN", "out.hex", "1", "G"});
  EXPECT_EQ(too_large.console, banner + "Wait...\n" + failure("Input BIN file too large for 32-bit addresses !\n"));
  EXPECT_EQ(too_large.exit_status, 1);
  EXPECT_FALSE(folder.exists("out.hex"));
}

TEST_F(image_to_hex_program, options_lay_out_the_records) {
  folder.write("16.bin", counting_bytes(16));
  const struct {
    std::vector<std::string> arguments;
    // In the third case the record length 010 is decimal ten, not octal: S10D counts 2+10+1 = 13.
    // Those ten bytes start at FFF8, so the next record starts at 0x10002 and needs S2. For entry
    // FFFFF the Intel record holds FFFF:000F, since 0xFFFF0 + 0xF = 0xFFFFF.
    std::string output;
  } cases[] = {
      {{"--load=08000000", "--record-length=32", "ROM.BIN", "out.hex", "0", "0"},
       ":020000020000FC\r\n:020000040800F2\r\n:14000000000102030405060708090A0B0C0D0E0F101112132E\r\n"
       ":00000001FF\r\n"},
      {{"--linear", "--record-length=8", "ROM.BIN", "out.hex", "0", "0"},
       ":020000040000FA\r\n:080000000001020304050607DC\r\n:0800080008090A0B0C0D0E0F94\r\n"
       ":0400100010111213A6\r\n:00000001FF\r\n"},
      // From offset 4 at 0xFFF8: S1, then S2 past 0xFFFF, and the end record, carrying the load
      // address, in S2's width.
      {{"--load=0xFFF8", "--record-length=010", "--", "ROM.BIN", "out.hex", "1", "4"},
       "S007000048455820F3\r\nS10DFFF80405060708090A0B0C0DA6\r\nS20A0100020E0F101112138F\r\nS80400FFF804\r\n"},
      // A load address of 0xFFFFFFF0 takes exactly 16 bytes.
      {{"--load=FFFFFFF0", "16.bin", "out.hex", "3", "0"},
       "S007000048455820F3\r\nS315FFFFFFF0000102030405060708090A0B0C0D0E0F85\r\nS705FFFFFFF00D\r\n"},
      // The entry widens the end record; no data record is S2.
      {{"--entry=12345", "16.bin", "out.hex", "1", "0"},
       "S007000048455820F3\r\nS1130000000102030405060708090A0B0C0D0E0F74\r\nS80401234592\r\n"},
      // Intel: a segment and an offset below 1 MiB, linear above it or in a file of linear records.
      {{"--entry=FFFFF", "16.bin", "out.hex", "0", "0"},
       ":020000020000FC\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n:04000003FFFF000FEC\r\n:00000001FF\r\n"},
      {{"--entry=100000", "16.bin", "out.hex", "0", "0"},
       ":020000020000FC\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n:0400000500100000E7\r\n:00000001FF\r\n"},
      {{"--linear", "--entry=0", "16.bin", "out.hex", "0", "0"},
       ":020000040000FA\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n:0400000500000000F7\r\n:00000001FF\r\n"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.arguments);
    EXPECT_EQ(result.console, banner + done) << c.arguments[0];
    EXPECT_EQ(folder.read("out.hex"), c.output) << c.arguments[0];
  }
}

TEST_F(image_to_hex_program, a_refused_option_value_makes_nothing) {
  // Unlike a start text, an option value is never read in part with a warning: "1G" is refused
  // here. A length of 250 is the largest that fits S3, where 4+250+1 = 255 fills the count byte;
  // 251 would overflow it. 4294967296 is 2^32.
  for (const char* option : {"--record-length=0", "--record-length=251", "--load=xyz", "--load=", "--load=123456789",
                             "--entry=", "--entry=1G", "--skip=", "--skip=FFF", "--skip=0xF", "--skip=FF,",
                             "--skip=FF,0", "--skip=FF,4294967296", "--skip=FF,1x", "--skip=,16"}) {
    const auto result = run({option, "ROM.BIN", "out.hex", "0", "0"});
    EXPECT_EQ(result.exit_status, 1) << option;
    // Not even the banner appears, so options are checked before anything else is shown; the
    // message goes to the error stream.
    EXPECT_EQ(result.console, "") << option;
    EXPECT_NE(result.errors, "") << option;
    EXPECT_FALSE(folder.exists("out.hex")) << option;
  }
}

TEST_F(image_to_hex_program, a_missing_input_creates_no_output) {
  const auto result = run({"MISSING.BIN", "out.hex", "0", "0"});
  // There is no "Wait..." line: the input is looked for before the conversion starts and before an
  // output is made.
  EXPECT_EQ(result.console, banner + failure("Input BIN file not found!\n"));
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_FALSE(folder.exists("out.hex"));
}

TEST_F(image_to_hex_program, an_output_in_a_missing_folder_is_a_directory_error) {
  const auto result = run({"ROM.BIN", "no/such/out.hex", "0", "0"});
  EXPECT_EQ(result.console, banner + failure("Output HEX file directory error \n"));
  EXPECT_EQ(result.exit_status, 1);
}

TEST_F(image_to_hex_program, an_output_naming_the_input_is_refused) {
  // A hard link and a symbolic link reach the same file under names that differ from the input's,
  // so comparing names would not catch them. TearDown then confirms that the input kept its bytes.
  ASSERT_EQ(::link(folder.path("ROM.BIN").c_str(), folder.path("hard.hex").c_str()), 0);
  ASSERT_EQ(::symlink("ROM.BIN", folder.path("soft.hex").c_str()), 0);
  for (const char* output : {"ROM.BIN", "./ROM.BIN", "hard.hex", "soft.hex"}) {
    const auto result = run({"ROM.BIN", output, "0", "0"});
    EXPECT_EQ(result.console, banner + failure("Output HEX file is the input file!\n")) << output;
    EXPECT_EQ(result.exit_status, 1);
  }
}

TEST_F(image_to_hex_program, end_of_input_at_the_name_prompt_ends_the_run) {
  const auto result = run({}, "");
  // End of input must not be taken for an empty line, which would bring this prompt back forever.
  // The extra newline ends the line on which the prompt stands.
  EXPECT_EQ(result.console, banner + input_prompt + "\n" + failure("Input BIN file not found!\n"));
  EXPECT_EQ(result.exit_status, 1);
}

TEST_F(image_to_hex_program, end_of_input_at_a_later_prompt_keeps_its_default) {
  EXPECT_EQ(run({}, "ROM.BIN\n").console, banner + input_prompt + "Output HEX file name[ROM.HEX]: " + format_prompt +
                                              "Input file offset start segment[0000]: " + done);
  EXPECT_EQ(folder.read("ROM.HEX"), intel_20_bytes);
  // The answer "3" counts although end of input comes before its newline; the start prompt after
  // it gets nothing and uses its default.
  EXPECT_EQ(run({"ROM.BIN", "out.hex"}, "3").console,
            banner + format_prompt + "Input file offset start address[00000000]: " + done);
}

TEST_F(image_to_hex_program, a_directory_as_input_is_a_read_error) {
  ::mkdir(folder.path("dir").c_str(), 0755);
  // On Linux a directory can be opened for reading and only the read fails, so the error comes
  // after "Wait...", when the conversion is already under way.
  const auto result = run({"dir", "out.hex", "1", "0"});
  EXPECT_EQ(result.console, banner + "Wait...\n" + failure("Input BIN file read error !\n"));
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_FALSE(folder.exists("out.hex"));  // not even the records before the error
}

TEST_F(image_to_hex_program, a_full_disk_is_a_disk_write_error) {
  const auto result = run({"ROM.BIN", "/dev/full", "0", "0"});
  EXPECT_EQ(result.console, banner + "Wait...\n" + failure("Disk write error !\n"));
  EXPECT_EQ(result.exit_status, 1);
}

// The file-size signal at its default, as a shell leaves it: the program
// ignores it and reports the failed write; no record of the cut run stays.
TEST_F(image_to_hex_program, a_write_cut_by_the_file_size_limit_leaves_no_partial_records) {
  input = random_bytes(600000, 11);  // more output than one buffer, so failures come mid-conversion too
  folder.write("ROM.BIN", input);
  for (const char* format : {"0", "3"}) {
    // A run without a limit supplies the full text and its size, from which the later limits are
    // taken.
    run({"ROM.BIN", "full.hex", format, "0"});
    const std::string full = folder.read("full.hex");
    // 17 and 20 are the lengths of the first Intel line and of the S0 line with their CR LF, so
    // one cut falls exactly between records in each format. The last limit lacks a single byte of
    // the output.
    for (long limit :
         {0l, 10l, 17l, 20l, 5000l, static_cast<long>(full.size()) / 2, static_cast<long>(full.size()) - 1}) {
      std::filesystem::remove(folder.path("out.hex"));
      const auto result = run({"ROM.BIN", "out.hex", format, "0"}, "", limit);
      EXPECT_EQ(result.console, banner + "Wait...\n" + failure("Disk write error !\n")) << format << ' ' << limit;
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_FALSE(folder.exists("out.hex")) << format << ' ' << limit;
    }
    // A limit equal to the output's size must succeed, which shows that the failures above come
    // from the missing bytes and not from having a limit.
    const auto exact = run({"ROM.BIN", "out.hex", format, "0"}, "", static_cast<long>(full.size()));
    EXPECT_EQ(exact.console, banner + done);
    EXPECT_EQ(folder.read("out.hex"), full);
  }
}

TEST_F(image_to_hex_program, a_sparse_input_past_2g_converts_with_32_bit_addresses) {
  // From 7FFFFFF0 there are 32 bytes left, one record on each side of 2^31. The second address and
  // the end record show that addresses go on as unsigned 32-bit values.
  make_sparse_file(folder.path("big.bin"), 0x80000010);
  const auto result = run({"big.bin", "out.hex", "3", "7FFFFFF0"});
  EXPECT_EQ(result.console, banner + done);
  EXPECT_EQ(folder.read("out.hex"),
            "S007000048455820F3\r\n"
            "S3157FFFFFF0000000000000000000000000000000007D\r\n"
            "S31580000000000000000000000000000000000000006A\r\n"
            "S705800000106A\r\n");
}

// From 0x7FFFFFF0 the load addresses reach 2^32 only after 2 GiB of input:
// about a second and a half in an optimised build, far too long under the
// sanitizers, so this runs in the release build only.
class image_to_hex_past_4g : public image_to_hex_program {
 protected:
  // The input ends 16 bytes past 2^32, so it still has data when the addresses run out. /dev/null
  // spares the disk gigabytes of records. GTEST_SKIP returns only from this helper, so the call
  // should stay the last statement of each test.
  void expect_too_large(const char* format, const char* start) {
    if (programs_sanitized) GTEST_SKIP() << "2 GiB of records take too long under the sanitizers";
    make_sparse_file(folder.path("huge.bin"), 0x100000010);
    const auto result = run({"huge.bin", "/dev/null", format, start});
    EXPECT_EQ(result.console, banner + "Wait...\n" + failure("Input BIN file too large for 32-bit addresses !\n"));
    EXPECT_EQ(result.exit_status, 1);
  }
};

TEST_F(image_to_hex_past_4g, as_s3) { expect_too_large("3", "7FFFFFF0"); }
// The start is a segment here: 7FFFFFF times 16 is 7FFFFFF0, the same offset as in the S3 test.
TEST_F(image_to_hex_past_4g, as_intel_hex) { expect_too_large("0", "7FFFFFF"); }

// A pipe cannot be positioned, so the bytes before the start have to be read and dropped.
// Addresses still count from the beginning of the stream: from offset 4 the first record is at
// 0004. A start beyond the end is no error and gives the no-data warning.
TEST_F(image_to_hex_program, a_pipe_is_read_from_the_start_offset_on) {
  const struct {
    const char* format;
    const char* start;
    std::string output;
    std::string warnings;
  } cases[] = {
      {"0", "0", intel_20_bytes, ""},
      {"1", "0", s1_20_bytes, ""},
      {"1", "4", "S007000048455820F3\r\nS11300040405060708090A0B0C0D0E0F1011121330\r\nS9030014E8\r\n", ""},
      {"1", "100", "S007000048455820F3\r\nS9030100FB\r\n", no_data},  // beyond the pipe's end
      {"0", "1234", ":020000021234B6\r\n:00000001FF\r\n", no_data},
  };
  for (const auto& c : cases) {
    // Here the fixture's input goes in as standard input, where other tests put answers. All four
    // arguments are given, so no prompt takes bytes from it.
    run_options options = in_folder(folder.root, input);
    options.standard_input_is_pipe = true;
    const auto result = run_program(IMAGE_TO_HEX_PATH, {"/dev/stdin", "out.hex", c.format, c.start}, options);
    EXPECT_EQ(result.console, banner + done_with(c.warnings)) << c.format << ' ' << c.start;
    EXPECT_EQ(folder.read("out.hex"), c.output) << c.format << ' ' << c.start;
  }
}

// Under a growing address-space limit each run either cannot get its
// buffers and says so, leaving no file, or converts completely: it never
// ends by a signal.
TEST_F(image_to_hex_program, without_memory_for_its_buffers_it_says_so) {
  if (programs_sanitized) GTEST_SKIP() << "the sanitizers need more address space than any limit here";
  bool refused = false;
  bool converted = false;
  // Limits rise from 256 KiB in steps of 128 KiB and stop at the first run that converts, or at 16
  // MiB.
  for (long limit = 256 << 10; limit <= 16 << 20 && !converted; limit += 128 << 10) {
    run_options options = in_folder(folder.root);
    options.address_space_limit = limit;
    const auto result = run_program(IMAGE_TO_HEX_PATH, {"ROM.BIN", "out.hex", "0", "0"}, options);
    if (result.exit_status == 0) {
      EXPECT_EQ(result.console, banner + done) << limit;
      EXPECT_EQ(folder.read("out.hex"), intel_20_bytes);
      converted = true;
    } else if (result.exit_status == 1) {
      // Only the end of the text is compared, which leaves open what the program had shown before
      // it ran out of memory.
      EXPECT_TRUE(result.console.ends_with(failure("Insufficient memory size !\n"))) << limit << result.console;
      // Neither the output nor a temporary beside it is left.
      const auto entries = std::distance(std::filesystem::directory_iterator(folder.root), {});
      // The one entry is ROM.BIN.
      EXPECT_EQ(entries, 1) << limit;
      refused = true;
    }  // a limit below what the program needs to start at all ends it before main
  }
  // Both outcomes must have been seen. Otherwise the test could pass with every limit too low for
  // the program to start, or with a first limit already large enough to convert.
  EXPECT_TRUE(refused);
  EXPECT_TRUE(converted);
}

}  // namespace
