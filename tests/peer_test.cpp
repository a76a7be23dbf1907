// Files written by an independent tool, srec_cat (Debian's srecord), load
// correctly: random images with gaps, written as Intel HEX, Motorola S1,
// Tektronix and TI-Tagged, come back byte for byte with the gaps holding
// the fill, and without a warning: every checksum that srec_cat computes
// checks out, and one changed digit gives exactly one warning.
#include <gtest/gtest.h>
#include <unistd.h>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

const std::string srec_cat = "/usr/bin/srec_cat";

struct piece {
  std::uint32_t address;
  std::size_t length;
};

class peer_files : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(srec_cat.c_str(), X_OK) != 0) GTEST_SKIP() << "srec_cat is not installed";
  }

  // Writes the pieces as binary files, has srec_cat place them at their
  // addresses in one file of the format, and returns the image expected.
  std::string write_with_srec_cat(const std::vector<piece>& pieces, unsigned seed,
                                  const std::vector<std::string>& output_format) {
    std::vector<std::string> arguments;
    std::uint32_t extent = 0;
    for (const auto& p : pieces) extent = std::max(extent, p.address + static_cast<std::uint32_t>(p.length));
    std::string image(extent, '\xFF');
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::string name = "piece" + std::to_string(i) + ".bin";
      const std::string bytes = random_bytes(pieces[i].length, seed + static_cast<unsigned>(i));
      folder.write(name, bytes);
      image.replace(pieces[i].address, bytes.size(), bytes);
      arguments.insert(arguments.end(), {name, "-binary", "-offset", std::to_string(pieces[i].address)});
    }
    arguments.insert(arguments.end(), {"-o", "peer.txt"});
    arguments.insert(arguments.end(), output_format.begin(), output_format.end());
    const auto written = run_program(srec_cat, arguments, options);
    EXPECT_EQ(written.exit_status, 0) << written.console;
    return image;
  }

  std::string read_with_hex_to_image(const char* letter) {
    const auto result = run_program(HEX_TO_IMAGE_PATH, {"peer.txt", "out.bin", letter, "2"}, options);
    EXPECT_EQ(result.exit_status, 0) << result.console;
    warned = warnings_in(result.console);
    return folder.read("out.bin");
  }

  static std::string warnings_in(const std::string& console) {
    std::string warnings;
    for (std::size_t at = console.find("Warning:"); at != std::string::npos; at = console.find("Warning:", at + 1)) {
      warnings += console.substr(at, console.find('\n', at) + 1 - at);
    }
    return warnings;
  }

  // Changes one digit of line number line (from 1) at position.
  void change_digit(std::size_t line, std::size_t position) {
    std::string text = folder.read("peer.txt");
    std::size_t start = 0;
    for (std::size_t i = 1; i < line; ++i) start = text.find('\n', start) + 1;
    char& digit = text[start + position];
    digit = digit == '0' ? '1' : '0';
    folder.write("peer.txt", text);
  }

  std::string warned;  // the warning lines of the last read

  scratch_folder folder;
  run_options options = in_folder(folder.root);
};

const std::vector<std::vector<piece>> layouts = {
    {{0, 1}}, {{0, 4096}}, {{0x100, 37}, {0x3001, 500}, {0x8000, 16}}, {{7, 3}, {0xFF00, 0x100}}, {{0, 65536}},
};

// What srec_cat writes, in every format both tools know, loads byte for
// byte and draws no warning.
TEST_F(peer_files, files_written_by_srec_cat_load_byte_for_byte_without_a_warning) {
  const struct {
    const char* letter;
    std::vector<std::string> options;
    unsigned first_seed;
  } formats[] = {
      {"I", {"-Intel"}, 500},
      {"M", {"-Motorola", "-address-length=2"}, 1},
      {"T", {"-Tektronix"}, 100},
      {"X", {"-Texas_Instruments_Tagged", "-header", "PROGRAM1"}, 200},  // a name of eight characters
      {"X", {"-Texas_Instruments_Tagged", "-disable=header"}, 300},      // no name
  };
  for (const auto& format : formats) {
    unsigned seed = format.first_seed;
    for (const auto& layout : layouts) {
      const std::string image = write_with_srec_cat(layout, seed++, format.options);
      EXPECT_EQ(read_with_hex_to_image(format.letter), image) << format.options.back() << " layout " << seed;
      EXPECT_EQ(warned, "") << format.options.back() << " layout " << seed;
    }
  }
}

// srec_cat's default name tag carries its own length and a 31-character
// text, where the format's K tag is 13 characters: the text after those 13
// reads as no tag and ends the scan of the first line, so that line's data
// is not loaded; every later line loads, at the load address it sets.
TEST_F(peer_files, a_long_name_tag_loses_the_data_of_its_line) {
  write_with_srec_cat({{0x1000, 64}}, 400, {"-Texas_Instruments_Tagged"});
  const std::string text = folder.read("peer.txt");
  ASSERT_EQ(text.substr(0, 5), "K0024");
  // Walk the first line's tags after the 36-character name tag: one 9
  // tag, then B tags of 5 characters, up to the 7 tag.
  std::size_t position = 36 + 5;
  std::size_t lost_bytes = 0;
  while (text[position] == 'B') {
    lost_bytes += 2;
    position += 5;
  }
  ASSERT_EQ(text[position], '7');
  const std::string piece = random_bytes(64, 400);
  // The 9 tag is lost with its line, so the later lines load from 0.
  EXPECT_EQ(read_with_hex_to_image("X"), piece.substr(lost_bytes));
  EXPECT_EQ(warned, "Warning: 1 lines ended at a character that is no tag, the first on line 1\n");
}

// The longest records each format's count allows, and one digit of the
// third line changed: the data digit after the count and address (or the
// first digit after the line's first tag).
TEST_F(peer_files, the_longest_records_check_out_and_one_changed_digit_gives_one_warning) {
  const struct {
    const char* letter;
    std::vector<std::string> format;
    std::size_t changed_position;
  } cases[] = {
      {"I", {"-Intel", "-obs=255"}, 9},
      {"M", {"-Motorola", "-address-length=2", "-obs=252"}, 8},
      {"T", {"-Tektronix", "-obs=255"}, 9},
      {"X", {"-Texas_Instruments_Tagged", "-header", "PROGRAM1"}, 1},
  };
  for (const auto& c : cases) {
    const std::string image = write_with_srec_cat({{0x100, 3000}, {0xC000, 255}}, 600, c.format);
    EXPECT_EQ(read_with_hex_to_image(c.letter), image) << c.letter;
    EXPECT_EQ(warned, "") << c.letter;
    change_digit(3, c.changed_position);
    read_with_hex_to_image(c.letter);
    EXPECT_EQ(warned, "Warning: 1 records have a wrong checksum, the first on line 3\n") << c.letter;
  }
}

}  // namespace
