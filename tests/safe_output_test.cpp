// Whatever happens to a run (an error, a full disk, a signal, a second run
// beside it, closed or redirected standard streams), the output name holds
// either the complete result or what it held before, and no temporary file
// stays behind. Both programs, run as a user runs them.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "program_runner.h"
#include "programs_sanitized.h"
#include "record_text.h"
#include "scratch_folder.h"
#include "second_user.h"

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
    std::string bytes;
    for (std::size_t i = address; i < count && i < address + 16; ++i) bytes += static_cast<char>((first + i) & 0xFF);
    text += record_text::intel(static_cast<std::uint32_t>(address), bytes);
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
  const char* directory_error;  // the message when the output can be neither made nor opened
};

std::vector<program_case> both_programs() {
  return {
      {"hex-to-image", HEX_TO_IMAGE_PATH, "PROG.HEX", intel_20_bytes, {"I", "1"}, "Output BIN file directory error \n"},
      {"image-to-hex",
       IMAGE_TO_HEX_PATH,
       "ROM.BIN",
       counting_bytes(20),
       {"0", "0"},
       "\aOutput HEX file directory error \n\a"}};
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

// A signal that ends the process, in the middle of a large conversion: the
// run ends by that signal, and the output name holds what it held before.
TEST_F(safe_output, an_interrupted_run_leaves_the_output_name_as_it_was) {
  make_sparse_file(folder.path("big.bin"), off_t{256} << 20);  // 256 MiB of image
  make_sparse_file(folder.path("big.hex"), off_t{2} << 30);    // 2 GiB of lines without data
  // Every signal that ends a process, those that dump core and a real-time one among them.
  const int ending_signals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1,
                                SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGRTMIN + 1};
  for (const int signal_number : ending_signals) {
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
  // The file named itself is replaced; the one a link names is written
  // through the link. Both keep their bits (0640, where a new file made
  // under the usual umask gets 0644).
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    for (const char* output : {"target", "link"}) {
      folder.write("target", "earlier");
      ASSERT_EQ(::chmod(folder.path("target").c_str(), 0640), 0);
      ASSERT_EQ(::symlink("target", folder.path("link").c_str()), 0);
      EXPECT_EQ(run_program(program.path, arguments_for(program, output), in_folder(folder.root)).exit_status, 0);
      EXPECT_EQ(folder.read("target"), expected) << program.label << " " << output;
      EXPECT_TRUE(std::filesystem::is_symlink(folder.path("link"))) << program.label << " " << output;
      struct stat status {};
      ASSERT_EQ(::stat(folder.path("target").c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0640u) << program.label << " " << output;
      for (const char* name : {"target", "link"}) std::filesystem::remove(folder.path(name));
    }
    ASSERT_EQ(::symlink("missing", folder.path("dangling").c_str()), 0);
    EXPECT_EQ(run_program(program.path, arguments_for(program, "dangling"), in_folder(folder.root)).exit_status, 0);
    EXPECT_EQ(folder.read("missing"), expected) << program.label;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path("dangling"))) << program.label;
    for (const char* name : {"dangling", "missing"}) std::filesystem::remove(folder.path(name));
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
  folder.write("BIG.BIN", random_bytes(600 * 1024, 5));  // records made in jobs on two threads
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    const char* message;
  } runs[] = {{HEX_TO_IMAGE_PATH, {"PROG.HEX", "disk/out", "I", "1"}, "\nDisk full !\n\a"},
              {IMAGE_TO_HEX_PATH, {"ROM.BIN", "disk/out", "0", "0"}, "Disk write error !\n"},
              {IMAGE_TO_HEX_PATH, {"BIG.BIN", "disk/out", "3", "0"}, "Disk write error !\n"}};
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

// A folder with no free inode cannot take the temporary: the run fails
// before anything is written, and the earlier output stays byte for byte
// (written in place, a failure would have left it cut).
TEST_F(safe_output, a_folder_without_a_free_inode_leaves_the_earlier_file) {
  const small_tmpfs disk(folder.path("disk"), "nr_inodes=2");  // the folder and one file
  if (!disk.mounted) GTEST_SKIP() << "a folder without a free inode needs a tmpfs mounted, which needs root";
  for (const auto& program : both_programs()) {
    reference_output(program);
    folder.write("disk/out", "earlier");
    const auto result = run_program(program.path, arguments_for(program, "disk/out"), in_folder(folder.root));
    EXPECT_EQ(result.exit_status, 1) << program.label;
    EXPECT_TRUE(result.console.ends_with(program.directory_error)) << program.label << ": " << result.console;
    EXPECT_EQ(folder.read("disk/out"), "earlier") << program.label;
    EXPECT_EQ(names_in(folder.path("disk")), std::set<std::string>{"out"}) << program.label;
  }
}

// The peak memory of a run, from GNU time's report; -1 when it cannot run.
long peak_kilobytes(const std::string& report) {
  const std::string key = "Maximum resident set size (kbytes): ";
  const std::size_t at = report.find(key);
  return at == std::string::npos ? -1 : std::stol(report.substr(at + key.size()));
}

// The peak memory of a run from "time -f %M" (its last line, after a line
// on a failed run's status); -1 when there is none.
long peak_kilobytes_of(const std::string& report) {
  const std::size_t line = report.find_last_of('\n', report.size() < 2 ? 0 : report.size() - 2);
  const std::string last = line == std::string::npos ? report : report.substr(line + 1);
  return last.empty() || last[0] < '0' || last[0] > '9' ? -1 : std::stol(last);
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

// An input that a mode reads twice and that cannot go back to its start (a
// pipe) goes through a temporary file, never into memory: a 300 MB stream
// through --info and --window=lowest gives what the same bytes give from a
// file, within a few MB (and, for the window, under a 64 MB address-space
// limit).
TEST_F(safe_output, a_long_pipe_read_twice_stays_small) {
  constexpr char time_program[] = "/usr/bin/time";
  if (::access(time_program, X_OK) != 0) GTEST_SKIP() << "needs /usr/bin/time (Debian package time)";
  constexpr long most_kilobytes = 64 * 1024;  // about 33 MB; the stream in memory took 523 MB
  constexpr std::size_t stream_bytes = 300'000'000;
  {
    std::string image = intel_bytes(65536, 5);
    image.resize(image.size() - std::strlen(":00000001FF\r\n"));  // data records only, repeated
    std::ofstream big(folder.path("big.hex"), std::ios::binary);
    for (std::size_t written = 0; written < stream_bytes; written += image.size()) big << image;
    big << ":00000001FF\r\n";
  }
  const std::string limit = programs_sanitized ? "" : "ulimit -v 65536; ";
  const struct {
    const char* label;
    std::string before_input, after_input, limit;
  } runs[] = {{"--info", "--info", "", ""}, {"--window=lowest", "--window=lowest", "out I 1", limit}};
  for (const auto& run : runs) {
    std::string outputs[2];
    program_run results[2];
    for (const bool piped : {false, true}) {
      const std::string command = std::string(time_program) + " -f %M -o time.txt " + HEX_TO_IMAGE_PATH + " " +
                                  run.before_input + (piped ? " /dev/stdin " : " big.hex ") + run.after_input;
      const std::string script = run.limit + (piped ? "cat big.hex | exec " : "exec ") + command;
      results[piped] = run_program("/bin/sh", {"-c", script}, in_folder(folder.root));
      outputs[piped] = folder.read("out");
      std::filesystem::remove(folder.path("out"));
      const std::string label = std::string(run.label) + (piped ? " from a pipe" : " from a file");
      EXPECT_EQ(results[piped].exit_status, 0) << label << ": " << results[piped].console;
      const long peak = peak_kilobytes_of(folder.read("time.txt"));
      EXPECT_GT(peak, 0) << label;
      if (!programs_sanitized) {
        EXPECT_LT(peak, most_kilobytes) << label;
      }
    }
    EXPECT_EQ(results[1].console, results[0].console) << run.label;
    EXPECT_EQ(results[1].errors, results[0].errors) << run.label;
    EXPECT_EQ(outputs[1], outputs[0]) << run.label;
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

// Under a growing address-space limit hex-to-image either cannot get its
// memory and says so, leaving neither an output nor a temporary, or converts
// completely: it never ends by an uncaught exception.
TEST_F(safe_output, hex_to_image_without_memory_says_so_and_leaves_nothing) {
  if (programs_sanitized) GTEST_SKIP() << "the sanitizers need more address space than any limit here";
  folder.write("PROG.HEX", intel_bytes(4096, 1));
  const auto names_before = names_in(folder.root);
  bool refused = false;
  bool converted = false;
  for (long limit = 256 << 10; limit <= 16 << 20 && !converted; limit += 16 << 10) {
    run_options options = in_folder(folder.root);
    options.address_space_limit = limit;
    const auto result = run_program(HEX_TO_IMAGE_PATH, {"PROG.HEX", "out", "I", "1"}, options);
    EXPECT_NE(result.end_signal, SIGABRT) << limit << ": an uncaught exception";
    if (result.exit_status == 0) {
      EXPECT_EQ(folder.read("out"), counting_bytes(4096, 1)) << limit;
      converted = true;
    } else if (result.exit_status == 1) {
      EXPECT_TRUE(result.console.ends_with("Insufficient memory size !\n")) << limit << ": " << result.console;
      EXPECT_EQ(names_in(folder.root), names_before) << limit;
      refused = true;
    }  // a limit below what the program needs to start at all ends it before main
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(converted);
}

// Standard output that goes away (a pipe into "head -c1") fails the
// console's writes, and the run still converts and ends with its own status.
TEST_F(safe_output, a_console_that_goes_away_does_not_end_the_run) {
  const struct {
    const char* label;
    const char* path;
    std::vector<std::string> arguments;
  } runs[] = {{"hex-to-image", HEX_TO_IMAGE_PATH, {"big.hex", "out", "I", "1"}},
              {"image-to-hex", IMAGE_TO_HEX_PATH, {"big.bin", "out", "3", "0"}}};
  folder.write("big.hex", intel_bytes(65536, 9));
  folder.write("big.bin", random_bytes(4 << 20, 9));
  for (const auto& run : runs) {
    const auto reference = run_program(run.path, run.arguments, in_folder(folder.root));
    ASSERT_EQ(reference.exit_status, 0) << run.label;
    const std::string expected = folder.read("out");
    std::filesystem::remove(folder.path("out"));
    auto started = start_program(run.path, run.arguments, in_folder(folder.root));
    ::close(started.console_fd);  // before the program has written a byte of it
    started.console_fd = -1;
    const auto result = finish_program(started);
    EXPECT_EQ(result.end_signal, 0) << run.label;
    EXPECT_EQ(result.exit_status, 0) << run.label;
    EXPECT_EQ(folder.read("out"), expected) << run.label;
  }
}

struct file_identity {
  ino_t inode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  nlink_t links = 0;
  mode_t mode = 0;
};

file_identity identity_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return {status.st_ino, status.st_uid, status.st_gid, status.st_nlink, status.st_mode & 07777};
}

// A sysctl set for one test and put back afterwards.
struct sysctl_setting {
  sysctl_setting(const std::string& file, const std::string& wanted) : path(file) {
    earlier = read_file(path);
    if (earlier.empty()) return;
    if (earlier == wanted + "\n") {
      in_force = true;
      return;
    }
    std::ofstream(path) << wanted << "\n";
    in_force = read_file(path) == wanted + "\n";
    changed = true;
  }
  ~sysctl_setting() {
    if (changed) std::ofstream(path) << earlier;
  }
  sysctl_setting(const sysctl_setting&) = delete;
  sysctl_setting& operator=(const sysctl_setting&) = delete;
  std::string path;
  std::string earlier;
  bool in_force = false;
  bool changed = false;
};

// What "> name" in a shell gets from the system for name: true when it
// would open it (nothing is written or truncated here).
bool shell_may_write(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Another user plants links in a sticky folder open to all, to a file of
// the caller's and to one that is not there yet: the system refuses to
// follow them for "> name", and so for the programs.
TEST_F(safe_output, a_link_planted_in_a_sticky_folder_is_refused_as_the_system_refuses_it) {
  const second_user user;
  if (!user.made) GTEST_SKIP() << user.reason;
  const sysctl_setting protection("/proc/sys/fs/protected_symlinks", "1");
  if (!protection.in_force) GTEST_SKIP() << "fs.protected_symlinks cannot be set to 1 here";
  ASSERT_EQ(::mkdir(folder.path("shared").c_str(), 0), 0);
  ASSERT_EQ(::chmod(folder.path("shared").c_str(), 01777), 0);
  ASSERT_EQ(::mkdir(folder.path("private").c_str(), 0700), 0);
  folder.write("private/keys", "the caller's own");
  const std::string keys = folder.path("private/keys");
  const std::string planted = folder.path("private/planted");
  ASSERT_TRUE(user.act([&] {
    return ::symlink(keys.c_str(), folder.path("shared/out.bin").c_str()) == 0 &&
           ::symlink(planted.c_str(), folder.path("shared/dangling.bin").c_str()) == 0;
  }));
  for (const char* link : {"shared/out.bin", "shared/dangling.bin"}) {
    ASSERT_FALSE(shell_may_write(folder.path(link))) << link << ": the system follows it for \"> name\"";
  }
  ASSERT_FALSE(folder.exists("private/planted"));
  const auto shared_before = names_in(folder.path("shared"));
  for (const auto& program : both_programs()) {
    reference_output(program);
    for (const char* link : {"shared/out.bin", "shared/dangling.bin"}) {
      const auto result = run_program(program.path, arguments_for(program, link), in_folder(folder.root));
      EXPECT_EQ(result.exit_status, 1) << program.label << ' ' << link;
      EXPECT_TRUE(result.console.ends_with(program.directory_error)) << program.label << ' ' << link;
      EXPECT_TRUE(std::filesystem::is_symlink(folder.path(link))) << program.label << ' ' << link;
    }
    EXPECT_EQ(folder.read("private/keys"), "the caller's own") << program.label;
    EXPECT_EQ(names_in(folder.path("private")), std::set<std::string>{"keys"}) << program.label;
    EXPECT_EQ(names_in(folder.path("shared")), shared_before) << program.label;
  }
}

// A setuid or setgid output is never a setuid or setgid file afterwards:
// the caller's own file is replaced by one without those bits, another
// user's file is written in place and loses them.
TEST_F(safe_output, a_setuid_or_setgid_output_never_gives_a_setuid_or_setgid_file) {
  const second_user user;
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    for (const mode_t mode : {04755u, 02755u, 06755u, 04777u}) {
      folder.write("own", "earlier");
      ASSERT_EQ(::chmod(folder.path("own").c_str(), mode), 0);
      ASSERT_EQ(run_program(program.path, arguments_for(program, "own"), in_folder(folder.root)).exit_status, 0);
      EXPECT_EQ(folder.read("own"), expected) << program.label;
      EXPECT_EQ(identity_of(folder.path("own")).mode, mode & 0777) << program.label << ' ' << std::oct << mode;
      if (!user.made) continue;
      folder.write("theirs", "earlier");
      ASSERT_EQ(::chown(folder.path("theirs").c_str(), user.uid, user.gid), 0);
      ASSERT_EQ(::chmod(folder.path("theirs").c_str(), mode), 0);
      const file_identity before = identity_of(folder.path("theirs"));
      ASSERT_EQ(run_program(program.path, arguments_for(program, "theirs"), in_folder(folder.root)).exit_status, 0);
      const file_identity after = identity_of(folder.path("theirs"));
      EXPECT_EQ(folder.read("theirs"), expected) << program.label;
      EXPECT_EQ(after.mode, mode & 0777) << program.label << ' ' << std::oct << mode;
      EXPECT_EQ(after.inode, before.inode) << program.label;
      EXPECT_EQ(after.owner, user.uid) << program.label;
    }
  }
  if (!user.made) GTEST_SKIP() << "the caller's own files checked; another user's not: " << user.reason;
}

// The first name of a .partial- file in folder, or empty.
std::string find_temporary(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(".partial-")) return name;
  }
  return {};
}

// The temporary of a private output is private from its creation on; a new
// output gets the bits a new file gets once it is complete.
TEST_F(safe_output, the_temporary_of_a_private_output_is_never_readable_by_others) {
  const second_user user;
  make_sparse_file(folder.path("big.hex"), off_t{2} << 30);  // 2 GiB of lines without data
  folder.write("out", "private");
  ASSERT_EQ(::chmod(folder.path("out").c_str(), 0600), 0);
  auto run = start_program(HEX_TO_IMAGE_PATH, {"big.hex", "out", "I", "1"}, in_folder(folder.root));
  ASSERT_TRUE(wait_for_console(run, "INTEL Hex to Binary converter\n"));
  const std::string temporary = find_temporary(folder.root);
  ASSERT_FALSE(temporary.empty());
  EXPECT_EQ(identity_of(folder.path(temporary)).mode, 0600u);
  if (user.made) {
    const std::string path = folder.path(temporary);
    EXPECT_FALSE(user.act([&] { return ::open(path.c_str(), O_RDONLY) >= 0; }));
  }
  ::kill(run.pid, SIGTERM);
  finish_program(run);
  EXPECT_EQ(folder.read("out"), "private");

  // A new output's temporary too: it is the caller's alone until complete.
  auto fresh = start_program(HEX_TO_IMAGE_PATH, {"big.hex", "fresh", "I", "1"}, in_folder(folder.root));
  ASSERT_TRUE(wait_for_console(fresh, "INTEL Hex to Binary converter\n"));
  const std::string fresh_temporary = find_temporary(folder.root);
  ASSERT_FALSE(fresh_temporary.empty());
  EXPECT_EQ(identity_of(folder.path(fresh_temporary)).mode, 0600u);
  ::kill(fresh.pid, SIGTERM);
  finish_program(fresh);
  EXPECT_FALSE(folder.exists("fresh"));

  const mode_t mask = ::umask(0);
  ::umask(mask);
  folder.write("PROG.HEX", intel_20_bytes);
  ASSERT_EQ(run_program(HEX_TO_IMAGE_PATH, {"PROG.HEX", "new", "I", "1"}, in_folder(folder.root)).exit_status, 0);
  EXPECT_EQ(identity_of(folder.path("new")).mode, 0666u & ~mask);
  if (!user.made) GTEST_SKIP() << "the mode checked; a read by another user not: " << user.reason;
}

// A file that is not the caller's alone (another name leads to it, another
// user owns it) is written in place, as "> name" writes it: the same file,
// with its owner, group, links and the link that leads to it.
TEST_F(safe_output, a_file_not_the_callers_alone_is_written_in_place) {
  const second_user user;
  ::mkdir(folder.path("shared").c_str(), 0);
  ::chmod(folder.path("shared").c_str(), 01777);
  struct written_case {
    const char* label;
    const char* output;  // the name the program gets
    const char* file;    // the file it must write
    bool needs_user;
  };
  const written_case cases[] = {{"hard link", "linked", "second", false},
                                {"symbolic link", "link", "target", false},
                                {"link in a folder", "link-to-sub", "sub/target", false},
                                {"another user's file", "theirs", "theirs", true},
                                {"another user's file in a sticky folder", "shared/theirs", "shared/theirs", true}};
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    for (const auto& c : cases) {
      if (c.needs_user && !user.made) continue;
      std::filesystem::create_directory(folder.path("sub"));
      folder.write("linked", "earlier");
      std::filesystem::create_hard_link(folder.path("linked"), folder.path("second"));
      folder.write("target", "earlier");
      folder.write("sub/target", "earlier");
      std::filesystem::create_symlink("target", folder.path("link"));
      std::filesystem::create_symlink("sub/target", folder.path("link-to-sub"));
      if (c.needs_user) {
        folder.write(c.file, "earlier");
        ASSERT_EQ(::chown(folder.path(c.file).c_str(), user.uid, user.gid), 0);
        ASSERT_EQ(::chmod(folder.path(c.file).c_str(), 0666), 0);
      }
      const bool shell_writes = shell_may_write(folder.path(c.output));
      const auto names_before = names_in(folder.root);
      const file_identity before = identity_of(folder.path(c.file));
      const auto result = run_program(program.path, arguments_for(program, c.output), in_folder(folder.root));
      const std::string label = std::string(program.label) + ' ' + c.label;
      const file_identity after = identity_of(folder.path(c.file));
      EXPECT_EQ(names_in(folder.root), names_before) << label;
      EXPECT_EQ(after.inode, before.inode) << label;
      EXPECT_EQ(after.owner, before.owner) << label;
      EXPECT_EQ(after.group, before.group) << label;
      EXPECT_EQ(after.links, before.links) << label;
      EXPECT_EQ(after.mode, before.mode) << label;
      if (shell_writes) {
        EXPECT_EQ(result.exit_status, 0) << label;
        EXPECT_EQ(folder.read(c.output), expected) << label;
      } else {  // fs.protected_regular refuses it to "> name": so to the programs
        EXPECT_EQ(result.exit_status, 1) << label;
        EXPECT_EQ(folder.read(c.output), "earlier") << label;
      }
      EXPECT_TRUE(std::filesystem::is_symlink(folder.path("link"))) << label;
      EXPECT_TRUE(std::filesystem::is_symlink(folder.path("link-to-sub"))) << label;
      EXPECT_TRUE(names_in(folder.path("sub")) == std::set<std::string>{"target"}) << label;
      for (const char* name : {"linked", "second", "target", "link", "link-to-sub", "theirs", "shared/theirs"}) {
        std::filesystem::remove(folder.path(name));
      }
    }
  }
  if (!user.made) GTEST_SKIP() << "links checked; another user's files not: " << user.reason;
}

// An existing file of the caller's in a folder that refuses the caller a
// new file: written in place, as before.
TEST_F(safe_output, a_file_in_a_folder_that_refuses_a_new_file_is_written_in_place) {
  second_user user;
  if (!user.made) GTEST_SKIP() << user.reason << " (root may make files in any folder)";
  ASSERT_EQ(::mkdir(folder.path("locked").c_str(), 0755), 0);
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    folder.write("locked/out", "earlier");
    ASSERT_EQ(::chown(folder.path("locked/out").c_str(), user.uid, user.gid), 0);
    const file_identity before = identity_of(folder.path("locked/out"));
    const auto result =
        run_program(user.reachable(program.path), arguments_for(program, "locked/out"), user.options_in(folder.root));
    EXPECT_EQ(result.exit_status, 0) << program.label << ": " << result.console;
    EXPECT_EQ(folder.read("locked/out"), expected) << program.label;
    EXPECT_EQ(identity_of(folder.path("locked/out")).inode, before.inode) << program.label;
    EXPECT_EQ(names_in(folder.path("locked")), std::set<std::string>{"out"}) << program.label;
  }
}

// The system's encoding of an ACL (system.posix_acl_access): a version, then
// entries of tag, permissions and id.
std::string acl_bytes(uid_t extra_user) {
  struct entry {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  };
  constexpr std::uint32_t no_id = 0xFFFFFFFF;
  const entry entries[] = {
      {0x01, 6, no_id}, {0x02, 6, extra_user}, {0x04, 4, no_id}, {0x10, 6, no_id}, {0x20, 0, no_id}};
  const std::uint32_t version = 2;
  std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
  for (const auto& e : entries) bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
  return bytes;
}

std::string attribute_of(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t length = ::getxattr(path.c_str(), name, value, sizeof value);
  return length < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(length));
}

TEST_F(safe_output, a_replaced_file_keeps_its_acl_and_extended_attributes) {
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    folder.write("out", "earlier");
    const std::string out = folder.path("out");
    const std::string acl = acl_bytes(1);
    if (::setxattr(out.c_str(), "user.origin", "bench 7", 7, 0) != 0 ||
        ::setxattr(out.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
      GTEST_SKIP() << "the scratch folder's file system keeps no ACL or user attribute";
    }
    const file_identity before = identity_of(out);
    const std::string acl_before = attribute_of(out, "system.posix_acl_access");
    ASSERT_EQ(run_program(program.path, arguments_for(program, "out"), in_folder(folder.root)).exit_status, 0);
    EXPECT_EQ(folder.read("out"), expected) << program.label;
    const file_identity after = identity_of(out);
    EXPECT_NE(after.inode, before.inode) << program.label << ": replaced, not written in place";
    EXPECT_EQ(after.mode, before.mode) << program.label;
    EXPECT_EQ(attribute_of(out, "user.origin"), "bench 7") << program.label;
    EXPECT_EQ(attribute_of(out, "system.posix_acl_access"), acl_before) << program.label;
    EXPECT_EQ(names_in(folder.root).count("out"), 1u);
    std::filesystem::remove(out);
  }
}

// An output file mounted on its own (as containers mount files) cannot be
// renamed over: the complete result is copied into it.
TEST_F(safe_output, a_bind_mounted_output_is_written_in_place) {
  if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    folder.write("source", "earlier");
    folder.write("out", "shadowed");
    if (::mount(folder.path("source").c_str(), folder.path("out").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      GTEST_SKIP() << "a bind mount is not allowed here";
    }
    const auto names_before = names_in(folder.root);
    const auto result = run_program(program.path, arguments_for(program, "out"), in_folder(folder.root));
    EXPECT_EQ(result.exit_status, 0) << program.label << ": " << result.console;
    EXPECT_EQ(folder.read("out"), expected) << program.label;
    EXPECT_EQ(names_in(folder.root), names_before) << program.label;
    ::umount(folder.path("out").c_str());
    EXPECT_EQ(folder.read("source"), expected) << program.label;
  }
}

// A name as long as the system opens is replaced as any other (the
// temporary is named in the output's folder, not by a longer path); a name
// too long for the system fails and makes nothing.
TEST_F(safe_output, a_long_output_name_works_as_far_as_the_system_opens_it) {
  constexpr std::size_t longest_name = PATH_MAX - 1;
  const std::string entry = "out.bin";  // shorter than any temporary's name
  std::string relative;
  while (folder.path(relative).size() + 251 + entry.size() < longest_name) {
    relative += std::string(250, 'd') + "/";
    ASSERT_EQ(::mkdir(folder.path(relative).c_str(), 0755), 0);
  }
  relative += std::string(longest_name - folder.path(relative).size() - 1 - entry.size(), 'e') + "/";
  ASSERT_EQ(::mkdir(folder.path(relative).c_str(), 0755), 0);
  const std::string absolute = folder.path(relative + entry);
  ASSERT_EQ(absolute.size(), longest_name);
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    std::ofstream(absolute, std::ios::binary) << "earlier";
    const file_identity before = identity_of(absolute);
    const auto result = run_program(program.path, arguments_for(program, absolute), in_folder(folder.root));
    EXPECT_EQ(result.exit_status, 0) << program.label << ": " << result.console;
    EXPECT_EQ(read_file(absolute), expected) << program.label;
    EXPECT_NE(identity_of(absolute).inode, before.inode) << program.label << ": replaced, not written in place";
    EXPECT_EQ(names_in(folder.path(relative)), std::set<std::string>{entry}) << program.label;
    const std::string too_long_entry(NAME_MAX + 1, 'n');
    const auto too_long =
        run_program(program.path, arguments_for(program, folder.path(too_long_entry)), in_folder(folder.root));
    EXPECT_EQ(too_long.exit_status, 1) << program.label;
    EXPECT_TRUE(too_long.console.ends_with(program.directory_error)) << program.label;
    EXPECT_EQ(names_in(folder.path(relative)), std::set<std::string>{entry}) << program.label;
  }
}

// Outputs that a name only leads to (/dev/stdout into a pipe or a file, a
// deleted file or a memory file by its /proc name) are written in place
// through the system, and nothing is made beside them.
TEST_F(safe_output, an_output_reached_through_proc_is_written_in_place) {
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    const auto names_before = names_in(folder.root);
    const auto into_pipe = run_program(program.path, arguments_for(program, "/dev/stdout"), in_folder(folder.root));
    EXPECT_EQ(into_pipe.exit_status, 0) << program.label;
    EXPECT_NE(into_pipe.console.find(expected), std::string::npos) << program.label;
    EXPECT_EQ(names_in(folder.root), names_before) << program.label;

    folder.write("console", "");
    const file_identity console_before = identity_of(folder.path("console"));
    run_options into_file = in_folder(folder.root);
    into_file.standard_output_file = "console";
    EXPECT_EQ(run_program(program.path, arguments_for(program, "/dev/stdout"), into_file).exit_status, 0);
    EXPECT_EQ(identity_of(folder.path("console")).inode, console_before.inode) << program.label;
    EXPECT_NE(folder.read("console").find(expected.substr(0, 8)), std::string::npos) << program.label;
    std::filesystem::remove(folder.path("console"));

    folder.write("gone.bin", "earlier");
    const int deleted = ::open(folder.path("gone.bin").c_str(), O_RDONLY);
    ASSERT_GE(deleted, 0);
    std::filesystem::remove(folder.path("gone.bin"));
    const int memory = ::memfd_create("m", 0);
    ASSERT_GE(memory, 0);
    for (const int fd : {deleted, memory}) {
      const std::string name = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
      const auto result = run_program(program.path, arguments_for(program, name), in_folder(folder.root));
      EXPECT_EQ(result.exit_status, 0) << program.label << ' ' << name;
      EXPECT_EQ(read_file(name), expected) << program.label << ' ' << name;
      EXPECT_EQ(names_in(folder.root), names_before) << program.label << ' ' << name;
      ::close(fd);
    }
  }
}

// Waits until folder holds a temporary, for at most 20 s; its name or empty.
std::string wait_for_temporary(const std::string& folder) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string temporary = find_temporary(folder);
  while (temporary.empty() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    temporary = find_temporary(folder);
  }
  return temporary;
}

// The umask a test needs, put back afterwards.
struct umask_setting {
  explicit umask_setting(mode_t wanted) : earlier(::umask(wanted)) {}
  ~umask_setting() { ::umask(earlier); }
  umask_setting(const umask_setting&) = delete;
  umask_setting& operator=(const umask_setting&) = delete;
  mode_t earlier;
};

// Another user who may write the output's folder swaps the temporary for a
// link to a private file of the caller's while the run waits for its input
// (a FIFO): that file keeps its mode, owner and bytes, and the run either
// fails or gives the output name its result.
TEST_F(safe_output, a_temporary_swapped_for_a_link_changes_no_other_file) {
  second_user user;
  if (!user.made) GTEST_SKIP() << user.reason;
  const umask_setting mask(022);  // a new output gets 0644: a chmod through the link would show
  ASSERT_EQ(::mkdir(folder.path("theirs").c_str(), 0755), 0);
  ASSERT_EQ(::chown(folder.path("theirs").c_str(), user.uid, user.gid), 0);
  folder.write("secret", "the caller's own");
  ASSERT_EQ(::chmod(folder.path("secret").c_str(), 0600), 0);
  const std::string secret = folder.path("secret");
  const std::string theirs = folder.path("theirs");
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    ASSERT_EQ(::mkfifo(folder.path("in.fifo").c_str(), 0600), 0);
    std::vector<std::string> arguments = arguments_for(program, "theirs/out");
    arguments[0] = "in.fifo";
    auto run = start_program(program.path, arguments, in_folder(folder.root));
    const int writer = ::open(folder.path("in.fifo").c_str(), O_WRONLY);  // once the run opens its input
    ASSERT_GE(writer, 0);
    const std::string temporary = wait_for_temporary(theirs);
    ASSERT_FALSE(temporary.empty()) << program.label;
    const std::string swapped = theirs + "/" + temporary;
    EXPECT_TRUE(user.act([&] {
      return ::rename(swapped.c_str(), (theirs + "/moved").c_str()) == 0 &&
             ::symlink(secret.c_str(), swapped.c_str()) == 0;
    })) << program.label;
    ASSERT_EQ(::write(writer, program.input.data(), program.input.size()), static_cast<ssize_t>(program.input.size()));
    ::close(writer);
    const auto result = finish_program(run);
    const file_identity after = identity_of(secret);
    EXPECT_EQ(after.mode, 0600u) << program.label;
    EXPECT_EQ(after.owner, ::geteuid()) << program.label;
    EXPECT_EQ(folder.read("secret"), "the caller's own") << program.label;
    if (result.exit_status == 0) {
      EXPECT_FALSE(std::filesystem::is_symlink(theirs + "/out")) << program.label;
      EXPECT_EQ(folder.read("theirs/out"), expected) << program.label;
    } else {
      EXPECT_EQ(result.exit_status, 1) << program.label << ": " << result.console;
    }
    std::filesystem::remove(folder.path("in.fifo"));
    for (const auto& name : names_in(theirs)) std::filesystem::remove(theirs + "/" + name);
  }
}

// Another user's FIFO in a sticky folder under the output's name: the
// system refuses it to "> name" (fs.protected_fifos), and so both programs
// end at once with the output-creation message and the system's reason,
// never waiting for a reader.
TEST_F(safe_output, a_fifo_planted_in_a_sticky_folder_is_refused_at_once) {
  const second_user user;
  if (!user.made) GTEST_SKIP() << user.reason;
  const sysctl_setting protection("/proc/sys/fs/protected_fifos", "1");
  if (!protection.in_force) GTEST_SKIP() << "fs.protected_fifos cannot be set to 1 here";
  constexpr char timeout_program[] = "/usr/bin/timeout";
  if (::access(timeout_program, X_OK) != 0) GTEST_SKIP() << "needs /usr/bin/timeout (coreutils)";
  ASSERT_EQ(::mkdir(folder.path("shared").c_str(), 0), 0);
  ASSERT_EQ(::chmod(folder.path("shared").c_str(), 01777), 0);
  const std::string planted = folder.path("shared/out");
  ASSERT_TRUE(user.act([&] { return ::mkfifo(planted.c_str(), 0666) == 0; }));
  ASSERT_FALSE(shell_may_write(planted)) << "the system lets \"> name\" open the FIFO";
  for (const auto& program : both_programs()) {
    reference_output(program);
    std::vector<std::string> arguments = {"10", program.path};
    const auto rest = arguments_for(program, "shared/out");
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    const auto result = run_program(timeout_program, arguments, in_folder(folder.root));
    EXPECT_EQ(result.exit_status, 1) << program.label << " (124: it waited for a reader)";
    EXPECT_TRUE(result.console.ends_with(program.directory_error)) << program.label << ": " << result.console;
    EXPECT_EQ(result.errors, std::string(program.label) + ": shared/out: " + std::strerror(EACCES) + "\n")
        << program.label;
    EXPECT_EQ(names_in(folder.path("shared")), std::set<std::string>{"out"}) << program.label;
  }
}

// A run that a check of its command line or of its input refuses (a format
// letter, a start offset, an input that is a folder) leaves an existing
// output byte for byte as it was, also one that would be written in place
// (a hard link, a symbolic link, another user's file): it is never opened.
TEST_F(safe_output, a_run_refused_before_its_output_leaves_a_file_written_in_place_as_it_was) {
  const second_user user;
  folder.write("PROG.HEX", intel_20_bytes);
  folder.write("ROM.BIN", counting_bytes(20));
  ASSERT_EQ(::mkdir(folder.path("dir").c_str(), 0755), 0);
  const struct {
    const char* label;
    const char* program;
    std::vector<std::string> arguments;  // the output second
    const char* message;
  } refusals[] = {
      {"format letter", HEX_TO_IMAGE_PATH, {"PROG.HEX", "", "Q", "1"}, "Hex format type error!\n"},
      {"folder input", HEX_TO_IMAGE_PATH, {"dir", "", "I", "1"}, "Input HEX file read error!\n"},
      {"start offset", IMAGE_TO_HEX_PATH, {"ROM.BIN", "", "1", "80000000"}, "start address exceed"},
      {"start segment",
       IMAGE_TO_HEX_PATH,
       {"ROM.BIN", "", "0", "08000000"},
       "\nWait...\n\astart address set error !\n\a"},
      {"folder input", IMAGE_TO_HEX_PATH, {"dir", "", "1", "0"}, "Input BIN file read error !\n"},
  };
  const struct {
    const char* label;
    const char* output;
    const char* file;
    bool needs_user;
  } outputs[] = {{"hard link", "linked", "second", false},
                 {"symbolic link", "link", "target", false},
                 {"another user's file", "theirs", "theirs", true}};
  for (const auto& refusal : refusals) {
    for (const auto& output : outputs) {
      if (output.needs_user && !user.made) continue;
      folder.write("linked", "earlier");
      std::filesystem::create_hard_link(folder.path("linked"), folder.path("second"));
      folder.write("target", "earlier");
      std::filesystem::create_symlink("target", folder.path("link"));
      folder.write("theirs", "earlier");
      if (user.made) {
        ASSERT_EQ(::chown(folder.path("theirs").c_str(), user.uid, user.gid), 0);
      }
      ASSERT_EQ(::chmod(folder.path("theirs").c_str(), 0666), 0);
      const file_identity before = identity_of(folder.path(output.file));
      std::vector<std::string> arguments = refusal.arguments;
      arguments[1] = output.output;
      const auto result = run_program(refusal.program, arguments, in_folder(folder.root));
      const std::string label = std::string(refusal.label) + ", " + output.label;
      EXPECT_EQ(result.exit_status, 1) << label;
      EXPECT_NE(result.console.find(refusal.message), std::string::npos) << label << ": " << result.console;
      EXPECT_EQ(folder.read(output.file), "earlier") << label;
      const file_identity after = identity_of(folder.path(output.file));
      EXPECT_EQ(after.inode, before.inode) << label;
      EXPECT_EQ(after.owner, before.owner) << label;
      EXPECT_EQ(after.mode, before.mode) << label;
      EXPECT_EQ(after.links, before.links) << label;
      for (const char* name : {"linked", "second", "target", "link", "theirs"})
        std::filesystem::remove(folder.path(name));
    }
  }
  if (!user.made) GTEST_SKIP() << "links checked; another user's file not: " << user.reason;
}

// A new output in a folder with a default ACL gets exactly the mode and ACL
// that the shell's "> name" gives a new file there (not 0600 made
// 0666 less the umask, which cuts the ACL's mask down).
TEST_F(safe_output, a_new_output_gets_the_acl_a_new_file_gets_in_its_folder) {
  const umask_setting mask(022);
  ASSERT_EQ(::mkdir(folder.path("shared").c_str(), 0755), 0);
  // user::rwx, user 1: rwx, group::r-x, mask::rwx, other::r-x
  struct entry {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  };
  constexpr std::uint32_t no_id = 0xFFFFFFFF;
  const entry entries[] = {{0x01, 7, no_id}, {0x02, 7, 1}, {0x04, 5, no_id}, {0x10, 7, no_id}, {0x20, 5, no_id}};
  const std::uint32_t version = 2;
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  for (const auto& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
  const std::string shared = folder.path("shared");
  if (::setxattr(shared.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "the scratch folder's file system keeps no default ACL";
  }
  const int made = ::open(folder.path("shared/by-shell").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(made, 0);
  ::close(made);
  const file_identity shell = identity_of(folder.path("shared/by-shell"));
  const std::string shell_acl = attribute_of(folder.path("shared/by-shell"), "system.posix_acl_access");
  ASSERT_EQ(shell.mode, 0664u);  // the mask, not the umask, as group bits
  for (const auto& program : both_programs()) {
    const std::string expected = reference_output(program);
    ASSERT_EQ(run_program(program.path, arguments_for(program, "shared/out"), in_folder(folder.root)).exit_status, 0);
    EXPECT_EQ(folder.read("shared/out"), expected) << program.label;
    EXPECT_EQ(identity_of(folder.path("shared/out")).mode, shell.mode) << program.label;
    EXPECT_EQ(attribute_of(folder.path("shared/out"), "system.posix_acl_access"), shell_acl) << program.label;
    std::filesystem::remove(folder.path("shared/out"));
  }
}

// The append-only attribute of a folder, set for one test where the system
// lets it be set, and taken off again.
struct append_only_folder {
  explicit append_only_folder(const std::string& where) : fd(::open(where.c_str(), O_RDONLY | O_DIRECTORY)) {
    int flags = 0;
    set = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_APPEND_FL, true) &&
          ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ~append_only_folder() {
    int flags = 0;
    if (set && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_APPEND_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
  }
  append_only_folder(const append_only_folder&) = delete;
  append_only_folder& operator=(const append_only_folder&) = delete;
  int fd;
  bool set = false;
};

// A folder that lets nothing be removed (chattr +a) would keep a temporary:
// the output is written in place from the start, so a run leaves nothing
// but its output, new or earlier.
TEST_F(safe_output, an_append_only_folder_gets_its_output_in_place_and_no_temporary) {
  ASSERT_EQ(::mkdir(folder.path("kept").c_str(), 0755), 0);
  std::vector<std::string> expected;
  for (const auto& program : both_programs()) expected.push_back(reference_output(program));
  folder.write("kept/earlier", "earlier, and longer than any result here: " + std::string(200, 'x'));
  const file_identity before = identity_of(folder.path("kept/earlier"));
  const append_only_folder kept(folder.path("kept"));
  if (!kept.set)
    GTEST_SKIP() << "the append-only attribute cannot be set here (needs root and a file system that has it)";
  std::size_t i = 0;
  for (const auto& program : both_programs()) {
    for (const char* output : {"kept/earlier", "kept/new"}) {
      const auto result = run_program(program.path, arguments_for(program, output), in_folder(folder.root));
      EXPECT_EQ(result.exit_status, 0) << program.label << ' ' << output << ": " << result.console;
      EXPECT_EQ(folder.read(output), expected[i]) << program.label << ' ' << output;
    }
    EXPECT_EQ(identity_of(folder.path("kept/earlier")).inode, before.inode) << program.label;
    EXPECT_EQ(names_in(folder.path("kept")), (std::set<std::string>{"earlier", "new"})) << program.label;
    ++i;
  }
}

// A name that refuses the rename (a file mounted on its own) gets the
// complete result copied into it; where that copy fails (its disk is full),
// the output may be cut, so the complete result stays in the temporary,
// which standard error names, and the run fails.
TEST_F(safe_output, a_failed_copy_into_a_bind_mounted_output_keeps_the_complete_result) {
  const small_tmpfs disk(folder.path("disk"), "size=32k");
  if (!disk.mounted) GTEST_SKIP() << "a full disk needs a tmpfs mounted, which needs root";
  folder.write("PROG.HEX", ":01FFFF0077FF\n");  // a 64 KB image
  folder.write("ROM.BIN", random_bytes(65536, 7));
  const struct {
    const char* label;
    const char* program;
    std::vector<std::string> arguments;
    const char* message;
  } runs[] = {{"hex-to-image", HEX_TO_IMAGE_PATH, {"PROG.HEX", "out", "I", "1"}, "\nDisk full !\n\a"},
              {"image-to-hex", IMAGE_TO_HEX_PATH, {"ROM.BIN", "out", "0", "0"}, "\aDisk write error !\n\a"}};
  for (const auto& run : runs) {
    ASSERT_EQ(run_program(run.program, {run.arguments[0], "reference.out", run.arguments[2], run.arguments[3]},
                          in_folder(folder.root))
                  .exit_status,
              0);
    const std::string expected = folder.read("reference.out");
    std::filesystem::remove(folder.path("reference.out"));
    folder.write("disk/source", "earlier");
    folder.write("out", "shadowed");
    if (::mount(folder.path("disk/source").c_str(), folder.path("out").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      GTEST_SKIP() << "a bind mount is not allowed here";
    }
    const auto result = run_program(run.program, run.arguments, in_folder(folder.root));
    ::umount(folder.path("out").c_str());
    EXPECT_EQ(result.exit_status, 1) << run.label;
    EXPECT_TRUE(result.console.ends_with(run.message)) << run.label << ": " << result.console;
    const std::string temporary = find_temporary(folder.root);
    ASSERT_FALSE(temporary.empty()) << run.label << ": the complete result is gone";
    EXPECT_EQ(folder.read(temporary), expected) << run.label;
    EXPECT_TRUE(result.errors.ends_with(std::string(run.label) + ": " + temporary + ": " +
                                        "holds the complete result, which could not be copied into the output\n"))
        << run.label << ": " << result.errors;
    std::filesystem::remove(folder.path(temporary));
    std::filesystem::remove(folder.path("out"));
  }
}

// A signal while the complete result is copied into a name that refuses the
// rename: the output may be cut, so the complete result stays in the
// temporary, which standard error names, and the run ends by the signal.
TEST_F(safe_output, a_copy_into_a_bind_mounted_output_ended_by_a_signal_keeps_the_complete_result) {
  if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  make_sparse_file(folder.path("big.bin"), off_t{64} << 20);  // 64 MiB: about 180 MB of records
  const std::vector<std::string> arguments = {"big.bin", "out", "3", "0"};
  ASSERT_EQ(run_program(IMAGE_TO_HEX_PATH, {"big.bin", "reference.out", "3", "0"}, in_folder(folder.root)).exit_status,
            0);
  const auto complete_size = std::filesystem::file_size(folder.path("reference.out"));
  std::filesystem::remove(folder.path("reference.out"));
  folder.write("source", "earlier");
  folder.write("out", "shadowed");
  if (::mount(folder.path("source").c_str(), folder.path("out").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "a bind mount is not allowed here";
  }
  auto run = start_program(IMAGE_TO_HEX_PATH, arguments, in_folder(folder.root));
  // The copy has begun once the mounted file is no longer the earlier one.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::error_code ignored;
  while (std::filesystem::file_size(folder.path("source"), ignored) <= std::strlen("earlier") &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(run.pid, SIGTERM);
  const auto result = finish_program(run);
  ::umount(folder.path("out").c_str());
  if (result.end_signal != SIGTERM) GTEST_SKIP() << "the copy ended before the signal came";
  const std::string temporary = find_temporary(folder.root);
  ASSERT_FALSE(temporary.empty()) << "the complete result is gone";
  EXPECT_EQ(std::filesystem::file_size(folder.path(temporary)), complete_size);
  EXPECT_TRUE(result.errors.ends_with("image-to-hex: " + temporary +
                                      ": holds the complete result, which could not be copied into the output\n"))
      << result.errors;
}

}  // namespace
