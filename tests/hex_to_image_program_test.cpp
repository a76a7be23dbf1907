// hex-to-image run as a user runs it: arguments, answers on standard input,
// files in a scratch folder; console bytes, exit status and files compared.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "program_runner.h"
#include "record_text.h"
#include "scratch_folder.h"

namespace {

const std::string banner = "\n***** Hex to Binary converter V3.3 *****\n\n";
const std::string input_prompt = "Input HEX file name: ";
const std::string format_prompt =
    "HEX file format \n<I>ntel      /<M>otorola     /<T>ektronix\n<X>TI SDSMAC /<S>traight HEX /<D>ZK40 HEX  [I] : ";
const std::string fill_prompt = "Unused bytes will be <1>00 <2>FF  [1] : ";
const std::string intel_banner = "INTEL Hex to Binary converter\n";
const std::string complete = "Convert complete \n";
// An extended address record of zero, 16 bytes at 0000, 4 bytes at 0010 and an end record. The
// data count from 00 to 13, and the zero base draws no warning.
const std::string intel_20_bytes =
    ":020000020000FC\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n:0400100010111213A6\r\n:00000001FF\r\n";

// What the console shows after the settings when a conversion succeeds.
std::string converted(const std::string& reader_banner) { return "\nWait...\n" + reader_banner + complete; }

// Gives each test a folder that starts with a 20-byte Intel file PROG.HEX and runs the program
// inside it. A test that needs other input must go through write_input, or the comparison in
// TearDown fails.
class hex_to_image_program : public ::testing::Test {
 protected:
  program_run run(const std::vector<std::string>& arguments, const std::string& answers = "", long size_limit = -1) {
    return run_program(HEX_TO_IMAGE_PATH, arguments, in_folder(folder.root, answers, size_limit));
  }
  // Every run must leave its input as it was.
  void TearDown() override {
    if (folder.exists("PROG.HEX")) {
      EXPECT_EQ(folder.read("PROG.HEX"), input_text);
    }
  }
  // Keeps the text beside the file so that TearDown can compare them; a later call replaces both,
  // so the comparison covers the last text.
  void write_input(const std::string& text) {
    input_text = text;
    folder.write("PROG.HEX", text);
  }
  void SetUp() override { write_input(intel_20_bytes); }

  scratch_folder folder;
  std::string input_text;
};

TEST_F(hex_to_image_program, four_arguments_convert_without_a_prompt) {
  const auto result = run({"PROG.HEX", "out.bin", "I", "1"});
  EXPECT_EQ(result.console, banner + converted(intel_banner));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(folder.read("out.bin"), counting_bytes(20));
}

TEST_F(hex_to_image_program, empty_answers_keep_every_default) {
  const auto result = run({}, "PROG.HEX\n\n\n\n");
  EXPECT_EQ(result.console, banner + input_prompt + "Output BIN file name[PROG.BIN]: " + format_prompt + fill_prompt +
                                converted(intel_banner));
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(folder.read("PROG.BIN"), counting_bytes(20));
}

TEST_F(hex_to_image_program, an_empty_input_name_brings_the_prompt_back) {
  const auto result = run({}, "\n\nPROG.HEX\n\n\n\n");
  EXPECT_EQ(result.console.substr(0, banner.size() + 3 * input_prompt.size()),
            banner + input_prompt + input_prompt + input_prompt);
  EXPECT_EQ(result.exit_status, 0);
}

TEST_F(hex_to_image_program, answers_replace_the_defaults) {
  write_input("S1040002AA4F\r\nS9030000FC\r\n");
  // The CR before each LF must not become part of the answer, or the output would be named with a
  // trailing CR. The record puts AA at address 2, so fill choice 2 gives FF FF AA.
  const auto result = run({}, "PROG.HEX\r\nimage.out\r\nm\r\n2\r\n");
  EXPECT_EQ(result.console, banner + input_prompt + "Output BIN file name[PROG.BIN]: " + format_prompt + fill_prompt +
                                converted("MOTOROLA S1 Hex to Binary converter\n"));
  EXPECT_EQ(folder.read("image.out"), "\xFF\xFF\xAA");
  EXPECT_FALSE(folder.exists("PROG.BIN"));
}

TEST_F(hex_to_image_program, arguments_given_are_not_asked_again) {
  // Arguments fill the settings from the left and the prompts ask for the rest: one argument
  // leaves three questions, three leave one.
  EXPECT_EQ(run({"PROG.HEX"}, "\n\n\n").console,
            banner + "Output BIN file name[PROG.BIN]: " + format_prompt + fill_prompt + converted(intel_banner));
  EXPECT_EQ(run({"PROG.HEX", "b.bin"}, "\n\n").console, banner + format_prompt + fill_prompt + converted(intel_banner));
  EXPECT_EQ(run({"PROG.HEX", "b.bin", "I"}, "\n").console, banner + fill_prompt + converted(intel_banner));
}

TEST_F(hex_to_image_program, five_arguments_use_none) {
  // PROG.HEX exists and is named both as an argument and in the waiting answer, yet no prompt
  // appears and the run ends with the message for a missing input.
  const auto result = run({"PROG.HEX", "b.bin", "I", "1", "extra"}, "PROG.HEX\n");
  EXPECT_EQ(result.console, banner + "\nInput HEX file not found!\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_FALSE(folder.exists("b.bin"));
}

// The own name ends at its first "."; the folder part is kept. It used to
// end the whole name at its first ".": "../SRC/PROG.HEX" gave ".BIN" and
// "../fw.v1.2.hex" gave ".BIN", a hidden file in the current folder.
TEST_F(hex_to_image_program, base_names_keep_the_folder_and_end_at_the_first_dot_of_the_own_name) {
  // The first dot after the last slash ends the name: dots in folders such as ./a.b/ do not count,
  // and .hidden.hex begins with its first dot, so nothing is left before .BIN.
  const struct {
    const char* input;
    const char* shown;
  } cases[] = {{"PROG.HEX", "PROG.BIN"},
               {"PROG", "PROG.BIN"},
               {"A.B.HEX", "A.BIN"},
               {"../SRC/PROG.HEX", "../SRC/PROG.BIN"},
               {"../fw.v1.2.hex", "../fw.BIN"},
               {"./a.b/c", "./a.b/c.BIN"},
               {"dir.d/.hidden.hex", "dir.d/.BIN"}};
  for (const auto& c : cases) {
    const auto result = run({c.input}, "\n\n\n");
    // 21 is the length of the text up to the bracket and 3 that of "]: ". Just the prompt is
    // compared, because inputs such as A.B.HEX are never written to the folder.
    EXPECT_EQ(result.console.substr(banner.size(), 21 + std::strlen(c.shown) + 3),
              std::string("Output BIN file name[") + c.shown + "]: ")
        << c.input;
  }
  // The default name is where the output goes.
  ASSERT_EQ(::mkdir(folder.path("sub").c_str(), 0700), 0);
  folder.write("fw.v1.2.hex", ":0100000041BE\n:00000001FF\n");
  // Running from sub makes ../ lead back to the root, so the result must appear as fw.BIN beside
  // the input and not as .BIN in the current folder.
  run_options options = in_folder(folder.path("sub"), "\n\n\n");
  const auto written = run_program(HEX_TO_IMAGE_PATH, {"../fw.v1.2.hex"}, options);
  EXPECT_EQ(written.exit_status, 0) << written.console;
  EXPECT_EQ(folder.read("fw.BIN"), "A");
  EXPECT_FALSE(folder.exists("sub/.BIN"));
}

TEST_F(hex_to_image_program, format_letters_take_their_first_character_in_either_case) {
  write_input("S1040000AA51\n");
  for (const char* letter : {"M", "m", "Mx", "Motorola"}) {
    const auto result = run({"PROG.HEX", "out.bin", letter, "1"});
    EXPECT_EQ(result.console, banner + converted("MOTOROLA S1 Hex to Binary converter\n")) << letter;
    EXPECT_EQ(folder.read("out.bin"), "\xAA") << letter;
  }
}

TEST_F(hex_to_image_program, an_unknown_format_letter_leaves_the_output_name_as_it_was) {
  // A leading blank is not skipped, and an empty argument is an error here although an empty
  // answer at the prompt selects I.
  for (const char* letter : {" M", "", "Q", "0"}) {
    const auto result = run({"PROG.HEX", "new.bin", letter, "1"});
    EXPECT_EQ(result.console, banner + "\nHex format type error!\n") << '"' << letter << '"';
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_FALSE(folder.exists("new.bin"));
    // An output that exists already must not be truncated either, so the letter has to be judged
    // before the output is opened for writing.
    folder.write("out.bin", "old");
    EXPECT_EQ(run({"PROG.HEX", "out.bin", letter, "1"}).exit_status, 1);
    EXPECT_EQ(folder.read("out.bin"), "old");
  }
}

TEST_F(hex_to_image_program, every_format_letter_selects_its_reader) {
  // Each text carries the byte 41 at address 1 in its own format, so the images differ only in
  // what address 0 holds.
  const struct {
    const char* letter;
    const char* text;
    const char* reader_banner;
  } cases[] = {
      {"I", ":0100010041BD\n", "INTEL Hex to Binary converter\n"},
      {"m", "S104000141B9\n", "MOTOROLA S1 Hex to Binary converter\n"},
      {"T", "/000101024105\n", "TEKTRONICS Hex to Binary converter\n"},
      {"x", "90001*41F\n", "TI SDSMAC CODE 90 Hex to Binary converter\n"},
      {"s", "*addr 1\n00\n41\n/\n", "Straight Hex to Binary converter\n"},
      {"D", "0001: 41 %\n", "ZK40 Hex to Binary converter\n"},
  };
  for (const auto& c : cases) {
    // Flipping bit 0x20 changes the case of an ASCII letter: I, 0x49, becomes i, 0x69.
    for (const std::string& letter : {std::string(c.letter), std::string(1, static_cast<char>(c.letter[0] ^ 0x20))}) {
      write_input(c.text);
      const auto result = run({"PROG.HEX", "out.bin", letter, "2"});
      EXPECT_EQ(result.console, banner + converted(c.reader_banner)) << letter;
      // The straight text stores its own 00 at address 0; in the other formats that address is a
      // gap and gets FF. The length 2 keeps the leading zero byte, which would otherwise end the
      // string at once.
      const std::string expected = letter[0] == 'S' || letter[0] == 's' ? std::string("\x00\x41", 2) : "\xFF\x41";
      EXPECT_EQ(folder.read("out.bin"), expected) << letter;
    }
  }
}

TEST_F(hex_to_image_program, only_a_fill_choice_beginning_with_2_fills_with_ff) {
  // One byte at address 2 leaves two gaps for the fill. Its checksum field does not match, which
  // does not keep the byte out of the image.
  write_input(":01000200AA00\n");
  for (const char* fill : {"2", "2x"}) {
    run({"PROG.HEX", "out.bin", "I", fill});
    EXPECT_EQ(folder.read("out.bin"), "\xFF\xFF\xAA") << fill;
  }
  for (const char* fill : {"1", "0", "3", "FF", ""}) {
    run({"PROG.HEX", "out.bin", "I", fill});
    EXPECT_EQ(folder.read("out.bin"), std::string("\x00\x00\xAA", 3)) << fill;
  }
}

// A data record of count bytes 0x77 with its checksum.
std::string intel_record(std::uint32_t address, std::size_t count) {
  return record_text::intel(address, std::string(count, '\x77'));
}

TEST_F(hex_to_image_program, extents_write_exactly_that_many_bytes) {
  // The image runs from address 0 to the highest byte stored, so one byte at extent - 1 gives the
  // wanted size: 513 needs a byte at 0200. With 0 the input holds just an end record and the
  // output is an empty file.
  for (std::uint32_t extent : {0u, 1u, 512u, 513u, 65536u}) {
    write_input(extent == 0 ? ":00000001FF\n" : intel_record(extent - 1, 1));
    const auto result = run({"PROG.HEX", "out.bin", "I", "2"});
    EXPECT_EQ(result.exit_status, 0) << extent;
    const std::string image = folder.read("out.bin");
    // Stops here on a wrong size, because back() and substr() below count on it.
    ASSERT_EQ(image.size(), extent);
    if (extent > 0) {
      EXPECT_EQ(image.back(), '\x77');
      EXPECT_EQ(image.substr(0, extent - 1), std::string(extent - 1, '\xFF'));
    }
  }
}

TEST_F(hex_to_image_program, data_only_at_8000_is_preceded_by_the_fill) {
  write_input(intel_record(0x8000, 16));
  run({"PROG.HEX", "out.bin", "I", "1"});
  EXPECT_EQ(folder.read("out.bin"), std::string(0x8000, '\0') + std::string(16, '\x77'));
}

TEST_F(hex_to_image_program, bytes_beyond_64k_are_dropped_with_a_warning) {
  // 32 bytes from FFF0 reach 1000F: 16 fit below 10000 and 16 do not. The note gives base and size
  // in hexadecimal, FFF0 and 20, and the loss leaves the exit status at 0.
  write_input(intel_record(0xFFF0, 32));
  const auto result = run({"PROG.HEX", "out.bin", "I", "1"});
  EXPECT_EQ(result.console, banner + "\nWait...\n" + intel_banner +
                                "Warning: 16 data bytes beyond 64 KB were dropped\n" +
                                "Note: --window=0000FFF0,20 holds every data byte\n" + complete);
  EXPECT_EQ(result.exit_status, 0);
  const std::string image = folder.read("out.bin");
  ASSERT_EQ(image.size(), 65536u);
  EXPECT_EQ(image.substr(0xFFF0), std::string(16, '\x77'));
}

// Every warning of a format comes after the reader's banner, in a fixed
// order, and changes neither the image nor the status.
TEST_F(hex_to_image_program, warnings_come_in_their_order_with_counts_and_lines) {
  const struct {
    const char* letter;
    std::string text;
    std::string warnings;
    std::size_t image_size;
  } cases[] = {
      {"I",
       ":02000004000AF0\n" + intel_record(0xFFF0, 32) + intel_record(0, 2) + intel_record(0, 2) +
           ":0100000077FF\n:04000000\n:00000001FF\n",
       "Warning: 16 data bytes beyond 64 KB were dropped\n"
       "Warning: 5 data bytes overwrote earlier data\n"
       "Warning: 41 data bytes followed an extended address record and were placed by their 16-bit address\n"
       "Warning: 1 records have a wrong checksum, the first on line 5\n"
       "Warning: 1 lines hold fields that are cut short or are no hex digits, the first on line 6\n"
       "Note: --window=000A0000,10010 holds every data byte\n",
       65536},
      {"M", "S2050100001189\r\nS30700020000221C\r\nS9030000FC\r\n",
       "Warning: 2 S2 or S3 records were passed over; only S1 records are read\n"
       "Warning: no data was found for this format\n"
       "Note: --window=00010000,10002 holds every data byte\n",
       0},
      {"X", "90000B12347F2E4F\r\nA0002B5678F\r\n*9A Q\r\n",
       "Warning: 1 records have a wrong checksum, the first on line 1\n"
       "Warning: 1 lines ended at a character that is no tag, the first on line 2\n",
       3},
      {"D", "", "Warning: no data was found for this format\n", 0},
  };
  for (const auto& c : cases) {
    write_input(c.text);
    const auto result = run({"PROG.HEX", "out.bin", c.letter, "1"});
    const char* reader_banner = "";
    if (c.letter[0] == 'I') reader_banner = "INTEL Hex to Binary converter\n";
    if (c.letter[0] == 'M') reader_banner = "MOTOROLA S1 Hex to Binary converter\n";
    if (c.letter[0] == 'X') reader_banner = "TI SDSMAC CODE 90 Hex to Binary converter\n";
    if (c.letter[0] == 'D') reader_banner = "ZK40 Hex to Binary converter\n";
    EXPECT_EQ(result.console, banner + "\nWait...\n" + reader_banner + c.warnings + complete) << c.letter;
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(folder.read("out.bin").size(), c.image_size) << c.letter;
  }
}

TEST_F(hex_to_image_program, a_misplaced_atmega2560_bootloader_is_announced_and_written_as_before) {
  // The bootloader belongs at 0x1F000: an 02 record of 0x1000 and data at
  // 0xF000, which lands at 0xF000 after the fill.
  write_input(":020000021000EC\r\n" + intel_record(0xF000, 16) + ":00000001FF\r\n");
  // The 02 record's 1000 counts 16 times: 10000 + F000 = 1F000, the base in the note.
  const auto result = run({"PROG.HEX", "out.bin", "I", "2"});
  EXPECT_EQ(result.console, banner + "\nWait...\n" + intel_banner +
                                "Warning: 16 data bytes followed an extended address record and were placed by their "
                                "16-bit address\n" +
                                "Note: --window=0001F000,10 holds every data byte\n" + complete);
  EXPECT_EQ(folder.read("out.bin"), std::string(0xF000, '\xFF') + std::string(16, '\x77'));
}

TEST_F(hex_to_image_program, a_missing_input_creates_no_output) {
  const auto result = run({"MISSING.HEX", "out.bin", "I", "1"});
  EXPECT_EQ(result.console, banner + "\nInput HEX file not found!\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_FALSE(folder.exists("out.bin"));
}

TEST_F(hex_to_image_program, an_output_in_a_missing_folder_is_a_directory_error) {
  const auto result = run({"PROG.HEX", "no/such/out.bin", "I", "1"});
  EXPECT_EQ(result.console, banner + "\nOutput BIN file directory error \n");
  EXPECT_EQ(result.exit_status, 1);
}

TEST_F(hex_to_image_program, an_output_naming_the_input_is_refused_and_the_input_kept) {
  ASSERT_EQ(::link(folder.path("PROG.HEX").c_str(), folder.path("hard.bin").c_str()), 0);
  ASSERT_EQ(::symlink("PROG.HEX", folder.path("soft.bin").c_str()), 0);
  // Comparing names would miss three of the four, since ./PROG.HEX is spelled differently and the
  // links have names of their own. Opening one of them with truncation would empty the input
  // before it is read.
  for (const char* output : {"PROG.HEX", "./PROG.HEX", "hard.bin", "soft.bin"}) {
    const auto result = run({"PROG.HEX", output, "I", "1"});
    EXPECT_EQ(result.console, banner + "\nOutput BIN file is the input file!\n") << output;
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(folder.read("PROG.HEX"), input_text) << output;
  }
}

TEST_F(hex_to_image_program, end_of_input_at_the_name_prompt_ends_the_run) {
  // An empty name repeats the prompt, so end of input must be told apart from an empty line, or
  // the loop would not end. Two empty lines give three prompts before the end is met.
  for (const char* answers : {"", "\n\n"}) {
    const auto result = run({}, answers);
    EXPECT_EQ(result.console, banner + input_prompt + (answers[0] ? input_prompt + input_prompt : "") +
                                  "\nInput HEX file not found!\n");
    EXPECT_EQ(result.exit_status, 1);
  }
}

TEST_F(hex_to_image_program, end_of_input_at_a_later_prompt_keeps_its_default) {
  // The last line needs no line end to count as an answer; the three later prompts are still shown
  // and find the input exhausted.
  const auto result = run({}, "PROG.HEX");
  EXPECT_EQ(result.console, banner + input_prompt + "Output BIN file name[PROG.BIN]: " + format_prompt + fill_prompt +
                                converted(intel_banner));
  EXPECT_EQ(folder.read("PROG.BIN"), counting_bytes(20));
}

TEST_F(hex_to_image_program, a_directory_as_input_is_a_read_error) {
  ::mkdir(folder.path("dir").c_str(), 0755);
  // A directory can be opened for reading and fails only at the first read, so this error comes
  // after the reader's banner, unlike that for a missing file.
  const auto result = run({"dir", "out.bin", "I", "1"});
  EXPECT_EQ(result.console, banner + "\nWait...\n" + intel_banner + "Input HEX file read error!\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_FALSE(folder.exists("out.bin"));
}

TEST_F(hex_to_image_program, a_full_disk_is_reported_with_a_bell) {
  // Writes to /dev/full fail for want of space. The second run has no data, so it has nothing to
  // write and completes.
  const auto result = run({"PROG.HEX", "/dev/full", "I", "1"});
  EXPECT_EQ(result.console, banner + "\nWait...\n" + intel_banner + "\nDisk full !\n\a");
  EXPECT_EQ(result.exit_status, 1);
  write_input(":00000001FF\n");
  EXPECT_EQ(run({"PROG.HEX", "/dev/full", "I", "1"}).console,
            banner + "\nWait...\n" + intel_banner + "Warning: no data was found for this format\n" + complete);
}

// The file-size signal at its default, as a shell leaves it: the program
// ignores it and reports the failed write; no part of the image stays.
TEST_F(hex_to_image_program, a_write_cut_by_the_file_size_limit_leaves_no_partial_image) {
  // One byte at FFFF makes an image of exactly 65536 bytes. The limit 65535 misses by a single
  // byte and must still fail as a whole, while 65536 fits.
  write_input(intel_record(0xFFFF, 1));
  for (long limit : {0l, 511l, 512l, 1000l, 65535l}) {
    const auto result = run({"PROG.HEX", "out.bin", "I", "2"}, "", limit);
    EXPECT_EQ(result.console, banner + "\nWait...\n" + intel_banner + "\nDisk full !\n\a") << limit;
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_FALSE(folder.exists("out.bin")) << limit;
  }
  const auto result = run({"PROG.HEX", "out.bin", "I", "2"}, "", 65536);
  EXPECT_EQ(result.console, banner + converted(intel_banner));
  EXPECT_EQ(folder.read("out.bin").size(), 65536u);
}

}  // namespace
