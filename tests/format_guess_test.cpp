/*
 * Checks the guess of a hex format from the look of a text, which yields a format letter or
 * no_format_guessed. A table of small texts covers the shapes of the six formats and texts that
 * fit none, and the shipped examples are tried as well. Further tests cover a prefix with a cut
 * last line and the limit on the lines that count. The last test guesses on an opened input and
 * then reads it, since the guess must not cost the reader any lines.
 */
#include "format_guess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filled_pipe.h"
#include "platform.h"
#include "read_lines.h"
#include "readers.h"
#include "scratch_folder.h"

namespace {

using namespace std::string_literals;

// Passes the size along with the pointer, so a text with zero bytes in it is looked at beyond the
// first of them.
char guess(const std::string& text, bool whole_input = true) {
  return guess_format_letter(text.data(), text.size(), whole_input);
}

std::string repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// One text with the letter it must yield; name appears in the failure message.
struct guess_case {
  const char* name;
  std::string text;
  char letter;
};

const char none = no_format_guessed;

// Besides plain files, the rows fix the borderline cases. A damaged Intel record still speaks for
// Intel, and text after an end record does not speak against the format. Marks that the reader
// would pass over, such as a lowercase s1, give no letter, because a guess must name a format that
// would find data. Two Intel lines against two S-record lines are a tie, and a tie names nothing.
// The binary row needs the s suffix, or the string would stop at its zero byte.
const std::vector<guess_case> guess_cases = {
    // Intel
    {"Intel records", ":020000040800F2\r\n:0400000001020304F2\r\n:00000001FF\r\n", 'I'},
    {"an end of file record alone", ":00000001FF\n", 'I'},
    {"a record damaged after its header", ":01000000xF\n", 'I'},
    {"two records on one line", ":0100000001FE:00000001FF", 'I'},
    {"a garbage line before a record", "ignore garbage lines\n:0100000001FE\n", 'I'},
    {"lines after the end of file record are not the file's", ":00000001FF\n" + repeated("text\n", 5), 'I'},
    // Motorola
    {"S-records", "S00600004844521B\r\nS1040000015A\r\nS9030000FC\r\n", 'M'},
    {"a header, a count and an end only", "S00600004844521B\nS5030001FB\nS9030000FC\n", 'M'},
    {"S3 records after leading spaces", "  S30800010000010203E8\n", 'M'},
    {"lowercase marks, which the reader passes over", "s1040000015A\ns9030000FC\n", none},
    // Tektronix
    {"Tektronix records", "/00000101011\n/00000000\n", 'T'},
    {"a termination record alone", "/00000000\n", 'T'},
    {"remarks after the termination record", "/0000010101\n/00000000\n// remark\nmore text\n", 'T'},
    {"a record after a blank, which the reader passes over", " /000001010101\n", none},
    // TI tagged
    {"tagged lines and the ':' line", "K0000BLINK   90000B7581B3075*2A7F2E4F\r\n:\r\n", 'X'},
    {"relocatable tags and card sequence numbers", "0000E        A0000BC820B8300B7F51FF          0001", 'X'},
    {"a line without its F tag", "90000B7581B3075\n", none},
    // straight hex
    {"bytes, comments and the end line", "* header\r\n12\r\n3F remark\r\n/\r\n", 'S'},
    {"a Tektronix-like line ends a straight file", "12\n34\n/00000000\n", 'S'},
    {"comments only", "* one\n* two\n", none},
    {"one digit a line", "1\n2\n", none},
    // ZK40
    {"ZK40 lines, one with ':' that Intel would search for", "0100: 12 34 %\r\n  0110:AABB*\r\n", 'D'},
    {"pairs without blanks", "0000:0102030405060708090A\n", 'D'},
    {"a monitor dump going on with ': 12 34' and its run command", "0300: A9 00 85\n: 12 34\n: 56\n0300R\n", 'D'},
    // no format
    {"an empty file", "", none},
    {"blank lines only", "\r\n  \r\n\t\n\x1A", none},
    {"a text", "Dear user,\nthis is no hex file.\n", none},
    {"binary bytes", "\x75\x81\x30\x00\x90\xFF\xB2\x12\n\x10\x80\xF9\x7F"s, none},
    {"as many Intel as S-record lines", ":0100000001FE\n:0100010002FC\nS1040000015A\nS1040001025A\n", none},
};

TEST(format_guess, each_shape_names_its_letter_or_none) {
  for (const auto& c : guess_cases) {
    EXPECT_EQ(guess(c.text), c.letter) << c.name;
    // The row for no format has no table entry to find, so it is left out of this check.
    if (c.letter != none) {
      EXPECT_NE(find_format(c.letter), nullptr) << c.name;  // a letter of the format table
    }
  }
}

TEST(format_guess, every_example_is_named_and_the_binary_is_none) {
  const struct {
    const char* file;
    char letter;
  } examples[] = {{"blink.hex", 'I'}, {"blink.s19", 'M'}, {"blink.tek", 'T'}, {"blink.tag", 'X'},
                  {"blink.str", 'S'}, {"blink.zk", 'D'},  {"blink.bin", none}};
  for (const auto& example : examples) {
    const std::string text = read_file(std::string(EXAMPLES_DIR) + "/" + example.file);
    // An empty text gives none too, so without this check an empty blink.bin would pass unnoticed.
    ASSERT_FALSE(text.empty()) << example.file;
    EXPECT_EQ(guess(text), example.letter) << example.file;
  }
}

TEST(format_guess, the_last_line_of_a_prefix_may_be_cut_and_is_not_looked_at) {
  // Taken whole, the text has one straight line and one S-record line, a tie. Taken as a prefix,
  // its unfinished last line is ignored and 12 alone decides.
  const std::string text = "12\nS1130000";
  EXPECT_EQ(guess(text, true), none);  // a straight and an S-record line
  EXPECT_EQ(guess(text, false), 'S');
}

TEST(format_guess, only_the_first_lines_count) {
  // The first lines fill the limit exactly, so the 300 Intel records behind them must not change
  // the answer.
  const std::string text = repeated("12\n", static_cast<int>(guess_line_limit)) + repeated(":0100000001FE\n", 300);
  EXPECT_EQ(guess(text), 'S');
  // If blank lines counted, they could use up the limit before the line that decides.
  EXPECT_EQ(guess(repeated("\n", 1000) + "12\n"), 'S');  // blank lines do not count
}

// The guess reads ahead on the opened input, and the reader still gets
// every line from the first, from a pipe as from a file.
TEST(format_guess, the_input_is_read_whole_after_the_guess) {
  // The 20000 end records add 240000 bytes, so the input is much longer than the few lines of the
  // example.
  const std::string text = read_file(std::string(EXAMPLES_DIR) + "/blink.s19") + repeated("S9030000FC\r\n", 20000);
  const int pipe_fd = make_filled_pipe(text);
  if (pipe_fd < 0) GTEST_SKIP() << "pipes this large are refused";
  scratch_folder folder;
  folder.write("input", text);
  const int file_fd = open_for_reading(folder.path("input"));
  line_source memory = make_memory_line_source(text.data(), text.size());
  // The reference comes from a memory source on which no guess was made.
  const auto expected = lines_of(memory);
  for (const int fd : {pipe_fd, file_fd}) {
    line_source input = make_fd_line_source(fd);
    // Guess and reader share one source object. A pipe cannot be rewound, so what the guess has
    // read must stay in the source for the reader to get it.
    EXPECT_EQ(guess_input_format(input), 'M');
    EXPECT_EQ(lines_of(input), expected);
    close_file(fd);
  }
}

}  // namespace
