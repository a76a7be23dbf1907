// Both programs as a script or a build runs them: the system's reason for
// every failure a system call caused (on standard error, standard output
// as it always was), --quiet, --strict, and standard output as the output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "program_runner.h"
#include "scratch_folder.h"
#include "second_user.h"

namespace {

// Expected consoles are built by appending to these banners and are compared whole, so a single
// changed character in either one fails many tests here.
const std::string h2i_banner = "\n***** Hex to Binary converter V3.3 *****\n\n";
const std::string i2h_banner = "\n***** BIN to HEX file converter V2.0 *****\n\n";
// Printed once the input is open and before its first record is read. An expectation with this
// text therefore says that opening succeeded, as for a folder given as input, where only the read
// fails.
const std::string intel_read = "\nWait...\nINTEL Hex to Binary converter\n";
// Holds ABC at address 0. The record's bytes 03, 00, 00, 00, 41, 42 and 43 add up to C9, and the
// checksum 37 brings the low byte of the sum to 00.
const std::string intel_3_bytes = ":0300000041424337\r\n:00000001FF\r\n";
// The same record with its checksum one too high, 38 for 37. Its data are still ABC, so a run that
// only warns gives the same image.
const std::string intel_with_wrong_checksum = ":0300000041424338\r\n:00000001FF\r\n";
const std::string checksum_warning = "Warning: 1 records have a wrong checksum, the first on line 1\n";
// What image-to-hex writes for ABC from offset 0. It differs from intel_3_bytes by the leading
// segment record, so the two cannot stand in for each other.
const std::string abc_as_intel = ":020000020000FC\r\n:0300000041424337\r\n:00000001FF\r\n";
// 64 bytes, more than a file-size limit that still takes the reason line.
const std::string intel_64_bytes =
    ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
    ":10001000101112131415161718191A1B1C1D1E1F68\r\n"
    ":10002000202122232425262728292A2B2C2D2E2F58\r\n"
    ":10003000303132333435363738393A3B3C3D3E3F48\r\n:00000001FF\r\n";
// In bytes. The 64-byte image is over it, while a line such as "hex-to-image: out.bin: File too
// large" needs only 38 with its newline.
constexpr long reason_room = 50;

// Takes the text from the C library, so that the expectations follow its wording instead of fixing
// one.
std::string reason(int error) { return std::strerror(error); }

// GoogleTest builds a new fixture for each test, so files a test overwrites do not carry over to
// the next one.
class scripts_and_builds : public ::testing::Test {
 protected:
  // The inputs lie under relative names, because messages repeat a name as it was typed. The
  // folder sub serves both as an input that opens but cannot be read and as an output that cannot
  // be opened.
  void SetUp() override {
    folder.write("in.hex", intel_3_bytes);
    folder.write("in.bin", "ABC");
    folder.write("big.hex", intel_64_bytes);
    folder.write("big.bin", counting_bytes(64));
    ::mkdir(folder.path("sub").c_str(), 0755);
  }
  // Answers become the program's standard input. With the empty default a run that prompts meets
  // the end of its input at once.
  program_run run(const char* program, const std::vector<std::string>& arguments, const std::string& answers = "") {
    return run_program(program, arguments, in_folder(folder.root, answers));
  }
  scratch_folder folder;
};

// The limit comes last and has a default, so only the two file-size rows need to give it.
struct reason_case {
  const char* what;
  const char* program;
  std::vector<std::string> arguments;
  std::string console;  // standard output, as it always was
  // All of standard error, so an extra line fails the case as much as a missing one.
  std::string errors;
  long file_size_limit = -1;
};

TEST_F(scripts_and_builds, a_failed_system_call_adds_its_reason_on_standard_error) {
  // Names with unprintable bytes are expected in shell quoting: a newline becomes $'\n' and the
  // byte FF becomes $'\377', which keeps each reason on one line. Opening an empty name gives
  // ENOENT, and going below a plain file, as in in.hex/x, gives ENOTDIR. EFBIG reaches a program
  // only if it outlives SIGXFSZ, whose default action ends the process.
  const reason_case cases[] = {
      {"missing input",
       HEX_TO_IMAGE_PATH,
       {"missing.hex", "out.bin", "I", "1"},
       h2i_banner + "\nInput HEX file not found!\n",
       "hex-to-image: missing.hex: " + reason(ENOENT) + "\n"},
      {"missing input",
       IMAGE_TO_HEX_PATH,
       {"missing.bin", "out.hex", "0", "0"},
       i2h_banner + "\aInput BIN file not found!\n\a",
       "image-to-hex: missing.bin: " + reason(ENOENT) + "\n"},
      {"a name that would forge a line",
       HEX_TO_IMAGE_PATH,
       {"a\nhex-to-image: Convert complete", "out.bin", "I", "1"},
       h2i_banner + "\nInput HEX file not found!\n",
       "hex-to-image: 'a'$'\\n''hex-to-image: Convert complete': " + reason(ENOENT) + "\n"},
      {"a name that is no UTF-8",
       IMAGE_TO_HEX_PATH,
       {"in\xFF.bin", "out.hex", "0", "0"},
       i2h_banner + "\aInput BIN file not found!\n\a",
       "image-to-hex: 'in'$'\\377''.bin': " + reason(ENOENT) + "\n"},
      {"input in a file",
       HEX_TO_IMAGE_PATH,
       {"in.hex/x", "out.bin", "I", "1"},
       h2i_banner + "\nInput HEX file not found!\n",
       "hex-to-image: in.hex/x: " + reason(ENOTDIR) + "\n"},
      {"five arguments: no name",
       HEX_TO_IMAGE_PATH,
       {"a", "b", "c", "d", "e"},
       h2i_banner + "\nInput HEX file not found!\n",
       "hex-to-image: : " + reason(ENOENT) + "\n"},
      {"a folder as input",
       HEX_TO_IMAGE_PATH,
       {"sub", "out.bin", "I", "1"},
       h2i_banner + intel_read + "Input HEX file read error!\n",
       "hex-to-image: sub: " + reason(EISDIR) + "\n"},
      {"a folder as input",
       IMAGE_TO_HEX_PATH,
       {"sub", "out.hex", "0", "0"},
       i2h_banner + "Wait...\n\aInput BIN file read error !\n\a",
       "image-to-hex: sub: " + reason(EISDIR) + "\n"},
      {"a missing folder",
       HEX_TO_IMAGE_PATH,
       {"in.hex", "nowhere/out.bin", "I", "1"},
       h2i_banner + "\nOutput BIN file directory error \n",
       "hex-to-image: nowhere/out.bin: " + reason(ENOENT) + "\n"},
      {"a missing folder",
       IMAGE_TO_HEX_PATH,
       {"in.bin", "nowhere/out.hex", "0", "0"},
       i2h_banner + "\aOutput HEX file directory error \n\a",
       "image-to-hex: nowhere/out.hex: " + reason(ENOENT) + "\n"},
      {"a folder as output",
       HEX_TO_IMAGE_PATH,
       {"in.hex", "sub", "I", "1"},
       h2i_banner + "\nOutput BIN file directory error \n",
       "hex-to-image: sub: " + reason(EISDIR) + "\n"},
      {"a folder as output",
       IMAGE_TO_HEX_PATH,
       {"in.bin", "sub", "0", "0"},
       i2h_banner + "\aOutput HEX file directory error \n\a",
       "image-to-hex: sub: " + reason(EISDIR) + "\n"},
      {"a full disk",
       HEX_TO_IMAGE_PATH,
       {"in.hex", "/dev/full", "I", "1"},
       h2i_banner + intel_read + "\nDisk full !\n\a",
       "hex-to-image: /dev/full: " + reason(ENOSPC) + "\n"},
      {"a full disk",
       IMAGE_TO_HEX_PATH,
       {"in.bin", "/dev/full", "0", "0"},
       i2h_banner + "Wait...\n\aDisk write error !\n\a",
       "image-to-hex: /dev/full: " + reason(ENOSPC) + "\n"},
      {"a file-size limit",
       HEX_TO_IMAGE_PATH,
       {"big.hex", "out.bin", "I", "1"},
       h2i_banner + intel_read + "\nDisk full !\n\a",
       "hex-to-image: out.bin: " + reason(EFBIG) + "\n",
       reason_room},
      {"a file-size limit",
       IMAGE_TO_HEX_PATH,
       {"big.bin", "out.hex", "0", "0"},
       i2h_banner + "Wait...\n\aDisk write error !\n\a",
       "image-to-hex: out.hex: " + reason(EFBIG) + "\n",
       reason_room},
  };
  // The rows can share one folder because none of them names an input file as its output.
  for (const auto& c : cases) {
    // Calls run_program directly, since the fixture's run has no parameter for the limit.
    const auto result = run_program(c.program, c.arguments, in_folder(folder.root, "", c.file_size_limit));
    // The program is part of the message because the two programs share most of the case names.
    EXPECT_EQ(result.console, c.console) << c.what << " " << c.program;
    EXPECT_EQ(result.errors, c.errors) << c.what << " " << c.program;
    EXPECT_EQ(result.exit_status, 1) << c.what << " " << c.program;
  }
}

// A pipe read twice goes through a temporary copy in the temporary folder;
// where none can be made there, the run says so and why.
TEST_F(scripts_and_builds, a_pipe_to_read_twice_without_a_temporary_folder_says_why) {
  const char* earlier = std::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string kept = earlier != nullptr ? earlier : "";
  // Never created, so making a temporary file in it fails with ENOENT.
  const std::string missing = folder.path("missing");
  ::setenv("TMPDIR", missing.c_str(), 1);
  run_options options = in_folder(folder.root, intel_3_bytes);
  // A pipe cannot be rewound, so both runs below depend on the temporary copy.
  options.standard_input_is_pipe = true;
  const auto result = run_program(HEX_TO_IMAGE_PATH, {"--window=lowest", "/dev/stdin", "out.bin", "I", "1"}, options);
  const auto info = run_program(HEX_TO_IMAGE_PATH, {"--info", "/dev/stdin"}, options);
  // Restored before the first check, since the environment belongs to the whole test process and
  // later tests would otherwise keep the missing folder. A variable that was unset is unset again,
  // which is not the same as empty.
  if (earlier != nullptr) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(result.console, h2i_banner + "\nWait...\nInput HEX file cannot be read twice!\n");
  // The name in the reason is the temporary folder's and not the input's, as that is where the
  // call failed.
  EXPECT_EQ(result.errors, "hex-to-image: " + missing + ": " + reason(ENOENT) + "\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_FALSE(folder.exists("out.bin"));
  // --info prints its message without the banner and the Wait line.
  EXPECT_EQ(info.console, "Input HEX file cannot be read twice!\n");
  EXPECT_EQ(info.errors, result.errors);
  EXPECT_EQ(info.exit_status, 1);
}

TEST_F(scripts_and_builds, checks_that_make_no_system_call_add_no_reason) {
  folder.write("in.hex", intel_3_bytes);
  // A braced list is evaluated from left to right, so the four runs happen in this order and are
  // all over before the first check.
  const program_run runs[] = {
      run(HEX_TO_IMAGE_PATH, {"in.hex", "in.hex", "I", "1"}),          // the output is the input
      run(HEX_TO_IMAGE_PATH, {"in.hex", "out.bin", "Q", "1"}),         // no such format letter
      run(HEX_TO_IMAGE_PATH, {}, ""),                                  // the answers ended at the name prompt
      run(IMAGE_TO_HEX_PATH, {"in.bin", "out.hex", "1", "80000000"}),  // the start offset's bound
  };
  // The rows have no names, so the console text tells which run failed.
  for (const auto& result : runs) {
    EXPECT_EQ(result.exit_status, 1) << result.console;
    EXPECT_EQ(result.errors, "") << result.console;
  }
}

// Root passes over permission bits, so EACCES can only be met by running the programs as someone
// else.
TEST_F(scripts_and_builds, what_only_another_user_meets_has_its_reason_too) {
  second_user user;
  if (!user.made) GTEST_SKIP() << user.reason;
  // Without search permission on the folder itself the other user could not reach sub, and the
  // failure would come from the wrong place.
  ASSERT_EQ(::chmod(folder.root.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder.path("in.hex").c_str(), 0600), 0);  // root's alone
  auto result = run_program(user.reachable(HEX_TO_IMAGE_PATH), {"in.hex", "/tmp/none.bin", "I", "1"},
                            user.options_in(folder.root));
  EXPECT_EQ(result.console, h2i_banner + "\nInput HEX file not found!\n");
  EXPECT_EQ(result.errors, "hex-to-image: in.hex: " + reason(EACCES) + "\n");
  // A folder the user may not write, and no file there yet.
  result = run_program(user.reachable(IMAGE_TO_HEX_PATH), {"/dev/null", "sub/out.hex", "0", "0"},
                       user.options_in(folder.root));
  // /dev/null opens for anyone, so the run gets past its input and fails at creating the output.
  EXPECT_EQ(result.console, i2h_banner + "\aOutput HEX file directory error \n\a");
  EXPECT_EQ(result.errors, "image-to-hex: sub/out.hex: " + reason(EACCES) + "\n");
  EXPECT_FALSE(folder.exists("sub/out.hex"));
}

// The console's bells and leading newlines are gone in the quiet form: "\aDisk write error !\n\a"
// becomes one line that starts with the program's name. A warning leaves the status at 0, and a
// failed check such as the letter Q has no reason line.
TEST_F(scripts_and_builds, quiet_runs_print_nothing_on_success_and_one_line_a_message_on_standard_error) {
  folder.write("bad.hex", intel_with_wrong_checksum);
  struct quiet_case {
    const char* program;
    std::vector<std::string> arguments;
    std::string errors;
    int status;
  };
  const quiet_case cases[] = {
      {HEX_TO_IMAGE_PATH, {"--quiet", "in.hex", "out.bin", "I", "1"}, "", 0},
      {IMAGE_TO_HEX_PATH, {"--quiet", "in.bin", "out.hex", "0", "0"}, "", 0},
      {HEX_TO_IMAGE_PATH, {"--quiet", "bad.hex", "out.bin", "I", "1"}, "hex-to-image: bad.hex: " + checksum_warning, 0},
      {HEX_TO_IMAGE_PATH,
       {"--quiet", "missing.hex", "out.bin", "I", "1"},
       "hex-to-image: Input HEX file not found!\nhex-to-image: missing.hex: " + reason(ENOENT) + "\n",
       1},
      {IMAGE_TO_HEX_PATH,
       {"--quiet", "in.bin", "/dev/full", "0", "0"},
       "image-to-hex: Disk write error !\nimage-to-hex: /dev/full: " + reason(ENOSPC) + "\n",
       1},
      {HEX_TO_IMAGE_PATH,
       {"--quiet", "in.hex", "/dev/full", "I", "1"},
       "hex-to-image: Disk full !\nhex-to-image: /dev/full: " + reason(ENOSPC) + "\n",
       1},
      {HEX_TO_IMAGE_PATH, {"--quiet", "in.hex", "out.bin", "Q", "1"}, "hex-to-image: Hex format type error!\n", 1},
  };
  for (const auto& c : cases) {
    const auto result = run(c.program, c.arguments);
    // The first argument is --quiet, so the second, the input's name, labels the case.
    EXPECT_EQ(result.console, "") << c.arguments[1];
    EXPECT_EQ(result.errors, c.errors) << c.arguments[1];
    EXPECT_EQ(result.exit_status, c.status) << c.arguments[1];
  }
  // The rows for missing.hex and the letter Q also name out.bin and run after the successful ones,
  // so ABC here shows too that a failed run leaves an earlier output alone.
  EXPECT_EQ(folder.read("out.bin"), "ABC");
  EXPECT_EQ(folder.read("out.hex"), abc_as_intel);
}

TEST_F(scripts_and_builds, quiet_runs_still_ask_for_what_the_command_line_leaves_out) {
  auto result = run(HEX_TO_IMAGE_PATH, {"--quiet", "in.hex"}, "\n\n\n");
  EXPECT_EQ(result.console,
            "Output BIN file name[in.BIN]: HEX file format \n"
            "<I>ntel      /<M>otorola     /<T>ektronix\n"
            "<X>TI SDSMAC /<S>traight HEX /<D>ZK40 HEX  [I] : "
            "Unused bytes will be <1>00 <2>FF  [1] : ");
  EXPECT_EQ(result.errors, "");
  // Where file names are case-sensitive this is not the in.bin of SetUp, so its ABC comes from
  // this run.
  EXPECT_EQ(folder.read("in.BIN"), "ABC");
  // The input name has no default and must be answered; the three empty lines take the defaults of
  // the other prompts.
  result = run(IMAGE_TO_HEX_PATH, {"--quiet"}, "in.bin\n\n\n\n");
  EXPECT_EQ(result.console,
            "Input BIN file name: Output HEX file name[in.HEX]: "
            "Select HEX format (0:Intel,1:Motorola S1,2:Motorola S2,3:Motorola S3)[0]: "
            "Input file offset start segment[0000]: ");
  EXPECT_EQ(folder.read("in.HEX"), abc_as_intel);
}

TEST_F(scripts_and_builds, strict_runs_keep_no_output_after_a_warning_and_end_with_status_2) {
  // A marker no conversion here could produce. It is not written again between the rows, so an
  // output replaced by one row would show in the later ones too.
  folder.write("out.bin", "earlier");
  struct strict_case {
    const char* what;
    std::string input;
    char letter;
    std::string warning;
  };
  // In the 64 KB case the extended address record sets the upper half to 0001, so the byte 41 lies
  // at 00010000, the start of the window its note names. In the overwrite case 41 and 42 both go
  // to address 0.
  const strict_case cases[] = {
      {"a wrong checksum", intel_with_wrong_checksum, 'I', checksum_warning},
      {"a byte beyond 64 KB", ":020000040001F9\r\n:0100000041BE\r\n:00000001FF\r\n", 'I',
       "Warning: 1 data bytes followed an extended address record and were placed by their 16-bit address\n"
       "Note: --window=00010000,1 holds every data byte\n"},
      {"an overwrite", ":0100000041BE\r\n:0100000042BD\r\n:00000001FF\r\n", 'I',
       "Warning: 1 data bytes overwrote earlier data\n"},
      {"no data", "nothing here\r\n", 'I', "Warning: no data was found for this format\n"},
      {"an S2 record", "S2080000004142430A\r\nS9030000FC\r\n", 'M',
       "Warning: 1 S2 or S3 records were passed over; only S1 records are read\n"
       "Warning: no data was found for this format\n"
       "Note: --window=00000000,4 holds every data byte\n"},
  };
  for (const auto& c : cases) {
    folder.write("in.hex", c.input);
    const auto result = run(HEX_TO_IMAGE_PATH, {"--strict", "in.hex", "out.bin", std::string(1, c.letter), "1"});
    const std::string reader = c.letter == 'I' ? intel_read : "\nWait...\nMOTOROLA S1 Hex to Binary converter\n";
    EXPECT_EQ(result.console, h2i_banner + reader + c.warning + "Not converted: warnings and --strict!\n") << c.what;
    EXPECT_EQ(result.exit_status, 2) << c.what;
    EXPECT_EQ(folder.read("out.bin"), "earlier") << c.what;
  }
  // image-to-hex's warnings: a start text read otherwise than typed, no data.
  folder.write("out.hex", "earlier");
  // "1O" ends in the letter O, so only its first digit is read. "10" is hexadecimal for 16, past
  // the end of the 3-byte in.bin, so nothing is left to write.
  const struct {
    const char* start;
    std::string warning;
  } writer_cases[] = {
      {"1O", "Warning: the start text was read as 1; it is not 1 to 8 hex digits\n"},
      {"10", "Warning: no data was written\n"},
  };
  for (const auto& c : writer_cases) {
    const auto result = run(IMAGE_TO_HEX_PATH, {"--strict", "in.bin", "out.hex", "1", c.start});
    // This program's closing line has a space before the exclamation mark and bells around it,
    // unlike that of hex-to-image.
    EXPECT_EQ(result.console, i2h_banner + "Wait...\n" + c.warning + "\aNot converted: warnings and --strict !\n\a")
        << c.start;
    EXPECT_EQ(result.exit_status, 2) << c.start;
    EXPECT_EQ(folder.read("out.hex"), "earlier") << c.start;
  }
  // Decided before the image is written: no disk is asked.
  folder.write("in.hex", intel_with_wrong_checksum);
  const auto full = run(HEX_TO_IMAGE_PATH, {"--quiet", "--strict", "in.hex", "/dev/full", "I", "1"});
  // A write to /dev/full would have added the disk message with its reason and ended with status
  // 1.
  EXPECT_EQ(full.errors,
            "hex-to-image: in.hex: " + checksum_warning + "hex-to-image: Not converted: warnings and --strict!\n");
  EXPECT_EQ(full.exit_status, 2);
  // Without a warning a strict run converts.
  folder.write("in.hex", intel_3_bytes);
  const auto clean = run(HEX_TO_IMAGE_PATH, {"--strict", "in.hex", "out.bin", "I", "1"});
  EXPECT_EQ(clean.exit_status, 0);
  // ABC is shorter than the marker it replaces, so an exact match also shows that nothing of the
  // old contents remains.
  EXPECT_EQ(folder.read("out.bin"), "ABC");
}

TEST_F(scripts_and_builds, standard_output_as_the_output_of_a_quiet_run_is_the_output_alone) {
  // /dev/stdout is the stream the runner captures as console, so the converted data are compared
  // there.
  const auto image = run(HEX_TO_IMAGE_PATH, {"--quiet", "in.hex", "/dev/stdout", "I", "1"});
  EXPECT_EQ(image.console, "ABC");
  EXPECT_EQ(image.exit_status, 0);
  const auto records = run(IMAGE_TO_HEX_PATH, {"--quiet", "in.bin", "/dev/stdout", "0", "0"});
  EXPECT_EQ(records.console, abc_as_intel);
  EXPECT_EQ(records.exit_status, 0);
  // Without --quiet the console text and the data share the stream.
  const auto mixed = run(IMAGE_TO_HEX_PATH, {"in.bin", "/dev/stdout", "0", "0"});
  // Order counts: the text printed first has to reach the stream before the first record, and the
  // closing line after the last one.
  EXPECT_EQ(mixed.console, i2h_banner + "Wait...\n" + abc_as_intel + "Convert complete \n\a");
}

}  // namespace
