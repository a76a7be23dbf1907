// hex-to-image with --window, --pad and --fill, run as a user runs it, with
// srec_cat and objcopy as the judges of the right bytes: files they write
// from a random binary at a high address convert to the image that
// `srec_cat FILE -crop B E -offset -B -fill FF 0 N -o - -binary` gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "program_runner.h"
#include "record_text.h"
#include "scratch_folder.h"

namespace {

using namespace record_text;

const std::string srec_cat = "/usr/bin/srec_cat";
const std::string objcopy = "/usr/bin/objcopy";
const std::string banner = "\n***** Hex to Binary converter V3.3 *****\n\n";
const std::string intel_banner = "INTEL Hex to Binary converter\n";
const std::string complete = "Convert complete \n";
const std::string sixteen(16, '\x77');
const char* const missing_peers =
    "srec_cat or objcopy is not installed (tools/install-dependencies.sh test installs them)";

class window_program : public ::testing::Test {
 protected:
  program_run run(const std::vector<std::string>& arguments) {
    return run_program(HEX_TO_IMAGE_PATH, arguments, in_folder(folder.root));
  }
  static bool has(const std::string& tool) { return ::access(tool.c_str(), X_OK) == 0; }
  // What srec_cat makes of the window [base, base + length) of a file.
  std::string crop_with_srec_cat(const std::string& file, const std::string& format, std::uint64_t base,
                                 std::uint64_t length) {
    const auto cropped = run_program(
        srec_cat,
        {file, format, "-crop", std::to_string(base), std::to_string(base + length), "-offset",
         "-" + std::to_string(base), "-fill", "0xFF", "0", std::to_string(length), "-o", "judge.bin", "-binary"},
        in_folder(folder.root));
    EXPECT_EQ(cropped.exit_status, 0) << cropped.console << cropped.errors;
    return folder.read("judge.bin");
  }
  scratch_folder folder;
};

// A random binary at an address, written by each tool in its own way.
struct written_file {
  const char* name;
  const char* letter;
  const char* srec_format;           // how srec_cat reads it
  std::vector<std::string> command;  // in.bin to in.hex
};

TEST_F(window_program, files_of_both_tools_convert_as_srec_cat_crops_them) {
  if (!has(srec_cat) || !has(objcopy)) GTEST_SKIP() << missing_peers;
  folder.write("in.bin", random_bytes(0x18000, 18));
  const written_file files[] = {
      {"objcopy, 04 records at 0x08000000",
       "I",
       "-intel",
       {objcopy, "-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000", "in.bin", "in.hex"}},
      {"srec_cat, 02 records at 0x30000",
       "I",
       "-intel",
       {srec_cat, "in.bin", "-binary", "-offset", "0x30000", "-o", "in.hex", "-intel", "-address-length=3"}},
      {"srec_cat, 255-byte records at 0x08000000",
       "I",
       "-intel",
       {srec_cat, "in.bin", "-binary", "-offset", "0x08000000", "-o", "in.hex", "-intel", "-obs=255"}},
      {"srec_cat, S2 records at 0x30000",
       "M",
       "-motorola",
       {srec_cat, "in.bin", "-binary", "-offset", "0x30000", "-o", "in.hex", "-motorola", "-address-length=3"}},
      {"srec_cat, S3 records at 0x08000000",
       "M",
       "-motorola",
       {srec_cat, "in.bin", "-binary", "-offset", "0x08000000", "-o", "in.hex", "-motorola", "-address-length=4"}},
  };
  for (const auto& file : files) {
    const auto written =
        run_program(file.command[0], {file.command.begin() + 1, file.command.end()}, in_folder(folder.root));
    ASSERT_EQ(written.exit_status, 0) << file.name << written.errors;
    const std::uint64_t base = std::string(file.name).find("0x30000") != std::string::npos ? 0x30000 : 0x08000000;
    const struct {
      std::string window;
      std::uint64_t base;
      std::uint64_t length;
    } windows[] = {
        {"--window=" + hex(static_cast<std::uint32_t>(base), 8) + ",18000", base, 0x18000},
        {"--window=lowest,20000", base, 0x20000},
        {"--window=0x" + hex(static_cast<std::uint32_t>(base + 0xFF00), 8) + ",1234", base + 0xFF00, 0x1234},
        {"--window=" + hex(static_cast<std::uint32_t>(base - 0x100), 8) + ",200", base - 0x100, 0x200},
    };
    for (const auto& w : windows) {
      const auto result = run({w.window, "--pad", "--fill=FF", "in.hex", "out.bin", file.letter});
      EXPECT_EQ(result.exit_status, 0) << file.name << " " << w.window << result.console;
      const bool holds_all = w.base == base && w.length >= 0x18000;
      EXPECT_EQ(result.console.find("Warning"), std::string::npos) << file.name << " " << w.window;
      EXPECT_EQ(result.console.find("were dropped") == std::string::npos, holds_all)
          << file.name << " " << w.window << result.console;
      EXPECT_EQ(folder.read("out.bin"), crop_with_srec_cat("in.hex", file.srec_format, w.base, w.length))
          << file.name << " " << w.window;
    }
    // Without --pad the image ends at the last byte in the window.
    const auto unpadded = run({"--window=lowest,10000", "in.hex", "out.bin", file.letter, "1"});
    EXPECT_EQ(folder.read("out.bin").size(), 0x10000u) << file.name;
    EXPECT_NE(unpadded.console.find("Note: 32768 data bytes outside the window"), std::string::npos)
        << file.name << unpadded.console;
  }
}

// A record that wraps inside its 02 segment stores its bytes after the wrap
// at the segment's start. They used to be cut off by the image's end when
// the record itself started beyond the window: the first case gave an
// empty file. srec_cat says what the window holds.
TEST_F(window_program, the_bytes_after_a_wrap_in_the_segment_make_the_image_as_long_as_they_need) {
  if (!has(srec_cat)) GTEST_SKIP() << missing_peers;
  const struct {
    const char* name;
    std::string file;
    std::uint32_t base, length;
    std::string image;
    std::string messages;  // between the reader's banner and "Convert complete"
  } cases[] = {
      {"the record starts beyond the window", extended(2, 0xFFFF) + intel(0xFFFF, "\xAA\xBB\xCC"), 0xFFFF0, 0x10,
       "\xBB\xCC",
       "Note: 1 data bytes outside the window 000FFFF0-000FFFFF were dropped\n"
       "Note: --window=000FFFF0,10000 holds every data byte\n"},
      {"the window holds both parts", extended(2, 0xFFFF) + intel(0xFFFF, "\xAA\xBB\xCC"), 0xFFFF0, 0x10000,
       "\xBB\xCC" + std::string(0xFFFD, '\0') + "\xAA", ""},
      {"a later record reaches further", extended(2, 0x1000) + intel(0xFFFE, "\x01\x02\x03\x04") + intel(0x8, "\x05"),
       0x10000, 0x100, std::string("\x03\x04", 2) + std::string(6, '\0') + "\x05",
       "Note: 2 data bytes outside the window 00010000-000100FF were dropped\n"
       "Note: --window=00010000,10000 holds every data byte\n"},
  };
  for (const auto& c : cases) {
    folder.write("in.hex", c.file + ":00000001FF\r\n");
    const auto result = run({"--window=" + hex(c.base, 8) + "," + hex(c.length, 1), "in.hex", "out.bin", "I", "1"});
    EXPECT_EQ(result.console, banner + "\nWait...\n" + intel_banner + c.messages + complete) << c.name;
    EXPECT_EQ(folder.read("out.bin"), c.image) << c.name;
    const auto judged = run_program(
        srec_cat,
        {"in.hex", "-intel", "-crop", std::to_string(c.base), std::to_string(std::uint64_t{c.base} + c.length),
         "-offset", "-" + std::to_string(c.base), "-o", "judge.bin", "-binary"},
        in_folder(folder.root));
    EXPECT_EQ(judged.exit_status, 0) << judged.errors;
    EXPECT_EQ(folder.read("out.bin"), folder.read("judge.bin")) << c.name;
  }
}

TEST_F(window_program, the_default_run_says_which_window_holds_the_file) {
  // An STM32 application of 96 KB at 0x08000000, as objcopy writes it.
  if (!has(objcopy)) GTEST_SKIP() << missing_peers;
  folder.write("in.bin", random_bytes(0x18000, 3));
  ASSERT_EQ(run_program(objcopy, {"-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000", "in.bin", "in.hex"},
                        in_folder(folder.root))
                .exit_status,
            0);
  const auto result = run({"in.hex", "out.bin", "I", "1"});
  EXPECT_EQ(result.console, banner + "\nWait...\n" + intel_banner +
                                "Warning: 32768 data bytes overwrote earlier data\n"
                                "Warning: 98304 data bytes followed an extended address record and were placed by "
                                "their 16-bit address\n"
                                "Note: --window=08000000,18000 holds every data byte\n" +
                                complete);
  const auto hinted = run({"--window=08000000,18000", "in.hex", "out.bin", "I", "1"});
  EXPECT_EQ(hinted.console, banner + "\nWait...\n" + intel_banner + complete);
  EXPECT_EQ(folder.read("out.bin"), folder.read("in.bin"));
}

TEST_F(window_program, warnings_and_hint_with_a_window) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string text;
    std::string said;
    std::size_t size;
  } cases[] = {
      {"bytes on both sides dropped, the hint names them all",
       {"--window=00000100,10"},
       intel(0xF8, sixteen) + intel(0x108, sixteen) + ":00000001FF\r\n",
       "Note: 16 data bytes outside the window 00000100-0000010F were dropped\n"
       "Note: --window=000000F8,20 holds every data byte\n",
       0x10},
      {"a window at the end of the address space",
       {"--window=FFFFFFF0,100", "--pad"},
       extended(4, 0xFFFF) + intel(0xFFF8, sixteen) + ":00000001FF\r\n",
       "Note: 8 data bytes outside the window FFFFFFF0-FFFFFFFF were dropped\n",
       0x10},
      {"region notes in the hint's place for a span beyond 0x10000000",
       {"--window=0,10"},
       intel(0, sixteen) + extended(4, 0x1000) + intel(0x10, sixteen) + ":00000001FF\r\n",
       "Note: 16 data bytes outside the window 00000000-0000000F were dropped\n"
       "Note: --window=00000000,10 holds the 16 data bytes of 00000000-0000000F\n"
       "Note: --window=10000010,10 holds the 16 data bytes of 10000010-1000001F\n",
       0x10},
      // Without LENGTH the window is the default one, no crop the user asked for.
      {"a window without LENGTH drops with a warning",
       {"--window=100"},
       intel(0xF8, sixteen) + ":00000001FF\r\n",
       "Warning: 8 data bytes outside the window 00000100-000100FF were dropped\n"
       "Note: --window=000000F8,10 holds every data byte\n",
       0x8},
      {"--pad without a window writes 64 KB of the fill", {"--pad", "--fill=C9"}, intel(0x10, sixteen), "", 0x10000},
      {"02 and 04 warnings never come with a window",
       {"--window=1F000,1000"},
       extended(2, 0x1000) + intel(0xF000, sixteen) + s_record('2', 0, sixteen, 6),
       "",
       0x10},
  };
  for (const auto& c : cases) {
    folder.write("in.hex", c.text);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"in.hex", "out.bin", "I", "1"});
    const auto result = run(arguments);
    EXPECT_EQ(result.console, banner + "\nWait...\n" + intel_banner + c.said + complete) << c.name;
    EXPECT_EQ(result.exit_status, 0) << c.name;
    EXPECT_EQ(folder.read("out.bin").size(), c.size) << c.name;
  }
  folder.write("in.hex", intel(0x10, sixteen));
  run({"--pad", "--fill=C9", "in.hex", "out.bin", "I"});
  EXPECT_EQ(folder.read("out.bin"), std::string(0x10, '\xC9') + sixteen + std::string(0x10000 - 0x20, '\xC9'));
}

// A crop the user asked for (a window with LENGTH) used to be a warning,
// which --strict refused: the PIC18 flash recipe, an nRF52 flash without
// its UICR. What it drops is a note now; without LENGTH still a warning.
TEST_F(window_program, strict_passes_a_crop_the_user_asked_for) {
  folder.write("in.hex", intel(0, sixteen) + extended(4, 0x1000) + intel(0x1014, sixteen) + ":00000001FF\r\n");
  const std::string regions =
      "hex-to-image: in.hex: Note: --window=00000000,10 holds the 16 data bytes of 00000000-0000000F\n"
      "hex-to-image: in.hex: Note: --window=10001014,10 holds the 16 data bytes of 10001014-10001023\n";
  const struct {
    std::vector<std::string> options;
    std::string errors;
    int exit_status;
  } cases[] = {
      {{"--window=0,80000", "--pad", "--fill=FF"},
       "hex-to-image: in.hex: Note: 16 data bytes outside the window 00000000-0007FFFF were dropped\n" + regions,
       0},
      {{"--window=0"},
       "hex-to-image: in.hex: Warning: 16 data bytes outside the window 00000000-0000FFFF were dropped\n" + regions +
           "hex-to-image: Not converted: warnings and --strict!\n",
       2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--quiet", "--strict"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"in.hex", "out.bin", "I", "2"});
    ::unlink(folder.path("out.bin").c_str());
    const auto result = run(arguments);
    EXPECT_EQ(result.errors, c.errors) << c.options.front();
    EXPECT_EQ(result.exit_status, c.exit_status) << c.options.front();
    EXPECT_EQ(folder.exists("out.bin"), c.exit_status == 0) << c.options.front();
  }
  EXPECT_EQ(folder.read("out.bin").size(), 0u);  // the strict run kept nothing
}

// The lowest address needs the input twice: a pipe is read from a temporary
// copy, with the same console and image as the file.
TEST_F(window_program, the_lowest_address_reads_a_pipe_as_a_file) {
  const std::string text = extended(4, 0x0800) + intel(0x10, sixteen) + ":00000001FF\r\n";
  run_options piped = in_folder(folder.root);
  piped.standard_input = text;
  piped.standard_input_is_pipe = true;
  const auto copied = run_program(HEX_TO_IMAGE_PATH, {"--window=lowest", "/dev/stdin", "out.bin", "I", "1"}, piped);
  EXPECT_EQ(copied.console, banner + "\nWait...\n" + intel_banner + complete);
  EXPECT_EQ(copied.exit_status, 0);
  EXPECT_EQ(folder.read("out.bin"), sixteen);
  // An explicit base reads a pipe once.
  const auto read = run_program(HEX_TO_IMAGE_PATH, {"--window=08000010", "/dev/stdin", "out.bin", "I", "1"}, piped);
  EXPECT_EQ(read.console, banner + "\nWait...\n" + intel_banner + complete);
  EXPECT_EQ(folder.read("out.bin"), sixteen);
  // From a file, the banner once and the image at the lowest address.
  folder.write("in.hex", text);
  const auto lowest = run({"--window=lowest", "in.hex", "out.bin", "I", "1"});
  EXPECT_EQ(lowest.console, banner + "\nWait...\n" + intel_banner + complete);
  EXPECT_EQ(folder.read("out.bin"), sixteen);
}

// Files of many MiB are read ahead on a second thread, block after block:
// 4 MiB of random flash at 0x08000000 in records of both formats converts
// to those bytes; records after the end record, read ahead while the reader
// stops at it, are counted as before and leave the file to be read again
// (the lowest window, --info's windows).
TEST_F(window_program, files_of_many_mebibytes_read_ahead_convert_to_their_bytes) {
  if (!has(objcopy)) GTEST_SKIP() << missing_peers;
  const std::string flash = random_bytes(std::size_t{4} << 20, 36);
  folder.write("in.bin", flash);
  const struct {
    const char* letter;
    const char* format;
    const char* reader_banner;
  } formats[] = {{"I", "ihex", "INTEL Hex to Binary converter\n"},
                 {"M", "srec", "MOTOROLA S1 Hex to Binary converter\n"}};
  for (const auto& f : formats) {
    const auto written =
        run_program(objcopy, {"-I", "binary", "-O", f.format, "--change-addresses", "0x08000000", "in.bin", "in.hex"},
                    in_folder(folder.root));
    ASSERT_EQ(written.exit_status, 0) << written.errors;
    const auto result = run({"--window=08000000,400000", "in.hex", "out.bin", f.letter, "1"});
    EXPECT_EQ(result.console, banner + "\nWait...\n" + f.reader_banner + complete) << f.format;
    EXPECT_EQ(result.exit_status, 0) << f.format;
    EXPECT_TRUE(folder.read("out.bin") == flash) << f.format;
  }
  // The Intel file, then its first 50,000 lines again after its end record.
  const auto written =
      run_program(objcopy, {"-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000", "in.bin", "in.hex"},
                  in_folder(folder.root));
  ASSERT_EQ(written.exit_status, 0) << written.errors;
  // A window wider than the data: its new file, given the space that the
  // input can fill while it is read, is cut to the output's length; padded
  // to the window, the output is longer than that space.
  const auto wide = run({"--window=08000000,800000", "in.hex", "out.bin", "I", "1"});
  EXPECT_EQ(wide.exit_status, 0) << wide.console;
  EXPECT_TRUE(folder.read("out.bin") == flash);
  const auto padded = run({"--window=08000000,800000", "--pad", "in.hex", "out.bin", "I", "1"});
  EXPECT_EQ(padded.exit_status, 0) << padded.console;
  EXPECT_TRUE(folder.read("out.bin") == flash + std::string(std::size_t{4} << 20, '\0'));
  const std::string records = folder.read("in.hex");
  std::size_t after_end = 0;
  std::size_t data_after_end = 0;
  for (int line = 0; line < 50000; ++line) {
    if (records.compare(after_end, 3, ":10") == 0) ++data_after_end;
    after_end = records.find('\n', after_end) + 1;
  }
  folder.write("trailing.hex", records + records.substr(0, after_end));
  const std::string end_line = std::to_string(std::count(records.begin(), records.end(), '\n'));
  const std::string not_read = "Warning: " + std::to_string(data_after_end) +
                               " data records after the end record on line " + end_line + " were not read\n";
  const auto lowest = run({"--window=lowest,400000", "trailing.hex", "out.bin", "I", "1"});
  EXPECT_EQ(lowest.console, banner + "\nWait...\n" + intel_banner + not_read + complete);
  EXPECT_TRUE(folder.read("out.bin") == flash);
  const auto info = run({"--info", "trailing.hex"});
  EXPECT_NE(info.console.find("data: 08000000-083FFFFF 4194304 bytes\n"), std::string::npos) << info.console;
  EXPECT_NE(info.console.find(not_read), std::string::npos) << info.console;
}

}  // namespace
