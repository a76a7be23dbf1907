// hex-to-image's production edits (--exclude, --set, --crc, --swap,
// --lane), run as a user runs them, with srec_cat's filters, objcopy and
// Python's zlib as the judges of the bytes. srec_cat's check filters skip
// holes, so each peer command fills the range first, as the padded image
// holds it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

// Random bytes go through hex-to-image and through a second tool in the same scratch folder, and
// the two output files must agree byte for byte; exit status and console notes are checked beside
// them. write_input leaves the raw bytes in in.bin and the same bytes as Intel hex in in.hex, run
// makes out.bin, and judge returns what the peer wrote to judge.bin. The file names are fixed, so
// a later step overwrites an earlier result. Two tests take their commands from README.md, which
// makes its headings, table and code blocks part of their input.
const std::string srec_cat = "/usr/bin/srec_cat";
const std::string objcopy = "/usr/bin/objcopy";
const std::string python = "/usr/bin/python3";

class production_edits : public ::testing::Test {
 protected:
  program_run run(const std::vector<std::string>& arguments) {
    // The scratch folder is the working directory, so the tests can pass bare names such as in.hex
    // and out.bin.
    return run_program(HEX_TO_IMAGE_PATH, arguments, in_folder(folder.root));
  }
  // A missing tool fails the test instead of skipping it. ADD_FAILURE does not end the test, which
  // is why the callers return on false.
  bool has(const std::string& tool) {
    if (::access(tool.c_str(), X_OK) == 0) return true;
    ADD_FAILURE() << tool << " is missing (tools/install-dependencies.sh test installs it)";
    return false;
  }
  // in.hex: length random bytes at address, written by srec_cat.
  void write_input(std::uint32_t address, std::size_t length, unsigned seed) {
    // in.bin stays behind as the plain form of in.hex; the swap and --set tests use it as their
    // reference.
    folder.write("in.bin", random_bytes(length, seed));
    const auto written =
        run_program(srec_cat, {"in.bin", "-binary", "-offset", std::to_string(address), "-o", "in.hex", "-intel"},
                    in_folder(folder.root));
    ASSERT_EQ(written.exit_status, 0) << written.errors;
  }
  // What the peer makes of its arguments, as judge.bin.
  std::string judge(const std::string& tool, std::vector<std::string> arguments) {
    // The arguments have to name judge.bin as the output, since that is the file read back. A
    // function that returns a value cannot hold an ASSERT, so a failed peer is recorded and the
    // caller's comparison still runs.
    const auto judged = run_program(tool, arguments, in_folder(folder.root));
    EXPECT_EQ(judged.exit_status, 0) << judged.console << judged.errors;
    return folder.read("judge.bin");
  }
  scratch_folder folder;
};

// One row gives each tool its own form of the same request. Ranges of hex-to-image name their last
// byte, those of srec_cat end one past it: 104,8FF for the one is 0x104 0x900 for the other.
struct peer_case {
  const char* name;
  std::uint32_t address;  // of the input's data
  std::size_t length;
  std::vector<std::string> options;  // of hex-to-image, before in.hex out.bin I
  std::vector<std::string> filters;  // of srec_cat, after in.hex -intel
  const char* note;                  // a line the console holds
};

TEST_F(production_edits, check_values_are_those_srec_cat_stores) {
  if (!has(srec_cat)) return;
  // In the first row the window of 0x4000 bytes ends at 08003FFF and the CRC takes its last 4
  // bytes, so without a range of its own it covers 08000000 to 08003FFB. The peer fills up to
  // 08003FFC before its CRC filter, then moves everything down by 0x08000000, because its binary
  // output starts at address 0. In the second row 0xFFF bytes leave the last word one byte short,
  // and the peer's fill up to 0x1000 supplies the same FF.
  const peer_case cases[] = {
      {"STM32 CRC at the end of flash",
       0x08000000,
       0x3000,
       {"--window=08000000,4000", "--pad", "--fill=FF", "--crc=stm32,08003FFC"},
       {"-fill", "0xFF", "0x08000000", "0x08003FFC", "-STM32", "0x08003FFC", "-offset", "-0x08000000"},
       "Note: stm32 of 08000000-08003FFB is "},
      {"STM32 CRC over a range no multiple of 4",
       0,
       0xFFF,
       {"--fill=FF", "--crc=stm32,1000,0,FFE"},
       {"-fill", "0xFF", "0", "0x1000", "-STM32", "0x1000"},
       "Note: 1 fill bytes completed the last word\n"},
      {"CRC-32 little-endian beyond the extent",
       0,
       0x1234,
       {"--fill=FF", "--crc=crc32,1FFC"},
       {"-fill", "0xFF", "0", "0x1FFC", "-crc32-l-e", "0x1FFC"},
       "Note: crc32 of 00000000-00001FFB is "},
      {"CRC-32 big-endian in front of the range it covers",
       0x104,
       0x7FC,
       {"--window=100,1000", "--pad", "--fill=00", "--crc=crc32be,100,104,8FF"},
       {"-fill", "0x00", "0x104", "0x900", "-crc32-b-e", "0x100", "-fill", "0x00", "0x100", "0x1100", "-offset",
        "-0x100"},
       "Note: crc32be of 00000104-000008FF is "},
      {"27C256 with a 16-bit sum in its last two bytes",
       0,
       0x5000,
       {"--window=0,8000", "--pad", "--fill=FF", "--crc=sum16,7FFE"},
       {"-fill", "0xFF", "0", "0x7FFE", "-checksum-positive-l-e", "0x7FFE", "2", "1"},
       "Note: sum16 of 00000000-00007FFD is "},
      {"16-bit sum big-endian",
       0,
       0x100,
       {"--fill=FF", "--crc=sum16be,100"},
       {"-checksum-positive-b-e", "0x100", "2", "1"},
       "Note: sum16be of 00000000-000000FF is "},
  };
  // Raised before each use, so the six rows run on different data, from seeds 28 to 33.
  unsigned seed = 27;
  for (const auto& c : cases) {
    write_input(c.address, c.length, ++seed);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"in.hex", "out.bin", "I"});
    const auto result = run(arguments);
    EXPECT_EQ(result.exit_status, 0) << c.name << "\n" << result.console;
    // A note that ends in "is " leaves out the check value itself; the comparison of the files
    // covers it, since the value is stored in out.bin.
    EXPECT_NE(result.console.find(c.note), std::string::npos) << c.name << "\n" << result.console;
    // srec_cat applies filters from left to right to the input named before them, so the row's
    // filters follow in.hex and the output comes last.
    std::vector<std::string> peer = {"in.hex", "-intel"};
    peer.insert(peer.end(), c.filters.begin(), c.filters.end());
    peer.insert(peer.end(), {"-o", "judge.bin", "-binary"});
    // The comparison sits inside EXPECT_TRUE, so a mismatch prints the name of the row and not
    // kilobytes of binary.
    EXPECT_TRUE(folder.read("out.bin") == judge(srec_cat, peer)) << c.name;
  }
}

TEST_F(production_edits, excluded_ranges_give_the_bytes_srec_cat_keeps) {
  if (!has(srec_cat)) return;
  write_input(0, 0x1000, 41);
  // The two ranges overlap from 180 to 1FF. Together they cover 100 to 2FF, 0x200 or 512 bytes,
  // and the note must give that number and not the sum of both lengths, 256 + 384 = 640. The peer
  // gets the union as one range and fills the hole afterwards.
  const auto result = run({"--fill=FF", "--exclude=100,1FF", "--exclude=180,2FF", "in.hex", "out.bin", "I"});
  EXPECT_EQ(result.exit_status, 0) << result.console;
  EXPECT_NE(result.console.find("Note: 512 data bytes in the excluded range 00000100-000002FF were dropped\n"),
            std::string::npos)
      << result.console;
  EXPECT_TRUE(folder.read("out.bin") == judge(srec_cat, {"in.hex", "-intel", "-exclude", "0x100", "0x300", "-fill",
                                                         "0xFF", "0", "0x1000", "-o", "judge.bin", "-binary"}));
}

TEST_F(production_edits, data_outside_the_window_that_is_excluded_is_no_warning) {
  if (!has(srec_cat)) return;
  // Two separate areas, 0x100 bytes at 08000000 and 0x10 bytes at 1FFFF800, of which the window
  // below holds just the first.
  folder.write("flash.bin", random_bytes(0x100, 42));
  folder.write("option.bin", random_bytes(0x10, 43));
  const auto written = run_program(srec_cat,
                                   {"flash.bin", "-binary", "-offset", "0x08000000", "option.bin", "-binary", "-offset",
                                    "0x1FFFF800", "-o", "in.hex", "-intel"},
                                   in_folder(folder.root));
  ASSERT_EQ(written.exit_status, 0) << written.errors;
  // --strict turns a warning into a failing exit status, so status 0 shows that the 16 bytes
  // outside the window raised none once they were excluded. The window has the start and length of
  // flash.bin, so the output must equal that file.
  const auto result =
      run({"--strict", "--window=08000000,100", "--exclude=1FFFF800,1FFFF80F", "in.hex", "out.bin", "I"});
  EXPECT_EQ(result.exit_status, 0) << result.console;
  EXPECT_EQ(result.console.find("Warning"), std::string::npos) << result.console;
  EXPECT_EQ(folder.read("out.bin"), folder.read("flash.bin"));
}

TEST_F(production_edits, a_file_wholly_excluded_warns_that_no_data_was_found) {
  if (!has(srec_cat)) return;
  write_input(0x10, 0x20, 44);
  // The range covers all 32 bytes from 0x10 on. The note and the warning are searched as one
  // string, so they must be adjacent and in this order; without --strict the exit status stays 0.
  const auto result = run({"--exclude=0,FFFF", "in.hex", "out.bin", "I", "2"});
  EXPECT_EQ(result.exit_status, 0) << result.console;
  EXPECT_NE(result.console.find("Note: 32 data bytes in the excluded range 00000000-0000FFFF were dropped\n"
                                "Warning: no data was found for this format\n"),
            std::string::npos)
      << result.console;
  EXPECT_EQ(folder.read("out.bin"), "");
}

TEST_F(production_edits, swap_then_lane_gives_what_objcopy_interleaves) {
  if (!has(srec_cat) || !has(objcopy)) return;
  write_input(0, 0x1000, 45);
  // The options stand in the reverse of the order in which they take effect. Bytes 0 1 2 3 4 5 6 7
  // are swapped to 3 2 1 0 7 6 5 4, and lane 1 of 2 then takes 2 0 6 4; splitting first would give
  // 7 5 3 1. objcopy also reverses before it interleaves.
  const auto result = run({"--lane=2,1", "--swap=4", "in.hex", "out.bin", "I"});
  EXPECT_EQ(result.exit_status, 0) << result.console;
  EXPECT_TRUE(folder.read("out.bin") == judge(objcopy, {"-I", "binary", "-O", "binary", "--reverse-bytes=4",
                                                        "--interleave=2", "--byte=1", "in.bin", "judge.bin"}));
}

TEST_F(production_edits, an_odd_image_is_completed_before_srec_cat_swaps_and_splits_it) {
  if (!has(srec_cat)) return;
  // 0x1001 bytes are one short of a whole 16-bit word, so one FF has to be added before either
  // edit. The peer shows this as a fill up to 0x1002.
  write_input(0, 0x1001, 46);
  const auto swapped = run({"--fill=FF", "--swap=2", "in.hex", "out.bin", "I"});
  EXPECT_NE(swapped.console.find("Note: 1 fill bytes completed the last word\n"), std::string::npos) << swapped.console;
  EXPECT_TRUE(folder.read("out.bin") == judge(srec_cat, {"in.hex", "-intel", "-fill", "0xFF", "0", "0x1002",
                                                         "-byte-swap", "2", "-o", "judge.bin", "-binary"}));
  // The lane is cut from the completed image as well: 0x1002 bytes give 0x801 for lane 0.
  const auto even = run({"--fill=FF", "--lane=2,0", "in.hex", "out.bin", "I"});
  EXPECT_EQ(even.exit_status, 0) << even.console;
  EXPECT_TRUE(folder.read("out.bin") == judge(srec_cat, {"in.hex", "-intel", "-fill", "0xFF", "0", "0x1002", "-split",
                                                         "2", "0", "-o", "judge.bin", "-binary"}));
}

TEST_F(production_edits, the_lane_note_gives_the_sum_and_crc_of_the_file_written) {
  if (!has(srec_cat) || !has(python)) return;
  write_input(0, 0x2000, 47);
  // Four lanes, starting at lane 2 and two bytes wide: bytes 2 and 3 of every 4 are kept, so
  // 0x2000 bytes become 0x1000.
  const auto result = run({"--lane=4,2,2", "in.hex", "out.bin", "I"});
  EXPECT_EQ(result.exit_status, 0) << result.console;
  // Python reads out.bin from disk, so the note has to describe the lane that was written and not
  // the image before the split.
  const auto judged = run_program(python,
                                  {"-c",
                                   "import sys, zlib\n"
                                   "b = open('out.bin', 'rb').read()\n"
                                   "print('Note: lane 2 of 4: %d bytes, sum %08X, crc32 %08X' % "
                                   "(len(b), sum(b), zlib.crc32(b)))"},
                                  in_folder(folder.root));
  ASSERT_EQ(judged.exit_status, 0) << judged.errors;
  // print ends its line with a newline, so the lane note must be directly followed by the closing
  // message.
  EXPECT_NE(result.console.find(judged.console + "Convert complete \n"), std::string::npos) << result.console;
  EXPECT_EQ(folder.read("out.bin").size(), 0x1000U);
}

TEST_F(production_edits, set_bytes_land_as_written_and_outside_the_window_nothing_is) {
  if (!has(srec_cat)) return;
  write_input(0, 0x100, 48);
  // The digits are stored in the order written. Four bytes at FE replace the data at FE and FF and
  // lengthen the image by two, to 0x102 bytes, hence 2 replaced and not 4.
  const auto set = run({"--set=FE,00001234", "in.hex", "out.bin", "I"});
  EXPECT_EQ(set.exit_status, 0) << set.console;
  EXPECT_NE(set.console.find("Note: --set at 000000FE replaced 2 data bytes\n"), std::string::npos) << set.console;
  // The length 4 is needed because the expected bytes begin with zeros, which would end a plain C
  // string.
  EXPECT_EQ(folder.read("out.bin"), folder.read("in.bin").substr(0, 0xFE) + std::string("\x00\x00\x12\x34", 4));
  ::unlink(folder.path("out.bin").c_str());
  // The second byte would fall on 10000, one past the default window. The earlier out.bin is
  // deleted first, so that its absence afterwards proves that nothing was written.
  const auto refused = run({"--set=FFFF,1234", "in.hex", "out.bin", "I"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.console.find("--set at 0000FFFF: 2 bytes do not fit in the window 00000000-0000FFFF!\n"),
            std::string::npos)
      << refused.console;
  EXPECT_FALSE(folder.exists("out.bin"));
}

TEST_F(production_edits, a_check_value_over_data_is_a_warning_that_strict_refuses) {
  if (!has(srec_cat)) return;
  write_input(0, 0x100, 49);
  // All four bytes from FC to FF already hold data, and the range 0 to FB keeps the CRC from
  // covering itself. Status 2 marks a warning refused by --strict, where a --set that does not fit
  // gives 1.
  const auto result = run({"--strict", "--crc=crc32,FC,0,FB", "in.hex", "out.bin", "I"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.console.find("Warning: the crc32 at 000000FC replaced 4 data bytes\n"), std::string::npos)
      << result.console;
  EXPECT_FALSE(folder.exists("out.bin"));
}

}  // namespace

// The README's production recipes, run as written: each hex-to-image command
// and the srec_cat command beside it give the same bytes, and the serial
// loop gives the bytes of its srec_cat command for every unit.
class production_recipes : public production_edits {
 protected:
  std::string readme_section() {
    const std::string readme = read_file(std::string(EXAMPLES_DIR) + "/../README.md");
    // The section runs to the next second-level heading; a further "###" heading does not end it.
    // If the heading is renamed, find gives npos and substr throws, which fails the test.
    const std::size_t start = readme.find("### Production images");
    return readme.substr(start, readme.find("\n## ", start) - start);
  }
  // A shell command run in the folder with the built hex-to-image first on
  // the path and standard input closed.
  program_run shell(const std::string& command) {
    const std::string program = HEX_TO_IMAGE_PATH;
    run_options options = in_folder(folder.root);
    options.close_standard_input = true;
    // The assignment stands on a line of its own, so it holds for the whole of a command of
    // several lines, and the README's bare hex-to-image finds the built program before an
    // installed one.
    return run_program("/bin/sh", {"-c", "PATH=" + program.substr(0, program.rfind('/')) + ":$PATH\n" + command},
                       options);
  }
  // Code between the backticks that open at from.
  static std::string code_at(const std::string& text, std::size_t from) {
    const std::size_t open = text.find('`', from);
    // For "x `ab` y" the backticks are at 2 and 5, so the result is the 5 - 2 - 1 = 2 characters
    // from 3 on.
    return text.substr(open + 1, text.find('`', open + 1) - open - 1);
  }
};

TEST_F(production_recipes, every_recipe_gives_the_bytes_of_its_srec_cat_command) {
  if (!has(srec_cat) || !has(objcopy)) return;
  folder.write("app.bin", random_bytes(0xC000, 51));
  ASSERT_EQ(shell("objcopy -I binary -O ihex --change-addresses 0x08000000 app.bin app.hex").exit_status, 0);
  write_input(0, 0x5000, 52);
  ASSERT_EQ(shell("mv in.hex rom.hex && srec_cat in.bin -binary -o prog.s19 -motorola").exit_status, 0);
  const std::string section = readme_section();
  std::size_t rows = 0;
  // From the header the search steps to the rule below it and then to the next line that starts
  // with a bar. After a last row without a newline, npos + 1 wraps to 0, which the loop takes as
  // its end.
  const std::size_t table = section.find("| image | hex-to-image | srec_cat |");
  // The rows after the header and its rule, up to the first line that is no row.
  for (std::size_t row = section.find("\n|", section.find('\n', table) + 1) + 1;
       row != 0 && section.compare(row, 1, "|") == 0; row = section.find('\n', row) + 1) {
    const std::string line = section.substr(row, section.find('\n', row) - row);
    // Cells are told apart by " | " alone, so neither the first cell nor the hex-to-image command
    // may hold a spaced bar. The + 3 below steps over the separator just found.
    const std::size_t ours_cell = line.find(" | ");
    const std::string ours = code_at(line, ours_cell);
    const std::string theirs = code_at(line, line.find(" | ", ours_cell + 3));
    // The word after -o is the output name: "-o out.bin -binary" gives out.bin.
    const std::size_t name_at = theirs.find(" -o ") + 4;
    const std::string output = theirs.substr(name_at, theirs.find(' ', name_at) - name_at);
    // Both commands of a row write the same name, so the first result is moved away before the
    // second command runs. The mv also fails the row if hex-to-image wrote some other file.
    const auto converted = shell(ours + " && mv " + output + " ours.bin");
    EXPECT_EQ(converted.exit_status, 0) << ours << "\n" << converted.console << converted.errors;
    EXPECT_EQ(shell(theirs).exit_status, 0) << theirs;
    EXPECT_TRUE(folder.read("ours.bin") == folder.read(output)) << ours;
    ++rows;
  }
  // Without this count a table that is no longer found would pass with nothing compared. A recipe
  // added to the README needs a change here.
  EXPECT_EQ(rows, 3U);
}

TEST_F(production_recipes, the_serial_loop_gives_the_bytes_of_its_srec_cat_command) {
  if (!has(srec_cat) || !has(objcopy)) return;
  folder.write("app.bin", random_bytes(0xC000, 53));
  ASSERT_EQ(shell("objcopy -I binary -O ihex --change-addresses 0x08000000 app.bin app.hex").exit_status, 0);
  const std::string section = readme_section();
  // The opening fence and its newline are 4 characters, which the substr below skips; the search
  // for the closing fence starts after the 3 backticks so as not to find the opening one.
  const std::size_t loop_at = section.find("```\nfor serial");
  const std::size_t loop_end = section.find("```", loop_at + 3);
  const std::string loop = section.substr(loop_at + 4, loop_end - loop_at - 4);
  const std::size_t peer_at = section.find("```\n", loop_end + 3) + 4;
  const std::string peer = section.substr(peer_at, section.find("```", peer_at) - peer_at);
  const auto looped = shell(loop);
  ASSERT_EQ(looped.exit_status, 0) << loop << looped.console << looped.errors;
  for (const std::string serial : {"1", "2", "3"}) {
    // Read before the peer runs, as the peer command writes the same file name.
    const std::string ours = folder.read("unit-" + serial + ".bin");
    // The serial number is a 4-byte big-endian value at offset FFF8, so unit 2 holds 00 00 00 02.
    EXPECT_EQ(ours.substr(0xFFF8, 4), std::string("\0\0\0", 3) + static_cast<char>(serial[0] - '0'));
    // The loop sets serial by itself; the peer block handles one unit and gets the variable from
    // the line put in front of it.
    EXPECT_EQ(shell("serial=" + serial + "\n" + peer).exit_status, 0) << peer;
    EXPECT_TRUE(ours == folder.read("unit-" + serial + ".bin")) << serial;
  }
}

// --info with --crc checks a stored value instead of storing one: srec_cat
// stores a CRC-32 of a file with gaps, the gaps filled with 00 or FF.
TEST_F(production_edits, info_checks_a_stored_crc_and_names_the_gap_fill_that_gives_it) {
  if (!has(srec_cat)) return;
  // With the second piece at 0x800, the holes are 400 to 7FF and C00 to FFF, and the CRC is stored
  // at 1000.
  folder.write("low.bin", random_bytes(0x400, 61));
  folder.write("high.bin", random_bytes(0x400, 62));
  for (const std::string gap : {"0x00", "0xFF"}) {
    const std::vector<std::string> pieces = {"low.bin", "-binary", "high.bin", "-binary", "-offset", "0x800"};
    // The inner group joins and fills the pieces and computes the CRC, and the crop keeps only its
    // 4 bytes. The unfilled pieces are then added again, so the file holds the CRC of a filled
    // image but still has its gaps.
    std::vector<std::string> arguments = {"(", "("};
    arguments.insert(arguments.end(), pieces.begin(), pieces.end());
    arguments.insert(arguments.end(),
                     {")", "-fill", gap, "0", "0x1000", "-crc32-l-e", "0x1000", "-crop", "0x1000", "0x1004", ")"});
    arguments.insert(arguments.end(), pieces.begin(), pieces.end());
    arguments.insert(arguments.end(), {"-o", "crc" + gap + ".hex", "-intel"});
    const auto written = run_program(srec_cat, arguments, in_folder(folder.root));
    ASSERT_EQ(written.exit_status, 0) << written.errors;
  }
  // No --fill is given, and the CRC made with FF in the gaps must pass even under --strict.
  const auto ones = run({"--info", "--strict", "--crc=crc32,1000", "crc0xFF.hex", "I"});
  EXPECT_EQ(ones.exit_status, 0) << ones.console;
  const std::size_t line = ones.console.find("crc: crc32 at 00001000 stored ");
  ASSERT_NE(line, std::string::npos) << ones.console;
  // The text searched for is 30 characters long, so the 8 digits of the stored value start there.
  // The 19 characters from 38 on are ", computed " and 8 more digits, which must be the same.
  const std::string stored = ones.console.substr(line + 30, 8);
  EXPECT_EQ(ones.console.substr(line + 38, 19), ", computed " + stored) << ones.console;

  // The CRC made with 00 does not match the default fill; the warning must name the fill that
  // would match. The same file is refused with status 2 under --strict, and passes once --fill=00
  // is given.
  const auto zeros = run({"--info", "--crc=crc32,1000,0,FFF", "crc0x00.hex", "I"});
  EXPECT_EQ(zeros.exit_status, 0) << zeros.console;
  EXPECT_NE(zeros.console.find("Warning: the crc32 at 00001000 is not that of its range; gaps filled with 00 give "
                               "the stored value\n"),
            std::string::npos)
      << zeros.console;
  EXPECT_EQ(run({"--info", "--strict", "--crc=crc32,1000", "crc0x00.hex", "I"}).exit_status, 2);
  const auto filled = run({"--info", "--strict", "--fill=00", "--crc=crc32,1000", "crc0x00.hex", "I"});
  EXPECT_EQ(filled.exit_status, 0) << filled.console;
  EXPECT_EQ(filled.console.find("Warning"), std::string::npos) << filled.console;
}
