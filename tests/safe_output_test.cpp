// Whatever happens to a run (an error, a full disk, a signal, a second run
// beside it, closed or redirected standard streams), the output name holds
// either the complete result or what it held before, and no temporary file
// stays behind. Both programs, run as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "program_runner.h"
#include "scratch_folder.h"

namespace {

const std::string intel_20_bytes =
    ":020000020000FC\r\n:10000000000102030405060708090A0B0C0D0E0F78\r\n:0400100010111213A6\r\n:00000001FF\r\n";
const std::string complete = "Convert complete \n";

// The names in a folder: what a run leaves besides its output.
std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

void make_sparse_file(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// An Intel HEX file of count bytes from address 0, value first and up.
std::string intel_bytes(std::size_t count, unsigned first) {
  std::string text;
  for (std::size_t address = 0; address < count; address += 16) {
    const std::size_t length = std::min<std::size_t>(16, count - address);
    char head[48];
    std::snprintf(head, sizeof head, ":%02zX%04zX00", length, address);
    text += head;
    for (std::size_t i = 0; i < length; ++i) {
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>((first + address + i) & 0xFF));
      text += pair;
    }
    text += "00\r\n";
  }
  return text + ":00000001FF\r\n";
}

// One program with its input, for the tests that treat both alike.
struct program_case {
  const char* label;
  const char* path;
  const char* input_name;
  std::string input;
  std::vector<std::string> arguments_after_names;
};

std::vector<program_case> both_programs() {
  return {{"hex-to-image", HEX_TO_IMAGE_PATH, "PROG.HEX", intel_20_bytes, {"I", "1"}},
          {"image-to-hex", IMAGE_TO_HEX_PATH, "ROM.BIN", counting_bytes(20), {"0", "0"}}};
}

std::vector<std::string> arguments_for(const program_case& program, const std::string& output) {
  std::vector<std::string> arguments = {program.input_name, output};
  arguments.insert(arguments.end(), program.arguments_after_names.begin(), program.arguments_after_names.end());
  return arguments;
}

class safe_output : public ::testing::Test {
 protected:
  // What the program writes with every stream open and nothing in the way.
  std::string reference_output(const program_case& program) {
    folder.write(program.input_name, program.input);
    const auto result = run_program(program.path, arguments_for(program, "reference.out"), in_folder(folder.root));
    EXPECT_EQ(result.exit_status, 0) << program.label;
    const std::string output = folder.read("reference.out");
    std::filesystem::remove(folder.path("reference.out"));
    return output;
  }
  scratch_folder folder;
};

TEST_F(safe_output, closed_standard_descriptors_lend_no_file_their_place) {
  const struct {
    const char* label;
    bool input, output, error;
  } closings[] = {{"<&-", true, false, false},
                  {">&-", false, true, false},
                  {"<&- >&-", true, true, false},
                  {"2>&-", false, false, true},
                  {"<&- >&- 2>&-", true, true, true}};
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    for (const auto& closing : closings) {
      run_options options = in_folder(folder.root);
      options.close_standard_input = closing.input;
      options.close_standard_output = closing.output;
      options.close_standard_error = closing.error;
      const auto result = run_program(program.path, arguments_for(program, "out"), options);
      EXPECT_EQ(result.exit_status, 0) << program.label << ' ' << closing.label;
      EXPECT_EQ(folder.read("out"), expected) << program.label << ' ' << closing.label;
      EXPECT_EQ(folder.read(program.input_name), program.input) << program.label << ' ' << closing.label;
    }
  }
}

// "> out" with out also the output name: the console goes to the file the
// shell opened, the result takes the name.
TEST_F(safe_output, standard_output_redirected_to_the_output_name) {
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    run_options options = in_folder(folder.root);
    options.standard_output_file = "out";
    const auto result = run_program(program.path, arguments_for(program, "out"), options);
    EXPECT_EQ(result.exit_status, 0) << program.label;
    EXPECT_EQ(folder.read("out"), expected) << program.label;
  }
}

// Eight runs at once, each with its own input, all on one output name.
TEST_F(safe_output, concurrent_runs_on_one_name_leave_one_complete_output) {
  constexpr int runs = 8;
  constexpr int rounds = 6;
  for (const bool to_image : {true, false}) {
    const char* program = to_image ? HEX_TO_IMAGE_PATH : IMAGE_TO_HEX_PATH;
    std::set<std::string> complete_outputs;
    for (int i = 0; i < runs; ++i) {
      const std::string input = "in" + std::to_string(i);
      // Sizes differ, so a longer output's tail would show under a shorter one.
      if (to_image) {
        folder.write(input, intel_bytes(4096 + 7680 * static_cast<std::size_t>(i), 37 * static_cast<unsigned>(i)));
      } else {
        folder.write(input, random_bytes(16384 + 24576 * static_cast<std::size_t>(i), static_cast<unsigned>(i)));
      }
      const std::vector<std::string> rest =
          to_image ? std::vector<std::string>{"I", "1"} : std::vector<std::string>{"3", "0"};
      std::vector<std::string> arguments = {input, "alone"};
      arguments.insert(arguments.end(), rest.begin(), rest.end());
      ASSERT_EQ(run_program(program, arguments, in_folder(folder.root)).exit_status, 0);
      complete_outputs.insert(folder.read("alone"));
    }
    ASSERT_EQ(complete_outputs.size(), static_cast<std::size_t>(runs));
    auto names_before = names_in(folder.root);
    names_before.erase("shared");
    for (int round = 0; round < rounds; ++round) {
      std::vector<started_program> started;
      for (int i = 0; i < runs; ++i) {
        std::vector<std::string> arguments = {"in" + std::to_string(i), "shared"};
        if (to_image) {
          arguments.insert(arguments.end(), {"I", "1"});
        } else {
          arguments.insert(arguments.end(), {"3", "0"});
        }
        started.push_back(start_program(program, arguments, in_folder(folder.root)));
      }
      bool any_complete = false;
      for (auto& run : started) {
        const auto result = finish_program(run);
        any_complete = any_complete || result.console.find(complete) != std::string::npos;
      }
      ASSERT_TRUE(any_complete);
      EXPECT_EQ(complete_outputs.count(folder.read("shared")), 1u) << "round " << round;
      auto names_after = names_in(folder.root);
      names_after.erase("shared");
      EXPECT_EQ(names_after, names_before) << "round " << round;
    }
  }
}

// True once the folder holds a name not in known with some bytes in it.
bool new_file_with_bytes(const std::string& folder, const std::set<std::string>& known) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::error_code ignored;
    if (known.count(entry.path().filename()) == 0 && std::filesystem::file_size(entry.path(), ignored) > 0) {
      return true;
    }
  }
  return false;
}

// SIGINT, SIGTERM and SIGHUP in the middle of a large conversion: the run
// ends by that signal, and the output name holds what it held before.
TEST_F(safe_output, an_interrupted_run_leaves_the_output_name_as_it_was) {
  make_sparse_file(folder.path("big.bin"), off_t{256} << 20);  // 256 MiB of image
  make_sparse_file(folder.path("big.hex"), off_t{2} << 30);    // 2 GiB of lines without data
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool earlier : {false, true}) {
      for (const bool to_image : {true, false}) {
        std::filesystem::remove(folder.path("out"));
        if (earlier) folder.write("out", "earlier");
        const auto names_before = names_in(folder.root);
        auto run = to_image ? start_program(HEX_TO_IMAGE_PATH, {"big.hex", "out", "I", "1"}, in_folder(folder.root))
                            : start_program(IMAGE_TO_HEX_PATH, {"big.bin", "out", "3", "0"}, in_folder(folder.root));
        // hex-to-image is reading once its reader's banner shows; image-to-hex
        // once its records reach the file.
        ASSERT_TRUE(wait_for_console(run, to_image ? "INTEL Hex to Binary converter\n" : "Wait...\n"));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!to_image && !new_file_with_bytes(folder.root, names_before) &&
               std::chrono::steady_clock::now() < give_up) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(run.pid, signal_number);
        const auto result = finish_program(run);
        const std::string label = std::string(to_image ? "hex-to-image" : "image-to-hex") + " signal " +
                                  std::to_string(signal_number) + (earlier ? " earlier file" : " no file");
        EXPECT_EQ(result.end_signal, signal_number) << label;
        EXPECT_EQ(result.console.find(complete), std::string::npos) << label;
        EXPECT_EQ(names_in(folder.root), names_before) << label;
        EXPECT_EQ(folder.read("out"), earlier ? "earlier" : "") << label;
      }
    }
  }
}

// Runs that fail each in their own way beside an earlier output of the
// same name: the earlier file stays as it was, and nothing is added.
TEST_F(safe_output, a_failed_run_leaves_an_earlier_output_as_it_was) {
  folder.write("PROG.HEX", ":01FFFF0077FF\n");  // a whole 64 KB image
  folder.write("ROM.BIN", random_bytes(100000, 3));
  ::mkdir(folder.path("dir").c_str(), 0755);
  const struct {
    const char* label;
    const char* program;
    std::vector<std::string> arguments;
    long size_limit;
    const char* message;
  } failures[] = {
      {"format letter", HEX_TO_IMAGE_PATH, {"PROG.HEX", "out", "Q", "1"}, -1, "Hex format type error!\n"},
      {"read error", HEX_TO_IMAGE_PATH, {"dir", "out", "I", "1"}, -1, "Input HEX file read error!\n"},
      {"file-size limit", HEX_TO_IMAGE_PATH, {"PROG.HEX", "out", "I", "1"}, 40000, "\nDisk full !\n\a"},
      {"start too large", IMAGE_TO_HEX_PATH, {"ROM.BIN", "out", "1", "80000000"}, -1, "start address exceed"},
      {"start not set", IMAGE_TO_HEX_PATH, {"ROM.BIN", "out", "0", "08000000"}, -1, "start address set error !\n"},
      {"read error", IMAGE_TO_HEX_PATH, {"dir", "out", "1", "0"}, -1, "Input BIN file read error !\n"},
      {"file-size limit", IMAGE_TO_HEX_PATH, {"ROM.BIN", "out", "3", "0"}, 100000, "Disk write error !\n"},
  };
  folder.write("out", "earlier");
  const auto names_before = names_in(folder.root);
  for (const auto& failure : failures) {
    const auto result = run_program(failure.program, failure.arguments, in_folder(folder.root, "", failure.size_limit));
    EXPECT_EQ(result.exit_status, 1) << failure.label;
    EXPECT_NE(result.console.find(failure.message), std::string::npos) << failure.label << ": " << result.console;
    EXPECT_EQ(folder.read("out"), "earlier") << failure.label;
    EXPECT_EQ(names_in(folder.root), names_before) << failure.label;
  }
}

TEST_F(safe_output, a_replaced_file_keeps_its_permission_bits_and_a_link_is_followed) {
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    folder.write("target", "earlier");
    ASSERT_EQ(::chmod(folder.path("target").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("target", folder.path("link").c_str()), 0);
    ASSERT_EQ(::symlink("missing", folder.path("dangling").c_str()), 0);
    EXPECT_EQ(run_program(program.path, arguments_for(program, "link"), in_folder(folder.root)).exit_status, 0);
    EXPECT_EQ(folder.read("target"), expected) << program.label;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path("link"))) << program.label;
    struct stat status {};
    ASSERT_EQ(::stat(folder.path("target").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u) << program.label;
    EXPECT_EQ(run_program(program.path, arguments_for(program, "dangling"), in_folder(folder.root)).exit_status, 0);
    EXPECT_EQ(folder.read("missing"), expected) << program.label;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path("dangling"))) << program.label;
    for (const char* name : {"target", "link", "dangling", "missing"}) std::filesystem::remove(folder.path(name));
  }
}

TEST_F(safe_output, an_output_that_is_no_regular_file_is_written_in_place) {
  for (const auto& program : both_programs()) {
    reference_output(program);
    const auto names_before = names_in(folder.root);
    const auto result = run_program(program.path, arguments_for(program, "/dev/null"), in_folder(folder.root));
    EXPECT_EQ(result.exit_status, 0) << program.label;
    EXPECT_NE(result.console.find(complete), std::string::npos) << program.label;
    EXPECT_EQ(names_in(folder.root), names_before) << program.label;
  }
  struct stat status {};
  ASSERT_EQ(::stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));  // still the device, not replaced
}

// A small tmpfs, mounted for one test where the test runs as root.
struct small_tmpfs {
  explicit small_tmpfs(const std::string& where, const char* options) : path(where) {
    std::filesystem::create_directory(path);
    mounted = ::geteuid() == 0 && ::mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
  }
  ~small_tmpfs() {
    if (mounted) ::umount(path.c_str());
  }
  small_tmpfs(const small_tmpfs&) = delete;
  small_tmpfs& operator=(const small_tmpfs&) = delete;
  std::string path;
  bool mounted = false;
};

TEST_F(safe_output, a_really_full_disk_leaves_the_earlier_file) {
  const small_tmpfs disk(folder.path("disk"), "size=64k");
  if (!disk.mounted) GTEST_SKIP() << "a full disk needs a tmpfs mounted, which needs root: not tested here";
  folder.write("PROG.HEX", ":01FFFF0077FF\n");  // a 64 KB image
  folder.write("ROM.BIN", random_bytes(65536, 5));
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* message;
  } runs[] = {{HEX_TO_IMAGE_PATH, {"PROG.HEX", "disk/out", "I", "1"}, "\nDisk full !\n\a"},
              {IMAGE_TO_HEX_PATH, {"ROM.BIN", "disk/out", "0", "0"}, "Disk write error !\n"}};
  for (const auto& run : runs) {
    folder.write("disk/out", "earlier");
    const auto result = run_program(run.program, run.arguments, in_folder(folder.root));
    EXPECT_EQ(result.exit_status, 1) << result.console;
    EXPECT_NE(result.console.find(run.message), std::string::npos) << result.console;
    EXPECT_EQ(result.console.find(complete), std::string::npos);
    EXPECT_EQ(folder.read("disk/out"), "earlier");
    EXPECT_EQ(names_in(folder.path("disk")), std::set<std::string>{"out"});
  }
}

// A folder that takes no new file: the existing output is written in place.
TEST_F(safe_output, an_existing_file_in_a_folder_that_takes_no_new_file_is_written_in_place) {
  const small_tmpfs disk(folder.path("disk"), "nr_inodes=2");  // the folder and one file
  if (!disk.mounted) GTEST_SKIP() << "a folder that takes no new file needs a tmpfs mounted, which needs root";
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    folder.write("disk/out", "earlier");
    const auto result = run_program(program.path, arguments_for(program, "disk/out"), in_folder(folder.root));
    EXPECT_EQ(result.exit_status, 0) << program.label;
    EXPECT_EQ(folder.read("disk/out"), expected) << program.label;
  }
}

// The peak memory of a run, from GNU time's report; -1 when it cannot run.
long peak_kilobytes(const std::string& report) {
  const std::string key = "Maximum resident set size (kbytes): ";
  const std::size_t at = report.find(key);
  return at == std::string::npos ? -1 : std::stol(report.substr(at + key.size()));
}

// An answer that never ends (/dev/zero as standard input) at each prompt:
// the run ends with the message, creates nothing, and stays small.
TEST_F(safe_output, an_endless_answer_ends_the_run_and_stays_small) {
  constexpr char time_program[] = "/usr/bin/time";
  if (::access(time_program, X_OK) != 0) GTEST_SKIP() << "needs /usr/bin/time (Debian package time)";
  constexpr long most_kilobytes = 32 * 1024;  // about 8 MB under the sanitizers; an unbounded answer takes gigabytes
  folder.write("PROG.HEX", intel_20_bytes);
  folder.write("ROM.BIN", "AB");
  const std::vector<std::string> to_image = {"PROG.HEX", "out", "I"};
  const std::vector<std::string> to_hex = {"ROM.BIN", "out", "0"};
  for (const bool image : {true, false}) {
    for (std::size_t given = 0; given < 4; ++given) {
      std::vector<std::string> arguments = {"-v", "-o", "time.txt", image ? HEX_TO_IMAGE_PATH : IMAGE_TO_HEX_PATH};
      const auto& all = image ? to_image : to_hex;
      arguments.insert(arguments.end(), all.begin(), all.begin() + static_cast<long>(given));
      run_options options = in_folder(folder.root);
      options.standard_input_file = "/dev/zero";
      const auto result = run_program(time_program, arguments, options);
      const std::string message = image ? "\nInput line too long!\n" : "\aInput line too long !\n\a";
      EXPECT_EQ(result.exit_status, 1) << image << given;
      ASSERT_GE(result.console.size(), message.size());
      EXPECT_EQ(result.console.substr(result.console.size() - message.size()), message) << image << given;
      EXPECT_FALSE(folder.exists("out")) << image << given;
      const long peak = peak_kilobytes(folder.read("time.txt"));
      EXPECT_GT(peak, 0);
      EXPECT_LT(peak, most_kilobytes) << image << given;
    }
  }
}

// Standard input a folder: every read of it fails, which counts as its end.
TEST_F(safe_output, a_failed_read_of_standard_input_counts_as_its_end) {
  folder.write("PROG.HEX", intel_20_bytes);
  run_options options = in_folder(folder.root);
  options.standard_input_file = ".";
  const auto at_name = run_program(HEX_TO_IMAGE_PATH, {}, options);
  EXPECT_EQ(at_name.exit_status, 1);
  EXPECT_EQ(at_name.console.substr(at_name.console.size() - 27), "\nInput HEX file not found!\n");
  const auto at_fill = run_program(HEX_TO_IMAGE_PATH, {"PROG.HEX", "out", "I"}, options);
  EXPECT_EQ(at_fill.exit_status, 0);
  EXPECT_EQ(folder.read("out"), counting_bytes(20));
}

TEST_F(safe_output, an_answer_one_character_too_long_ends_the_run) {
  folder.write("PROG.HEX", intel_20_bytes);
  const auto result = run_program(HEX_TO_IMAGE_PATH, {"PROG.HEX", "out"},
                                  in_folder(folder.root, "I" + std::string(65536, 'x') + "\r\n1\n"));
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.console.substr(result.console.size() - 22), "\nInput line too long!\n");
  EXPECT_FALSE(folder.exists("out"));
}

}  // namespace
