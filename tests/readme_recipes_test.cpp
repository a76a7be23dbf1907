// The README's first table, run as a user copies it: every command of ours
// on a file of the kind its row names, with standard input closed, gives
// the same file as the command of srec_cat or objcopy beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "program_runner.h"
#include "record_text.h"
#include "scratch_folder.h"

namespace {

using namespace record_text;

// Records of 16 bytes from address on, as toolchains write them.
std::string intel_block(std::uint32_t address, const std::string& bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    text += intel(address + static_cast<std::uint32_t>(at), bytes.substr(at, 16));
  }
  return text;
}

std::string s3_block(std::uint32_t address, const std::string& bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    text += s_record('3', address + static_cast<std::uint32_t>(at), bytes.substr(at, 16), 8);
  }
  return text;
}

const std::string eof = ":00000001FF\r\n";

// A file of the kind each row's input name stands for.
std::map<std::string, std::string> make_fixtures() {
  return {
      // An ATmega328P sketch with its bootloader at 7E00.
      {"sketch.hex", intel_block(0, random_bytes(0x900, 1)) + intel_block(0x7E00, random_bytes(0x200, 2)) + eof},
      // An ATmega2560 sketch past 64 KB, with 02 records as avr-objcopy
      // writes them, and its bootloader at 3E000.
      {"mega.hex", intel_block(0, random_bytes(0x200, 3)) + extended(2, 0x1000) +
                       intel_block(0, random_bytes(0x100, 4)) + extended(2, 0x3000) +
                       intel_block(0xE000, random_bytes(0x200, 5)) + eof},
      // An STM32 application with a gap and its start record.
      {"app.hex", extended(4, 0x0800) + intel_block(0, random_bytes(0x800, 6)) +
                      intel_block(0x1000, random_bytes(0x100, 7)) + intel(0, std::string("\x08\x00\x01\x89", 4), 5) +
                      eof},
      // An nRF52 bootloader, SoftDevice and application, with the UICR.
      {"merged.hex", intel_block(0, random_bytes(0x100, 8)) + intel_block(0x1000, random_bytes(0x300, 9)) +
                         extended(4, 0x0002) + intel_block(0x6000, random_bytes(0x200, 10)) + extended(4, 0x0007) +
                         intel_block(0x8000, random_bytes(0x100, 11)) + extended(4, 0x1000) +
                         intel_block(0x1014, random_bytes(8, 12)) + eof},
      // An S37 file for a part whose memory starts at 60000000, with a gap.
      {"app.s37", "S00600004844521B\r\n" + s3_block(0x60000000, random_bytes(0x400, 13)) +
                      s3_block(0x60002000, random_bytes(0x100, 14)) + s_record('7', 0x60000000, "", 8)},
      {"fw.bin", random_bytes(0x3000, 15)},
      {"rom.bin", random_bytes(0x2000, 16)},
  };
}

// The words of a command, double quotes keeping blanks inside one.
std::vector<std::string> split_command(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool in_word = false;
  for (const char c : command) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

struct recipe {
  std::vector<std::string> ours;
  std::vector<std::string> peer;
};

// The rows of the README's first table: the first two code spans of each.
std::vector<recipe> read_first_table() {
  const std::string readme = read_file(README_PATH);
  std::vector<recipe> recipes;
  std::size_t at = readme.find("\n| to get | command |");
  if (at == std::string::npos) return recipes;
  at = readme.find('\n', readme.find('\n', at + 1) + 1);  // past the head and its rule
  while (at != std::string::npos && readme.compare(at, 3, "\n| ") == 0) {
    const std::size_t end = readme.find('\n', at + 1);
    const std::string row = readme.substr(at + 1, end - at - 1);
    std::vector<std::string> spans;
    for (std::size_t open = row.find('`'); open != std::string::npos; open = row.find('`', open + 1)) {
      const std::size_t close = row.find('`', open + 1);
      spans.push_back(row.substr(open + 1, close - open - 1));
      open = close;
    }
    if (spans.size() >= 2) recipes.push_back({split_command(spans[0]), split_command(spans[1])});
    at = end;
  }
  return recipes;
}

// The positional arguments of one of our commands.
std::vector<std::string> positional(const std::vector<std::string>& words) {
  std::vector<std::string> found;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].rfind("--", 0) != 0) found.push_back(words[i]);
  }
  return found;
}

TEST(readme_recipes, every_command_of_the_first_table_gives_the_bytes_of_the_one_beside_it) {
  const auto recipes = read_first_table();
  ASSERT_GE(recipes.size(), 5u) << "the README's first table was not found";
  const auto fixtures = make_fixtures();
  for (const auto& r : recipes) {
    const std::string shown = r.ours.front() + " " + r.ours[1];
    const auto names = positional(r.ours);
    ASSERT_GE(names.size(), 2u) << shown;
    const auto fixture = fixtures.find(names[0]);
    ASSERT_NE(fixture, fixtures.end()) << "no file for " << names[0];
    scratch_folder ours_folder;
    scratch_folder peer_folder;
    ours_folder.write(names[0], fixture->second);
    peer_folder.write(names[0], fixture->second);

    run_options closed = in_folder(ours_folder.root);
    closed.close_standard_input = true;
    const std::string program = r.ours.front() == "hex-to-image" ? HEX_TO_IMAGE_PATH : IMAGE_TO_HEX_PATH;
    const auto result = run_program(program, {r.ours.begin() + 1, r.ours.end()}, closed);
    EXPECT_EQ(result.exit_status, 0) << shown << "\n" << result.console << result.errors;
    EXPECT_EQ(result.console.find('['), std::string::npos) << shown << ": asked\n" << result.console;

    run_options peer_closed = in_folder(peer_folder.root);
    peer_closed.close_standard_input = true;
    const std::string peer_program = "/usr/bin/" + r.peer.front();
    ASSERT_EQ(::access(peer_program.c_str(), X_OK), 0) << peer_program << " (tools/install-dependencies.sh test)";
    const auto peer = run_program(peer_program, {r.peer.begin() + 1, r.peer.end()}, peer_closed);
    EXPECT_EQ(peer.exit_status, 0) << r.peer.front() << "\n" << peer.errors;

    ASSERT_TRUE(ours_folder.exists(names[1])) << shown;
    EXPECT_TRUE(peer_folder.exists(names[1])) << r.peer.front() << " writes another file than " << names[1];
    const std::string written = ours_folder.read(names[1]);
    EXPECT_GT(written.size(), 0u) << shown;
    EXPECT_TRUE(written == peer_folder.read(names[1])) << shown << ": not the bytes of " << r.peer.front();
  }
}

}  // namespace
