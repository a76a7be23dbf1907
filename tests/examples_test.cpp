// The shipped examples convert to the shipped image, and the image converts
// back to the shipped Intel HEX and S1 files, so the README's examples
// cannot drift from the programs.
#include <gtest/gtest.h>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

const std::string examples = EXAMPLES_DIR;

std::string read_example(const std::string& name) { return read_file(examples + "/" + name); }

TEST(examples, every_format_example_gives_the_example_image) {
  const std::string image = read_example("blink.bin");
  ASSERT_EQ(image.size(), 24u);
  scratch_folder folder;
  const run_options options = in_folder(folder.root);
  const struct {
    const char* file;
    const char* letter;
  } cases[] = {{"blink.hex", "I"}, {"blink.s19", "M"}, {"blink.tek", "T"},
               {"blink.tag", "X"}, {"blink.str", "S"}, {"blink.zk", "D"}};
  for (const auto& c : cases) {
    const auto result = run_program(HEX_TO_IMAGE_PATH, {examples + "/" + c.file, "out.bin", c.letter, "2"}, options);
    EXPECT_EQ(result.exit_status, 0) << c.file;
    EXPECT_EQ(folder.read("out.bin"), image) << c.file;
  }
}

TEST(examples, the_example_image_gives_the_intel_and_s1_examples) {
  scratch_folder folder;
  const run_options options = in_folder(folder.root);
  for (const auto& [format, file] : {std::pair{"0", "blink.hex"}, std::pair{"1", "blink.s19"}}) {
    const auto result = run_program(IMAGE_TO_HEX_PATH, {examples + "/blink.bin", "out.hex", format, "0"}, options);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(folder.read("out.hex"), read_example(file)) << file;
  }
}

}  // namespace
