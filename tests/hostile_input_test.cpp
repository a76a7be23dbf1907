// Names and answers that could trip a careless program: blanks, a leading
// "-", very long paths, dots only, bytes from 0x80 up, CR before LF, and
// standard input closed. Each opens exactly the file named, or none, and
// ends with its message and status.
#include <gtest/gtest.h>

#include <filesystem>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

// ABC at address 0. The data record with its CR LF takes 19 characters, which the round trip below
// cuts out and expects again.
const std::string intel_3_bytes = ":0300000041424337\r\n:00000001FF\r\n";

// A relative path of about 4,000 characters, through folders it creates.
std::string long_path(const scratch_folder& folder) {
  // Nineteen folders of 201 characters with their slash, 3,819 in all, plus a name of 184 make
  // 4,003. That leaves room for suffixes below the 4,096-byte path limit of Linux, and each part
  // stays below the usual 255-byte limit for a name.
  std::string path;
  while (path.size() < 3800) path += std::string(200, 'd') + "/";
  std::filesystem::create_directories(folder.path(path));
  return path + std::string(180, 'f') + ".hex";
}

class hostile_names : public ::testing::Test {
 protected:
  program_run run(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& answers = "") {
    return run_program(program, arguments, in_folder(folder.root, answers));
  }
  scratch_folder folder;
};

TEST_F(hostile_names, odd_names_name_exactly_their_files) {
  const std::vector<std::string> names = {"with blank.hex",        "-leading-dash.hex", "--help", "...",
                                          "\xC3\xA9t\xE9\xFF.hex", long_path(folder)};
  for (const auto& name : names) {
    folder.write(name, intel_3_bytes);
    const std::string output = name + ".out";
    const auto converted = run(HEX_TO_IMAGE_PATH, {name, output, "I", "1"});
    EXPECT_EQ(converted.exit_status, 0) << name.substr(0, 40);
    EXPECT_EQ(folder.read(output), "ABC") << name.substr(0, 40);
    // Converts the image back. Format 0 gives Intel records, led by an extended address record
    // that the first file lacks; the data record must return unchanged.
    const auto back = run(IMAGE_TO_HEX_PATH, {output, name + ".hex2", "0", "0"});
    EXPECT_EQ(back.exit_status, 0) << name.substr(0, 40);
    EXPECT_EQ(folder.read(name + ".hex2"), ":020000020000FC\r\n" + intel_3_bytes.substr(0, 19) + ":00000001FF\r\n");
    EXPECT_EQ(folder.read(name), intel_3_bytes);
  }
}

TEST_F(hostile_names, odd_names_typed_at_the_prompts_work_too) {
  const std::string name = long_path(folder);
  folder.write(name, intel_3_bytes);
  const auto result = run(HEX_TO_IMAGE_PATH, {}, name + "\r\n" + name + ".bin\r\n\r\n\r\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(folder.read(name + ".bin"), "ABC");
  folder.write("-x y.bin", "AB");
  // The answers are the input, an empty line for the output name derived from it, 1 for S records
  // and an empty line for the last default.
  const auto back = run(IMAGE_TO_HEX_PATH, {}, "-x y.bin\r\n\r\n1\r\n\r\n");
  EXPECT_EQ(back.exit_status, 0);
  EXPECT_EQ(folder.read("-x y.HEX"), "S007000048455820F3\r\nS1050000414277\r\nS9030002FA\r\n");
}

TEST_F(hostile_names, a_name_with_a_nul_byte_names_no_file) {
  folder.write("real.hex", intel_3_bytes);
  // The length 13 carries the zero byte and the tail into the answer. A name passed on as a C
  // string would end at the zero and open real.hex, which exists.
  const auto result = run(HEX_TO_IMAGE_PATH, {}, std::string("real.hex\0tail", 13) + "\n\n\n\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.console.find("Input HEX file not found!\n"), std::string::npos);
}

TEST_F(hostile_names, dots_only_name_a_folder_or_nothing) {
  // Both are folders, which open but cannot be read; the four dots below are an ordinary name that
  // no file has here.
  for (const char* name : {".", ".."}) {
    const auto result = run(HEX_TO_IMAGE_PATH, {name, "out.bin", "I", "1"});
    EXPECT_EQ(result.exit_status, 1) << name;
    EXPECT_NE(result.console.find("Input HEX file read error!\n"), std::string::npos) << name;
  }
  EXPECT_EQ(run(HEX_TO_IMAGE_PATH, {"....", "out.bin", "I", "1"}).exit_status, 1);
}

// Up to 65,536 characters an answer is taken whole (a CR before its LF
// not counted); longer ones end the run (see the safe-output tests).
TEST_F(hostile_names, very_long_answers_are_taken_whole) {
  folder.write("in.hex", intel_3_bytes);
  // One character and 65,535 more reach the limit exactly, with the CR not counted. The first
  // character decides the format, and the long run of 2s is a valid fill choice.
  const std::string long_format = "I" + std::string(65535, 'x');
  const auto result =
      run(HEX_TO_IMAGE_PATH, {"in.hex", "out.bin"}, long_format + "\r\n" + std::string(50000, '2') + "\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(folder.read("out.bin"), "ABC");
  folder.write("in.bin", "A");
  const auto back = run(IMAGE_TO_HEX_PATH, {"in.bin", "out.hex"},
                        "1" + std::string(65535, '9') + "\n" + std::string(65536, '0') + "\n");
  EXPECT_EQ(back.exit_status, 0);
  EXPECT_EQ(folder.read("out.hex"), "S007000048455820F3\r\nS104000041BA\r\nS9030001FB\r\n");
}

// Standard input closed (not just empty) before each prompt in turn.
TEST_F(hostile_names, closed_standard_input_at_every_prompt) {
  folder.write("in.hex", intel_3_bytes);
  folder.write("in.bin", "ABC");
  run_options options = in_folder(folder.root);
  // With descriptor 0 free, POSIX gives that number to the next file opened, so a program could
  // end up reading its answers from its own files.
  options.close_standard_input = true;
  const std::vector<std::vector<std::string>> argument_sets = {{}, {"x"}, {"x", "y"}, {"x", "y", "z"}};
  for (const auto& arguments : argument_sets) {
    std::vector<std::string> to_image = arguments;
    std::vector<std::string> to_hex = arguments;
    // Only the size of each set matters: its placeholder names are replaced by the first one, two
    // or three real arguments, so the first prompt met moves on by one.
    if (!arguments.empty()) {
      to_image = {"in.hex", "o.bin", "I"};
      to_hex = {"in.bin", "o.hex", "1"};
      to_image.resize(arguments.size());
      to_hex.resize(arguments.size());
    }
    const auto image_run = run_program(HEX_TO_IMAGE_PATH, to_image, options);
    const auto hex_run = run_program(IMAGE_TO_HEX_PATH, to_hex, options);
    if (arguments.empty()) {
      EXPECT_EQ(image_run.exit_status, 1);
      EXPECT_EQ(hex_run.exit_status, 1);
      // 27 and 29 are the lengths of the two messages; what was printed before them is left open.
      EXPECT_EQ(image_run.console.substr(image_run.console.size() - 27), "\nInput HEX file not found!\n");
      EXPECT_EQ(hex_run.console.substr(hex_run.console.size() - 29), "\n\aInput BIN file not found!\n\a");
    } else {
      // With an input named, defaults answer the remaining prompts.
      EXPECT_EQ(image_run.exit_status, 0) << arguments.size();
      EXPECT_EQ(hex_run.exit_status, 0) << arguments.size();
    }
  }
}

}  // namespace
