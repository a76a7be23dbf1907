// What a conversion adds when its image may not be what the user meant: the
// note that names the format a file looks like, when the reading found no
// data or damaged fields on at least half of its lines; and the warning
// for an image whose end a record without data set.
#include <gtest/gtest.h>

#include "program_runner.h"
#include "record_text.h"
#include "scratch_folder.h"

namespace {

using namespace record_text;

// Everything the console shows before the reader's own line, so that the tests can compare the
// rest exactly.
const std::string banner = "\n***** Hex to Binary converter V3.3 *****\n\n\nWait...\n";
const std::string complete = "Convert complete \n";
const std::string sixteen(16, '\x3C');
const std::string no_data = "Warning: no data was found for this format\n";

class format_note_program : public ::testing::Test {
 protected:
  // Writes the text as in.hex and converts it to out.bin. The options go in front of the four
  // positional arguments, input, output, format letter and fill. Repeated calls in one test reuse
  // both file names.
  program_run convert(const std::string& text, const std::string& letter,
                      const std::vector<std::string>& options = {}) {
    folder.write("in.hex", text);
    std::vector<std::string> arguments = options;
    for (const std::string& argument : {std::string("in.hex"), std::string("out.bin"), letter, std::string("1")}) {
      arguments.push_back(argument);
    }
    return run_program(HEX_TO_IMAGE_PATH, arguments, in_folder(folder.root));
  }
  scratch_folder folder;
};

// Five lines: a header, three data records of 16 bytes and an end record. The count of 5 in the
// warning below comes from this.
const std::string s19 = s_record('0', 0, "HDR") + s_record('1', 0, sixteen) + s_record('1', 0x10, sixteen) +
                        s_record('1', 0x20, sixteen) + s_record('9', 0, "");
const std::string tektronix_file = tektronix(0, sixteen) + tektronix(0x10, sixteen) + tektronix(0, "");

TEST_F(format_note_program, a_wrong_letter_gets_the_letter_the_file_looks_like) {
  // As straight hex, all five S-record lines are damaged, which is more than half, so the note
  // appears. The Tektronix file read as Intel gives no data, which is enough for the note too.
  // Random bytes also give no data, but no format fits them, so the warning stands without a note.
  // The right letter brings neither.
  const struct {
    const char* name;
    std::string text;
    const char* letter;
    std::string said;  // between the reader's banner and "Convert complete"
  } cases[] = {
      {"S19 read as straight hex", s19, "S",
       "Straight Hex to Binary converter\n"
       "Warning: 5 lines hold fields that are cut short or are no hex digits, the first on line 1\n"
       "Note: the file looks like Motorola S-records (letter M)\n"},
      {"Tektronix read as Intel", tektronix_file, "I",
       "INTEL Hex to Binary converter\n" + no_data + "Note: the file looks like Tektronix hex (letter T)\n"},
      {"a binary read as Intel: no letter fits", random_bytes(4096, 7), "I",
       "INTEL Hex to Binary converter\n" + no_data},
      {"the right letter", s19, "M", "MOTOROLA S1 Hex to Binary converter\n"},
  };
  for (const auto& c : cases) {
    const auto result = convert(c.text, c.letter);
    // Comparing the whole console also proves that nothing else was said and that the messages
    // come in this order.
    EXPECT_EQ(result.console, banner + c.said + complete) << c.name;
    // A warning or note leaves the status at 0 as long as --strict is not given.
    EXPECT_EQ(result.exit_status, 0) << c.name;
  }
}

TEST_F(format_note_program, the_note_is_no_warning_and_goes_where_messages_go) {
  // With --quiet the messages move to the error output, and each line gets the program and the
  // input name in front.
  const auto quiet = convert(tektronix_file, "I", {"--quiet"});
  EXPECT_EQ(quiet.console, "");
  EXPECT_EQ(quiet.errors,
            "hex-to-image: in.hex: Warning: no data was found for this format\n"
            "hex-to-image: in.hex: Note: the file looks like Tektronix hex (letter T)\n");
  // --strict refuses for the warning; the note still tells which letter.
  const auto strict = convert(tektronix_file, "I", {"--strict"});
  // The note keeps its place after the warning, and the refusal takes the place of the completion
  // line.
  EXPECT_EQ(strict.console, banner + "INTEL Hex to Binary converter\n" + no_data +
                                "Note: the file looks like Tektronix hex (letter T)\n"
                                "Not converted: warnings and --strict!\n");
  EXPECT_EQ(strict.exit_status, 2);
  // From a pipe too: the guess looks at the first bytes kept from the reading.
  run_options piped = in_folder(folder.root);
  // The S-records arrive on standard input, which cannot be read a second time, yet the note must
  // still name their letter.
  piped.standard_input = s19;
  piped.standard_input_is_pipe = true;
  const auto from_pipe = run_program(HEX_TO_IMAGE_PATH, {"/dev/stdin", "out.bin", "S", "1"}, piped);
  EXPECT_NE(from_pipe.console.find("Note: the file looks like Motorola S-records (letter M)\n"), std::string::npos)
      << from_pipe.console;
}

TEST_F(format_note_program, a_record_without_data_that_sets_the_end_is_warned_about) {
  const std::string warning = "Warning: a record without data set the image's end, on line 2\n";
  const struct {
    const char* name;
    std::string text;
    const char* letter;
    std::uint64_t size;  // of the image, which does not change
    std::string warnings;
  } cases[] = {
      {"Intel record of no bytes", intel(0, sixteen) + intel(0x100, "") + intel(0x80, "") + ":00000001FF\r\n", "I",
       0x100, warning},
      {"S1 record of no bytes", s_record('1', 0, sixteen) + s_record('1', 0x100, ""), "M", 0x100, warning},
      {"Tektronix termination record", tektronix(0, sixteen) + tektronix(0x200, ""), "T", 0x200, warning},
      {"TI 9 tag after the data", "K0000PROG    90000B1122F\n90300F\n:\n", "X", 0x300, warning},
      {"ZK40 run command", "0000: 11 22 %\nE2B3R\n", "D", 0xE2B3, warning},
      {"no data at all", intel(0x100, "") + ":00000001FF\r\n", "I", 0x100,
       "Warning: a record without data set the image's end, on line 1\n" + no_data},
      {"after the damaged fields", intel(0, sixteen) + ":0400100001\r\n" + intel(0x400, ""), "I", 0x400,
       "Warning: 1 lines hold fields that are cut short or are no hex digits, the first on line 2\n"
       "Warning: a record without data set the image's end, on line 3\n"},
      {"below the data: none", intel(0x100, "") + intel(0x100, sixteen) + ":00000001FF\r\n", "I", 0x110, ""},
      {"Tektronix termination at the data's end: none", tektronix(0, sixteen) + tektronix(0x10, ""), "T", 0x10, ""},
  };
  for (const auto& c : cases) {
    const auto result = convert(c.text, c.letter);
    // 11 is the length of " converter" with its leading blank and line end, so the comparison
    // starts right after the reader's own line, whichever format it names.
    const std::size_t said = result.console.find(" converter\n", banner.size()) + 11;
    EXPECT_EQ(result.console.substr(said), c.warnings + complete) << c.name;
    // The size has to be read before the strict run, which is given the same output name.
    EXPECT_EQ(folder.read("out.bin").size(), c.size) << c.name;
    const auto strict = convert(c.text, c.letter, {"--strict"});
    // The warning counts for --strict like any other: status 2 in the rows that warn, 0 in the two
    // that do not.
    EXPECT_EQ(strict.exit_status, c.warnings.empty() ? 0 : 2) << c.name;
  }
}

}  // namespace
