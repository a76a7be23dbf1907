// hex-to-image --info run as a user runs it. srec_info says which address
// ranges a file holds and its start address; srec_cat writes the data of
// each range as a binary, and Python's zlib.crc32 and sum over those bytes,
// with the gaps between ranges as FF bytes for the CRC, say what the crc32
// and sum lines must show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "program_runner.h"
#include "record_text.h"
#include "scratch_folder.h"

namespace {

using namespace record_text;

// These are full paths because have_judges checks them with access() and run_tool starts the same
// strings, so the program that was checked is the one that runs.
const std::string srec_cat = "/usr/bin/srec_cat";
const std::string srec_info = "/usr/bin/srec_info";
const std::string objcopy = "/usr/bin/objcopy";
const std::string python = "/usr/bin/python3";
const std::string end_of_file = ":00000001FF\r\n";
// Sixteen bytes of 5A fill one record and add 0x5A0 to the sum, so the expected sums below can be
// worked out by hand.
const std::string sixteen(16, '\x5A');

// CRC-32 and sum of pieces (binaries) at addresses, gaps as FF for the CRC:
// arguments "address:file" in ascending order.
const char crc_and_sum_script[] = R"(
import sys, zlib
crc, total, end = 0, 0, None
for argument in sys.argv[1:]:
    address, name = argument.split(':', 1)
    address = int(address, 16)
    data = open(name, 'rb').read()
    if end is not None:
        gap = address - end
        while gap > 0:
            step = min(gap, 1 << 24)
            crc = zlib.crc32(b'\xff' * step, crc)
            gap -= step
    crc = zlib.crc32(data, crc)
    total += sum(data)
    end = address + len(data)
print('sum: %08X' % (total & 0xFFFFFFFF))
print('crc32: %08X' % crc)
)";

// One way to produce in.hex, along with how each side is told its format: letter goes to
// hex-to-image as FORMAT, srec_format goes to the srecord tools.
struct judged_file {
  std::string name;
  std::string letter;
  std::string srec_format;        // how srec_cat and srec_info read it
  // The first element is the program to start and the rest are its arguments. The command must
  // leave its result in in.hex, which the next row overwrites.
  std::vector<std::string> make;  // writes in.hex (from a.bin and b.bin)
  bool wrong_checksums = false;   // a few records get a wrong checksum after writing
};

// GoogleTest builds a new fixture for each test, so tests share no files. Both run helpers start
// in the same scratch folder, which lets the tools and hex-to-image pass files to each other by
// bare name.
class info_program : public ::testing::Test {
 protected:
  program_run run(const std::vector<std::string>& arguments) {
    return run_program(HEX_TO_IMAGE_PATH, arguments, in_folder(folder.root));
  }
  program_run run_tool(const std::string& tool, const std::vector<std::string>& arguments) {
    return run_program(tool, arguments, in_folder(folder.root));
  }
  // A missing tool fails the test instead of skipping it. Callers must return on false, since
  // judge would otherwise start a program that is not there. The check stops at the first missing
  // tool.
  bool have_judges() {
    for (const std::string& tool : {srec_cat, srec_info, objcopy, python}) {
      if (::access(tool.c_str(), X_OK) != 0) {
        ADD_FAILURE() << tool << " is missing (tools/install-dependencies.sh test installs it)";
        return false;
      }
    }
    return true;
  }
  // The lines --info must print before its warnings, from srec_info's
  // ranges and start address and from the bytes srec_cat gives for each.
  std::string judge(const std::string& file, const std::string& format) {
    // Without -ignore-checksums srec_info would stop at the first spoiled record, and the row with
    // wrong checksums could not be judged.
    const auto info = run_tool(srec_info, {file, format, "-ignore-checksums"});
    EXPECT_EQ(info.exit_status, 0) << info.errors;
    std::string data_lines;
    std::vector<std::string> pieces;
    // The search for ranges begins at "Data:", so text before it, such as a header, cannot be
    // taken for a range. If the word is absent there are no ranges and no pieces.
    const std::size_t data_at = info.console.find("Data:");
    const std::string ranges = data_at == std::string::npos ? "" : info.console.substr(data_at);
    const std::regex range("([0-9A-F]+) - ([0-9A-F]+)");
    // The addresses are kept in 64 bits because high + 1 and high - low + 1 would wrap in 32 bits
    // for a range that ends at FFFFFFFF.
    std::uint64_t lowest = 0;
    std::uint64_t highest = 0;
    for (std::sregex_iterator it(ranges.begin(), ranges.end(), range), end; it != end; ++it) {
      const std::uint64_t low = std::stoull((*it)[1], nullptr, 16);
      const std::uint64_t high = std::stoull((*it)[2], nullptr, 16);
      // The first range gives the lowest address and the last one the highest, which relies on
      // srec_info listing ranges in ascending order. The script needs that order too, to find the
      // gaps.
      if (pieces.empty()) lowest = low;
      highest = high;
      // Both ends of a range are inclusive, hence the + 1: 0x1234 bytes at 0x100 show as
      // 00000100-00001333 and 4660 bytes.
      data_lines += "data: " + hex(static_cast<std::uint32_t>(low), 8) + "-" +
                    hex(static_cast<std::uint32_t>(high), 8) + " " + std::to_string(high - low + 1) + " bytes\n";
      const std::string piece = "piece" + std::to_string(pieces.size()) + ".bin";
      // The end given to -crop is exclusive, so it is high + 1. The negative offset moves the
      // piece down to address 0; otherwise the binary would begin with low bytes of padding, 128
      // MiB of it for 0x08000000.
      const auto cut =
          run_tool(srec_cat, {file, format, "-ignore-checksums", "-crop", std::to_string(low), std::to_string(high + 1),
                              "-offset", "-" + std::to_string(low), "-o", piece, "-binary"});
      EXPECT_EQ(cut.exit_status, 0) << cut.errors;
      pieces.push_back(hex(static_cast<std::uint32_t>(low), 8) + ":" + piece);
    }
    // This stays empty when srec_info reports no start address. The result then holds a bare
    // "start: " line, which the caller removes.
    std::string start_line;
    std::smatch start;
    if (std::regex_search(info.console, start, std::regex("Execution Start Address: ([0-9A-F]+)"))) {
      start_line = hex(static_cast<std::uint32_t>(std::stoull(start[1], nullptr, 16)), 8);
    }
    // With -c, sys.argv[0] is "-c" itself, so the script's arguments begin at the first piece.
    // Without pieces it prints zeros for both values.
    std::vector<std::string> script{"-c", crc_and_sum_script};
    script.insert(script.end(), pieces.begin(), pieces.end());
    const auto sums = run_tool(python, script);
    EXPECT_EQ(sums.exit_status, 0) << sums.errors;
    std::string window_line;
    // The window line is expected only while the whole span is at most 0x10000000 bytes. Flash at
    // 0x08000000 with option bytes at 0x1FFFF800 spans more, so that row expects none.
    if (!pieces.empty() && highest - lowest < 0x10000000) {
      // The length counts both ends and is written in hex: data from 0x30000 to 0x61243 gives
      // --window=00030000,31244.
      window_line = "window: --window=" + hex(static_cast<std::uint32_t>(lowest), 8) + "," +
                    hex(static_cast<std::uint32_t>(highest - lowest + 1), 1) + "\n";
    }
    return data_lines + "start: " + start_line + "\n" + sums.console + window_line;
  }
  scratch_folder folder;
};

// The start line without the record it came from, which srec_info does not
// name.
// The crc32 line's value as "~", where only the other lines are judged.
std::string without_crc(const std::string& console) {
  // The pattern wants eight upper-case digits, so a shorter or lower-case value stays in the text
  // and makes the comparison fail.
  return std::regex_replace(console, std::regex("crc32: [0-9A-F]{8}"), "crc32: ~");
}

// "start: 08000131 (05 record)" becomes "start: 08000131". A segment:offset start does not match
// because of its colon and is left as it is.
std::string drop_start_record(const std::string& console) {
  return std::regex_replace(console, std::regex("(start: [0-9A-F]+) \\([0-9A-Z]+ record\\)"), "$1");
}

// Makes one record in every tenth a wrong checksum: the last digit before
// the line end changed.
std::string spoil_checksums(const std::string& text) {
  std::string spoiled = text;
  std::size_t line = 0;
  for (std::size_t at = spoiled.find('\n'); at != std::string::npos; at = spoiled.find('\n', at + 1), ++line) {
    std::size_t digit = at - 1;
    if (digit > 0 && spoiled[digit] == '\r') --digit;
    // Lines count from 0, so the 4th, 14th, 24th and so on are changed. A 0 becomes 1 and anything
    // else becomes 0, so the digit always differs, stays a hex digit and keeps the record's
    // length.
    if (line % 10 == 3) spoiled[digit] = spoiled[digit] == '0' ? '1' : '0';
  }
  return spoiled;
}

TEST_F(info_program, files_of_both_tools_show_srec_infos_ranges_and_zlibs_crc) {
  if (!have_judges()) return;
  folder.write("a.bin", random_bytes(0x18000, 21));
  folder.write("b.bin", random_bytes(0x1234, 22));
  // a.bin is 96 KiB, so its data crosses a 64 KiB boundary and needs a new upper address in the
  // Intel files. In the 02 row it ends at 0x47FFF and b.bin starts at 0x60010, so the CRC runs
  // over 0x18010 bytes of FF between them.
  const judged_file files[] = {
      {"objcopy, 04 records and a 05 start at 0x08000000",
       "I",
       "-intel",
       {objcopy, "-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000", "a.bin", "in.hex"}},
      {"srec_cat, 02 records, a gap",
       "I",
       "-intel",
       {srec_cat, "a.bin", "-binary", "-offset", "0x30000", "b.bin", "-binary", "-offset", "0x60010", "-o", "in.hex",
        "-intel", "-address-length=3"}},
      {"srec_cat, S3 records with an S0 header and an S7 start, a gap",
       "M",
       "-motorola",
       {srec_cat, "a.bin", "-binary", "-offset", "0x08000000", "b.bin", "-binary", "-offset", "0x08100001", "-o",
        "in.hex", "-motorola", "-address-length=4", "-header", "FLASH", "-execution-start-address=0x08000131"}},
      {"srec_cat, S1 records with an S0 header and an S9 start",
       "M",
       "-motorola",
       {srec_cat, "b.bin", "-binary", "-offset", "0x100", "-o", "in.hex", "-motorola", "-header", "BOOT",
        "-execution-start-address=0x0100"}},
      {"STM32 flash at 0x08000000 and option bytes at 0x1FFFF800",
       "I",
       "-intel",
       {srec_cat, "a.bin", "-binary", "-offset", "0x08000000", "b.bin", "-binary", "-crop", "0", "16", "-offset",
        "0x1FFFF800", "-o", "in.hex", "-intel"}},
      {"objcopy, wrong checksums",
       "I",
       "-intel",
       {objcopy, "-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000", "a.bin", "in.hex"},
       true},
  };
  for (const auto& file : files) {
    const auto made = run_tool(file.make[0], {file.make.begin() + 1, file.make.end()});
    ASSERT_EQ(made.exit_status, 0) << file.name << made.errors;
    // The checksums are spoiled before judge runs, so srecord and hex-to-image read the same
    // damaged file.
    if (file.wrong_checksums) folder.write("in.hex", spoil_checksums(folder.read("in.hex")));
    const std::string title = file.letter == "I" ? "Intel HEX" : "Motorola S-records";
    std::string expected = "format: " + title + "\n" + judge("in.hex", file.srec_format);
    // The eight characters are "start: " and its line end. A file without a start record must show
    // no start line at all.
    if (expected.find("start: \n") != std::string::npos) expected.replace(expected.find("start: \n"), 8, "");
    const auto given = run({"--info", "in.hex", file.letter});
    EXPECT_EQ(given.exit_status, 0) << file.name;
    const std::string shown = drop_start_record(given.console);
    // The warnings come after the judged lines, so only the front of the output is compared and
    // the warning is looked for behind it.
    if (file.wrong_checksums) {
      EXPECT_EQ(shown.substr(0, expected.size()), expected) << file.name;
      EXPECT_NE(shown.find("records have a wrong checksum", expected.size()), std::string::npos) << shown;
    } else {
      EXPECT_EQ(shown, expected) << file.name;
    }
    // Leaving out the letter may change nothing but the first line. 8 + title.size() is the length
    // of "format: " plus the title, so everything after the title must match the run with a
    // letter.
    const auto guessed = run({"--info", "in.hex"});
    EXPECT_EQ(guessed.console, "format: " + title + " (guessed)" + given.console.substr(8 + title.size())) << file.name;
  }
}

// The four bytes of a start record, most significant first.
std::string word_bytes(std::uint32_t value) {
  // The braces build the string from four separate chars, so zero bytes are kept: 0x12340010 gives
  // 12 34 00 10.
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16 & 0xFF), static_cast<char>(value >> 8 & 0xFF),
          static_cast<char>(value & 0xFF)};
}

TEST_F(info_program, start_lines_name_their_record) {
  const struct {
    const char* name;
    std::string text;
    const char* letter;
    std::string start;
  } cases[] = {
      {"03 record", intel(0, sixteen) + intel(0, word_bytes(0x12340010), 3) + end_of_file, "I",
       "start: 1234:0010 (03 record)\n"},
      {"the last of an 03 and a 05 record",
       intel(0, word_bytes(0x12340010), 3) + intel(0, sixteen) + intel(0, word_bytes(0x08000131), 5) + end_of_file, "I",
       "start: 08000131 (05 record)\n"},
      {"S9 record", s_record('1', 0, sixteen) + s_record('9', 0x1234, ""), "M", "start: 00001234 (S9 record)\n"},
      {"S8 record", s_record('2', 0x20000, sixteen, 6) + s_record('8', 0x20004, "", 6), "M",
       "start: 00020004 (S8 record)\n"},
      {"none", s_record('1', 0, sixteen), "M", ""},
  };
  for (const auto& c : cases) {
    folder.write("in.hex", c.text);
    const auto result = run({"--info", "in.hex", c.letter});
    // The start line is pinned between the last data line and the sum line. For the row without a
    // start record the two must touch, which proves that no line was printed.
    EXPECT_NE(result.console.find(" bytes\n" + c.start + "sum: "), std::string::npos) << c.name << result.console;
  }
}

TEST_F(info_program, runs_are_merged_ascending_up_to_the_top_of_4_gib) {
  // Records out of order, touching and overlapping; the last bytes of the
  // address space; a later byte replaces an earlier one in the sum.
  const std::string text = extended(4, 0xFFFF) + intel(0xFFF0, sixteen) + extended(4, 0) + intel(0x20, sixteen) +
                           intel(0x00, sixteen) + intel(0x10, sixteen) + intel(0x10, std::string(16, '\x01')) +
                           end_of_file;
  // The three low runs join into 00000000-0000002F although they arrive as 0x20, 0x00, 0x10. The
  // second record at 0x10 replaces sixteen bytes, which count once in the sum and once in the
  // warning. The span is nearly 4 GiB, so no window line is expected.
  folder.write("in.hex", text);
  const auto result = run({"--info", "in.hex"});
  // Sums: 0x5A * 32 + 0x01 * 16 + 0x5A * 16 = 0x5A * 48 + 16.
  EXPECT_EQ(without_crc(result.console),
            "format: Intel HEX (guessed)\n"
            "data: 00000000-0000002F 48 bytes\n"
            "data: FFFFFFF0-FFFFFFFF 16 bytes\n"
            "sum: " +
                hex(0x5A * 48 + 16, 8) +
                "\n"
                "crc32: ~\n"
                "Warning: 16 data bytes overwrote earlier data\n");
  EXPECT_EQ(result.exit_status, 0);
  // A record past the top keeps what lies below it.
  folder.write("past.hex", extended(4, 0xFFFF) + intel(0xFFF8, sixteen) + end_of_file);
  // Eight of the sixteen bytes fit between FFFFFFF8 and FFFFFFFF. The other eight must be dropped
  // and counted, not wrapped round to address 0.
  const auto past = run({"--info", "past.hex", "I"});
  EXPECT_EQ(without_crc(past.console),
            "format: Intel HEX\n"
            "data: FFFFFFF8-FFFFFFFF 8 bytes\n"
            "sum: " +
                hex(0x5A * 8, 8) +
                "\n"
                "crc32: ~\n"
                "window: --window=FFFFFFF8,8\n"
                "Warning: 8 data bytes outside the window 00000000-FFFFFFFF were dropped\n");
}

TEST_F(info_program, empty_files_and_unknown_formats) {
  folder.write("empty.hex", "");
  // The lower-case letter is accepted like the upper-case one. An empty file still gets its sum
  // and CRC lines, both zero, but no data, start or window line.
  const auto lettered = run({"--info", "empty.hex", "m"});
  EXPECT_EQ(lettered.console,
            "format: Motorola S-records\nsum: 00000000\ncrc32: 00000000\n"
            "Warning: no data was found for this format\n");
  EXPECT_EQ(lettered.exit_status, 0);
  // The same warning that leaves the exit status at 0 above makes it 2 under --strict.
  const auto strict = run({"--info", "--strict", "empty.hex", "M"});
  EXPECT_EQ(strict.exit_status, 2);
  const auto unguessed = run({"--info", "empty.hex"});
  EXPECT_EQ(unguessed.console, "Hex format not recognized: give its letter!\n");
  EXPECT_EQ(unguessed.exit_status, 1);
  const auto wrong_letter = run({"--info", "empty.hex", "Q"});
  EXPECT_EQ(wrong_letter.console, "Hex format type error!\n");
  EXPECT_EQ(wrong_letter.exit_status, 1);
  const auto missing = run({"--info", "none.hex"});
  EXPECT_EQ(missing.console, "Input HEX file not found!\n");
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_FALSE(folder.exists("empty.BIN"));  // no file written
}

TEST_F(info_program, the_input_is_asked_for_and_a_pipe_is_read_whole) {
  const std::string text = extended(4, 0x0800) + intel(0x10, sixteen) + end_of_file;
  folder.write("in.hex", text);
  // The empty first line of input makes the program ask again, and the second line names the file.
  // That is why the prompt is expected twice.
  const auto asked = run_program(HEX_TO_IMAGE_PATH, {"--info"}, in_folder(folder.root, "\nin.hex\n"));
  const std::string prompts = "Input HEX file name: Input HEX file name: ";
  EXPECT_EQ(asked.console.substr(0, prompts.size()), prompts);
  EXPECT_EQ(asked.console.substr(prompts.size()), run({"--info", "in.hex"}).console);
  run_options piped = in_folder(folder.root);
  piped.standard_input = text;
  // A pipe cannot be rewound, so the bytes used to guess the format must also serve for reading
  // the records. Equal output shows that none were lost.
  piped.standard_input_is_pipe = true;
  const auto from_pipe = run_program(HEX_TO_IMAGE_PATH, {"--info", "/dev/stdin"}, piped);
  EXPECT_EQ(from_pipe.console, run({"--info", "in.hex"}).console);
  EXPECT_EQ(from_pipe.exit_status, 0);
}

TEST_F(info_program, arguments_that_do_not_go_with_info_are_refused) {
  folder.write("in.hex", intel(0, sixteen) + end_of_file);
  const auto three = run({"--info", "in.hex", "I", "out.bin"});
  EXPECT_EQ(three.errors, "hex-to-image: 'out.bin': --info takes at most two arguments, INPUT and FORMAT\n");
  EXPECT_EQ(three.exit_status, 1);
  // Even a window that starts at 0 is refused, so the option itself is rejected whatever its
  // value.
  const auto windowed = run({"--info", "--window=0", "in.hex"});
  EXPECT_EQ(windowed.errors,
            "hex-to-image: '--info': --info reads every address; --window and --pad do not go with it, --fill only "
            "with --crc\n");
  EXPECT_EQ(windowed.exit_status, 1);
  // The file holds Intel records but is read as Motorola, so no data is found. With --quiet the
  // report stays on the console, while the warning goes to the error output with the program and
  // file named in front.
  const auto quiet = run({"--quiet", "--info", "in.hex", "M"});
  EXPECT_EQ(quiet.console, "format: Motorola S-records\nsum: 00000000\ncrc32: 00000000\n");
  EXPECT_EQ(quiet.errors, "hex-to-image: in.hex: Warning: no data was found for this format\n");
}

}  // namespace
