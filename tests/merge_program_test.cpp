// hex-to-image with --add, --add-binary, --window=...,all and --compare,
// run as a user runs it. srec_cat judges the merged bytes, and its
// "multiple" and "redundant" warnings count the bytes that our overlap
// warnings and notes count; srec_cmp judges --compare.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "program_runner.h"
#include "record_text.h"
#include "scratch_folder.h"

namespace {

using namespace record_text;

// The tools are looked for at these fixed paths only. The tests that need them skip themselves
// when a path cannot be executed.
const std::string srec_cat = "/usr/bin/srec_cat";
const std::string srec_cmp = "/usr/bin/srec_cmp";
// The last line of the banner belongs to runs with the format I, which the conversions here use.
const std::string banner = "\n***** Hex to Binary converter V3.3 *****\n\n\nWait...\nINTEL Hex to Binary converter\n";
const std::string complete = "Convert complete \n";

// GoogleTest builds a new fixture for each test, so each has a scratch folder of its own. Both
// helpers run their program in that folder, which is why arguments and expected messages use bare
// file names.
class merge_program : public ::testing::Test {
 protected:
  program_run run(const std::vector<std::string>& arguments) {
    return run_program(HEX_TO_IMAGE_PATH, arguments, in_folder(folder.root));
  }
  program_run peer(const std::string& tool, const std::vector<std::string>& arguments) {
    return run_program(tool, arguments, in_folder(folder.root));
  }
  // A binary at an address, as srec_cat writes it in a format.
  void write_hex(const std::string& name, const std::string& bytes, std::uint32_t address, const char* format) {
    // The raw bytes go to a file of their own first, because srec_cat converts from file to file.
    // The address is passed in decimal.
    folder.write(name + ".src", bytes);
    const auto written = peer(srec_cat, {name + ".src", "-binary", "-offset", std::to_string(address), "-o", name,
                                         format, "-address-length=4"});
    // A failed ASSERT_EQ returns from the function it stands in, so this helper has to return
    // void, and a failure here ends the helper but not the test that called it.
    ASSERT_EQ(written.exit_status, 0) << written.errors;
  }
  scratch_folder folder;
};

// The byte counts that the lines matching pattern name, added up.
std::uint64_t add_counts(const std::string& said, const std::string& pattern) {
  std::uint64_t total = 0;
  const std::regex line(pattern);
  for (auto at = std::sregex_iterator(said.begin(), said.end(), line); at != std::sregex_iterator(); ++at) {
    // Group 1 of the pattern has to capture decimal digits, as (\d+) does. Without a match the
    // total stays 0, which is what the cases without an overlap expect.
    total += std::stoull((*at)[1].str());
  }
  return total;
}

std::uint64_t count_lines(const std::string& said, const std::string& word) {
  std::uint64_t count = 0;
  // Counts each place where the word occurs, not lines as such. The two agree as long as a warning
  // holds the word once.
  for (auto at = said.find(word); at != std::string::npos; at = said.find(word, at + 1)) ++count;
  return count;
}

struct merged_file {
  // The ending decides how a file is written and passed on: .bin stays raw and needs its address
  // on the command line, .s19 becomes S-records, and other names become Intel HEX.
  std::string name;  // a.hex, b.s19, or c.bin (a raw file)
  std::uint32_t address;
  std::string bytes;
};

// Each case builds two command lines side by side, one for hex-to-image and one for srec_cat, from
// the same list of files. The output bytes are compared first, then the overlap counts.
TEST_F(merge_program, merges_as_srec_cat_merges_and_counts_the_overlaps_as_it_does) {
  if (::access(srec_cat.c_str(), X_OK) != 0) GTEST_SKIP() << "srec_cat is not installed";
  const std::string a = random_bytes(0x100, 1);
  std::string one_equal = a;  // differs from a in all bytes but the eighth
  // XOR with 0x5A changes every byte it is applied to, and XOR with 0 keeps byte 7. That gives
  // exactly 255 different bytes and 1 equal byte, whatever random_bytes returned.
  for (std::size_t i = 0; i < one_equal.size(); ++i) one_equal[i] = static_cast<char>(a[i] ^ (i == 7 ? 0 : 0x5A));
  const struct {
    const char* name;
    std::vector<merged_file> files;  // in reading order, INPUT last
    std::uint64_t different;
    std::uint64_t same;
  } cases[] = {
      {"disjoint files", {{"a.hex", 0x1000, a}, {"b.hex", 0x1400, random_bytes(0x80, 2)}}, 0, 0},
      {"one overlap with one equal byte", {{"a.hex", 0x1000, a}, {"b.hex", 0x1000, one_equal}}, 255, 1},
      {"a binary at 0x08000000 and a hex above it",
       {{"boot.bin", 0x08000000, random_bytes(0x400, 3)}, {"app.hex", 0x08000400, random_bytes(0x300, 4)}},
       0,
       0},
      {"three files, the third over both",
       {{"a.hex", 0x100, a}, {"b.hex", 0x200, random_bytes(0x100, 5)}, {"c.hex", 0x180, random_bytes(0x100, 6)}},
       0,
       0},
      {"the same file twice", {{"a.hex", 0x2000, a}, {"a.hex", 0x2000, a}}, 0, 0x100},
      {"Intel and S-records", {{"b.s19", 0x3080, random_bytes(0x100, 7)}, {"a.hex", 0x3000, a}}, 0x80, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> ours = {"--fill=FF"};
    // Lets srec_cat go on when two files disagree about a byte: the later file wins and a warning
    // is written, which the test then counts.
    std::vector<std::string> judge = {"-contradictory-bytes=warning"};
    // Starting from the largest and the smallest value, the first file sets both bounds. The end
    // is exclusive, one past the last data byte.
    std::uint32_t lowest = ~0u;
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const merged_file& file = c.files[i];
      const bool binary = file.name.ends_with(".bin");
      if (binary) {
        folder.write(file.name, file.bytes);
        judge.insert(judge.end(), {file.name, "-binary", "-offset", std::to_string(file.address)});
      } else {
        const bool motorola = file.name.ends_with(".s19");
        write_hex(file.name, file.bytes, file.address, motorola ? "-motorola" : "-intel");
        judge.insert(judge.end(), {file.name, motorola ? "-motorola" : "-intel"});
      }
      if (i + 1 < c.files.size()) {
        // --add-binary takes its address as hexadecimal digits without a prefix, while srec_cat
        // was given the same address in decimal above.
        ours.push_back(binary ? "--add-binary=" + hex(file.address, 8) + "," + file.name : "--add=" + file.name);
      } else {
        // The last file of a case is the INPUT argument, read after the added ones, so its bytes
        // win an overlap. The format is a fixed I, so each list has to end with an Intel HEX file.
        ours.insert(ours.end(), {file.name, "out.bin", "I"});
      }
      lowest = std::min(lowest, file.address);
      end = std::max(end, file.address + static_cast<std::uint32_t>(file.bytes.size()));
    }
    judge.insert(judge.end(), {"-o", "merged.s37", "-motorola", "-address-length=4"});
    const auto merged = run(ours);
    const auto judged = peer(srec_cat, judge);
    ASSERT_EQ(judged.exit_status, 0) << c.name << judged.errors;
    // A second srec_cat run turns the merged S-records into the expected binary. It crops to the
    // data's span, fills the gaps with FF as --fill=FF does, and moves the lowest address to 0.
    // Without that move, the case at 0x08000000 would not start at the first byte of the file as
    // our output does.
    const auto cropped =
        peer(srec_cat, {"merged.s37", "-motorola", "-crop", std::to_string(lowest), std::to_string(end), "-fill",
                        "0xFF", std::to_string(lowest), std::to_string(end), "-offset", "-" + std::to_string(lowest),
                        "-o", "judge.bin", "-binary"});
    ASSERT_EQ(cropped.exit_status, 0) << c.name << cropped.errors;
    EXPECT_EQ(merged.exit_status, 0) << c.name << merged.console;
    EXPECT_EQ(folder.read("out.bin"), folder.read("judge.bin")) << c.name;
    // Our lines each carry a count, so the counts are added up; srec_cat's warnings are counted
    // one by one instead.
    const std::uint64_t different = add_counts(merged.console, "Warning: (\\d+) data bytes of .* overwrote different");
    const std::uint64_t same = add_counts(merged.console, "Note: (\\d+) data bytes of .* were the same");
    EXPECT_EQ(different, count_lines(judged.errors, "multiple")) << c.name << merged.console;
    EXPECT_EQ(same, count_lines(judged.errors, "redundant")) << c.name << merged.console;
    // The zeros in this case's row are not its counts. The third file covers 180 to 27F, the upper
    // half of the first file and the lower half of the second, so 256 bytes overlap; only
    // srec_cat's counts judge them.
    if (std::string(c.name) != "three files, the third over both") {
      EXPECT_EQ(different, c.different) << c.name;
      EXPECT_EQ(same, c.same) << c.name;
    }
  }
}

TEST_F(merge_program, each_file_is_named_in_its_read_line_its_line_warnings_and_its_quiet_lines) {
  const std::string sixteen(16, '\x11');
  std::string bad = intel(0x10, sixteen);
  // The character third from the end is the last checksum digit, just before CR LF. Choosing
  // between 0 and 1 makes sure that it really changes.
  bad[bad.size() - 3] = bad[bad.size() - 3] == '0' ? '1' : '0';  // a wrong checksum on line 2
  folder.write("boot.hex", intel(0, sixteen) + bad + ":00000001FF\r\n");
  // Placed at 18, the first eight bytes cover 18 to 1F and equal boot.hex's 11s. The other eight
  // cover 20 to 27, where in.hex later writes 11 over 22. One file thus causes both the note and
  // the warning.
  folder.write("app.bin", std::string(8, '\x11') + std::string(8, '\x22'));
  folder.write("in.hex", intel(0x20, sixteen) + ":00000001FF\r\n");
  const auto result = run({"--add=boot.hex", "--add-binary=18,app.bin", "in.hex", "out.bin", "I", "1"});
  EXPECT_EQ(result.console, banner +
                                "Read boot.hex: Intel HEX (guessed), 32 data bytes\n"
                                "Read app.bin: binary, 16 data bytes\n"
                                "Read in.hex: Intel HEX, 16 data bytes\n"
                                "Warning: 1 records have a wrong checksum, the first on line 2 of boot.hex\n"
                                "Note: 8 data bytes of app.bin were the same as boot.hex's, the first at 00000018\n"
                                "Warning: 8 data bytes of in.hex overwrote different bytes of app.bin, the first at "
                                "00000020\n" +
                                complete);
  EXPECT_EQ(result.exit_status, 0);
  // The 22s are gone because in.hex was read last: 00 to 2F hold nothing but 11.
  EXPECT_EQ(folder.read("out.bin"), std::string(0x30, '\x11'));
  // With --quiet the messages go to the error stream, each behind the program's name. app.bin is
  // left out here, so no overlap is reported.
  const auto quiet = run({"--quiet", "--add=boot.hex", "in.hex", "out.bin", "I", "1"});
  EXPECT_EQ(quiet.errors,
            "hex-to-image: Read boot.hex: Intel HEX (guessed), 32 data bytes\n"
            "hex-to-image: Read in.hex: Intel HEX, 16 data bytes\n"
            "hex-to-image: boot.hex: Warning: 1 records have a wrong checksum, the first on line 2 of boot.hex\n");
  // --info on the same files: each file's line and the overlaps, then the
  // merged data as --info tells it of one file that holds it.
  folder.write("merged.hex", intel(0, std::string(16, '\x11')) + intel(0x10, std::string(16, '\x11')) +
                                 intel(0x20, std::string(16, '\x11')) + ":00000001FF\r\n");
  const auto one = run({"--info", "merged.hex"});
  const auto info = run({"--info", "--add=boot.hex", "--add-binary=18,app.bin", "in.hex"});
  // Cuts the banner and the closing line off the conversion's console text. What remains, the read
  // lines and the overlaps, is what --info has to print before it describes the merged data.
  const std::string lines =
      result.console.substr(banner.size(), result.console.size() - banner.size() - complete.size());
  EXPECT_EQ(info.console, lines + one.console);
  EXPECT_EQ(info.exit_status, 0);
  // Equal overlaps are notes: --strict passes them, and refuses a difference.
  folder.write("same.hex", intel(0x20, sixteen) + ":00000001FF\r\n");
  EXPECT_EQ(run({"--strict", "--add=same.hex", "in.hex", "out.bin", "I", "1"}).exit_status, 0);
  folder.write("other.hex", intel(0x20, std::string(16, '\x33')) + ":00000001FF\r\n");
  // All sixteen bytes differ, 11 over 33. The refusal has exit status 2, apart from the 1 that an
  // unreadable file gives.
  EXPECT_EQ(run({"--strict", "--add=other.hex", "in.hex", "out.bin", "I", "1"}).exit_status, 2);
}

TEST_F(merge_program, an_added_file_that_cannot_be_read_fails_and_leaves_no_output) {
  folder.write("in.hex", intel(0x20, std::string(16, '\x11')) + ":00000001FF\r\n");
  // At FFFFFFF0 only 0x10 addresses are left below 2^32, so these 0x20 bytes cannot fit.
  folder.write("big.bin", std::string(0x20, '\x01'));
  const struct {
    std::vector<std::string> options;
    std::string said;
  } cases[] = {
      {{"--add=missing.hex"}, "Input HEX file not found!\n"},
      {{"--add-binary=FFFFFFF0,big.bin"}, "Wait...Input BIN file too large for 32-bit addresses !\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"in.hex", "out.bin", "I", "1"});
    const auto result = run(arguments);
    EXPECT_NE(result.console.find(c.said), std::string::npos) << result.console;
    EXPECT_EQ(result.exit_status, 1);
    // The cases share one output name, so a file left behind by an earlier case would fail here as
    // well.
    EXPECT_FALSE(folder.exists("out.bin"));
  }
  // The console has the fixed sentence; the error stream adds which file it was and the system's
  // reason.
  EXPECT_EQ(run({"--add=missing.hex", "in.hex", "out.bin", "I", "1"}).errors,
            "hex-to-image: missing.hex: No such file or directory\n");
}

TEST_F(merge_program, length_all_ends_at_the_highest_data_address_and_refuses_what_no_window_holds) {
  const std::string sixteen(16, '\x44');
  folder.write("in.hex", intel(0x1010, sixteen) + intel(0x1100, sixteen) + ":00000001FF\r\n");
  const auto based = run({"--window=1000,all", "--fill=FF", "in.hex", "out.bin", "I"});
  EXPECT_EQ(based.exit_status, 0);
  // From base 1000: 0x10 fill bytes, the data at 1010, 0xE0 fill bytes for 1020 to 10FF, and the
  // data at 1100. The file ends with 110F, the highest data address.
  EXPECT_EQ(folder.read("out.bin"), std::string(0x10, '\xFF') + sixteen + std::string(0xE0, '\xFF') + sixteen);
  run({"--window=lowest,all", "in.hex", "out.bin", "I", "1"});
  // Starting at the lowest data address, 1010, leaves no fill in front. Without --fill the gap
  // holds zeros.
  EXPECT_EQ(folder.read("out.bin"), sixteen + std::string(0xE0, '\0') + sixteen);
  // Flash at 0, a word at 0x10001000: more than 256 MiB apart.
  folder.write("wide.hex", intel(0, sixteen) + extended(4, 0x1000) + intel(0x1000, sixteen) + ":00000001FF\r\n");
  // lowest,all finds the span before the reading; BASE,all reads once and
  // finds it in the reading.
  const std::string lowest_start = banner.substr(0, banner.find("Wait...") + 7);
  for (const std::string window : {"--window=lowest,all", "--window=0,all"}) {
    // The data runs from 0 to 1000100F, a little over the limit of 0x10000000 bytes. Each note
    // names a window that would hold one of the two ranges, and no output file is made.
    const auto wide = run({window, "wide.hex", "wide.bin", "I", "1"});
    EXPECT_EQ(wide.console, (window == "--window=0,all" ? banner : lowest_start) +
                                "Note: --window=00000000,10 holds the 16 data bytes of 00000000-0000000F\n"
                                "Note: --window=10001000,10 holds the 16 data bytes of 10001000-1000100F\n"
                                "Not converted: the data spans more than 256 MiB; give --window!\n")
        << window;
    EXPECT_EQ(wide.exit_status, 1);
    EXPECT_FALSE(folder.exists("wide.bin"));
  }
}

TEST_F(merge_program, compare_finds_the_ranges_srec_cmp_finds) {
  if (::access(srec_cat.c_str(), X_OK) != 0 || ::access(srec_cmp.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "srec_cat or srec_cmp is not installed";
  }
  const std::string a = random_bytes(0x300, 8);
  std::string changed = a;
  // Flipping one bit makes exactly one byte differ, at 0x1000 + 0x100 = 1100.
  changed[0x100] = static_cast<char>(changed[0x100] ^ 1);
  write_hex("a.hex", a, 0x1000, "-intel");
  // The same bytes in another format: the comparison has to look at the data and its addresses,
  // not at the text of the files.
  write_hex("same.s19", a, 0x1000, "-motorola");
  write_hex("changed.hex", changed, 0x1000, "-intel");
  // Ends at 11FF, so 1200 to 12FF exist in a.hex alone: 256 bytes.
  write_hex("shorter.hex", a.substr(0, 0x200), 0x1000, "-intel");
  const struct {
    const char* other;
    // Status 0 means the same data and 3 a difference. A file that cannot be read gives 1, as the
    // last check of this test shows.
    std::string said;
    int status;
  } cases[] = {
      {"same.s19", "same: 768 bytes\n", 0},
      {"changed.hex",
       "differ: 00001100-00001100 1 bytes (first " + hex(static_cast<unsigned char>(changed[0x100]), 2) +
           " at changed.hex line 10, " + hex(static_cast<unsigned char>(a[0x100]), 2) + " at a.hex line 10)\n",
       3},
      {"shorter.hex", "only in a.hex: 00001200-000012FF 256 bytes\n", 3},
  };
  for (const auto& c : cases) {
    const auto ours = run({std::string("--compare=") + c.other, "a.hex", "I"});
    const bool motorola = std::string(c.other).ends_with(".s19");
    const auto judged = peer(srec_cmp, {c.other, motorola ? "-motorola" : "-intel", "a.hex", "-intel"});
    EXPECT_EQ(ours.console, c.said) << c.other;
    EXPECT_EQ(ours.exit_status, c.status) << c.other;
    // Only zero against nonzero is compared, since the two programs need not share their codes for
    // a difference.
    EXPECT_EQ(ours.exit_status == 0, judged.exit_status == 0) << c.other;
  }
  // An erased part: what a side lacks compares with the fill.
  folder.write("ff.bin", a.substr(0, 0x200) + std::string(0x100, '\xFF'));
  // shorter.hex has no data from 1200 to 12FF, and ff.bin holds FF there. With --fill=FF the
  // missing bytes count as FF, so all 0x300 = 768 bytes are the same.
  const auto erased = run({"--fill=FF", "--compare-binary=1000,ff.bin", "shorter.hex", "I"});
  EXPECT_EQ(erased.console, "same: 768 bytes\n");
  EXPECT_EQ(erased.exit_status, 0);
  EXPECT_EQ(run({"--compare=missing.hex", "a.hex", "I"}).exit_status, 1);
}

}  // namespace
