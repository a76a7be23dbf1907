// The system layer, on whichever system the tests run (the Windows build
// runs them under Wine): files read, written and positioned; the same-file
// check through another name; the temporary output beside its final name.
#include "platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "file_names.h"
#include "filled_pipe.h"
#include "output_file.h"
#include "rereadable_input.h"
#include "scratch_folder.h"

namespace {

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

bool write_all(int fd, const std::string& bytes) {
  return write_bytes(fd, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

// The folder part ends at the system's separators: "\\" on Windows too.
TEST(platform, base_names_keep_the_folder_part_as_the_system_separates_it) {
  const struct {
    const char* name;
    const char* base;
  } cases[] = {
      {"../fw.v1.2.hex", "../fw"},
      {"a.b/c.d/e", "a.b/c.d/e"},
#ifdef _WIN32
      {"..\\SRC.D\\PROG.HEX", "..\\SRC.D\\PROG"},
      {"C:\\x.y/fw.hex", "C:\\x.y/fw"},
#else
      {"..\\SRC.D\\PROG.HEX", ""},                                // a "\\" is part of a POSIX name
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(base_name(c.name), c.base) << c.name;
}

TEST(platform, files_are_written_positioned_and_read_without_translation) {
  scratch_folder folder;
  const std::string bytes = counting_bytes(300);  // CR, LF, 0x1A and 0x00 among them
  const int out = create_for_writing(folder.path("data"));
  ASSERT_GE(out, 0);
  EXPECT_TRUE(write_all(out, bytes));
  EXPECT_TRUE(close_file(out));
  EXPECT_EQ(folder.read("data"), bytes);

  const int in = open_for_reading(folder.path("data"));
  ASSERT_GE(in, 0);
  ASSERT_EQ(seek_to(in, 10), seek_result::positioned);
  char block[400];
  EXPECT_EQ(read_bytes(in, block, sizeof block), 290);
  EXPECT_EQ(std::string(block, 290), bytes.substr(10));
  EXPECT_EQ(read_bytes(in, block, sizeof block), 0);
  ASSERT_EQ(seek_to(in, 1000), seek_result::positioned);  // beyond the end is no failure
  EXPECT_EQ(read_bytes(in, block, sizeof block), 0);
  EXPECT_TRUE(close_file(in));
  EXPECT_EQ(open_for_reading(folder.path("missing")), -1);
}

TEST(platform, a_pipe_cannot_seek_and_is_read_from_where_it_stands) {
  const int in = make_filled_pipe("pipe");
  ASSERT_GE(in, 0);
  EXPECT_EQ(seek_to(in, 2), seek_result::cannot_seek);
  char block[8];
  EXPECT_EQ(read_bytes(in, block, sizeof block), 4);
  EXPECT_EQ(read_bytes(in, block, sizeof block), 0);
  EXPECT_TRUE(close_file(in));
}

// Everything fd holds from where it stands.
std::string read_to_end(int fd) {
  std::string bytes;
  char block[4096];
  for (long count; (count = read_bytes(fd, block, sizeof block)) > 0;)
    bytes.append(block, static_cast<std::size_t>(count));
  return bytes;
}

// An input read more than once: a file is read again through itself; a
// pipe, from a copy that has no name in the temporary folder.
TEST(platform, an_input_to_read_twice_is_the_file_itself_or_an_unnamed_copy_of_a_pipe) {
  scratch_folder folder;
  const std::string bytes = counting_bytes(200000);
  folder.write("data", bytes);
  const int file = open_for_reading(folder.path("data"));
  ASSERT_GE(file, 0);
  rereadable_input itself;
  ASSERT_EQ(make_input_rereadable(file, itself), reread_status::ready);
  EXPECT_EQ(itself.fd, file);
  EXPECT_FALSE(itself.copied);
  close_rereadable_input(itself);
  close_file(file);

#ifndef _WIN32
  const char* earlier = std::getenv("TMPDIR");
  const std::string kept = earlier != nullptr ? earlier : "";
  ::setenv("TMPDIR", folder.root.c_str(), 1);
#endif
  const int pipe = make_filled_pipe(bytes);
  ASSERT_GE(pipe, 0);
  rereadable_input copy;
  ASSERT_EQ(make_input_rereadable(pipe, copy), reread_status::ready);
  EXPECT_TRUE(copy.copied);
  for (int reading = 0; reading < 2; ++reading) {
    ASSERT_EQ(seek_to(copy.fd, 0), seek_result::positioned);
    EXPECT_EQ(read_to_end(copy.fd), bytes) << reading;
  }
  EXPECT_EQ(names_in(folder.root), std::set<std::string>{"data"});
  close_rereadable_input(copy);
  close_file(pipe);
#ifndef _WIN32
  if (earlier != nullptr) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
#endif
}

TEST(platform, creating_truncates_an_existing_file) {
  scratch_folder folder;
  folder.write("data", "an earlier, longer content");
  const int out = create_for_writing(folder.path("data"));
  ASSERT_GE(out, 0);
  EXPECT_TRUE(write_all(out, "new"));
  EXPECT_TRUE(close_file(out));
  EXPECT_EQ(folder.read("data"), "new");
}

TEST(platform, the_same_file_is_known_through_any_of_its_names) {
  scratch_folder folder;
  folder.write("x.hex", "x");
  folder.write("y.hex", "x");
  std::filesystem::create_directory(folder.path("sub"));
  std::filesystem::create_hard_link(folder.path("x.hex"), folder.path("link.hex"));
  const int fd = open_for_reading(folder.path("x.hex"));
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(names_same_file(fd, folder.path("x.hex")));
  EXPECT_TRUE(names_same_file(fd, folder.path("sub/../x.hex")));
  EXPECT_TRUE(names_same_file(fd, folder.path("link.hex")));
  EXPECT_FALSE(names_same_file(fd, folder.path("y.hex")));  // equal content, another file
  EXPECT_FALSE(names_same_file(fd, folder.path("missing.hex")));
  EXPECT_FALSE(names_same_file(fd, folder.path("sub")));
  close_file(fd);
}

// "-" as a name: a descriptor of its own for a standard stream, which
// closing leaves the stream open; two descriptors of one file are known.
TEST(platform, a_standard_stream_is_duplicated_and_descriptors_of_one_file_are_known) {
  scratch_folder folder;
  folder.write("x.hex", "x");
  folder.write("y.hex", "y");
  const int x = open_for_reading(folder.path("x.hex"));
  const int x_again = open_for_reading(folder.path("x.hex"));
  const int y = open_for_reading(folder.path("y.hex"));
  EXPECT_TRUE(are_same_file(x, x_again));
  EXPECT_FALSE(are_same_file(x, y));
  for (const int fd : {x, x_again, y}) close_file(fd);
  const int output = duplicate_standard_stream(standard_output_fd);
  ASSERT_GE(output, 0);
  EXPECT_NE(output, standard_output_fd);
  EXPECT_TRUE(close_file(output));
  EXPECT_EQ(write_bytes(standard_output_fd, "", 0), 0);  // still open
}

// The folder opened once, and the output's entry in it.
output_folder open_folder_of(const std::string& name) {
  output_folder folder;
  EXPECT_TRUE(open_output_folder(name, folder)) << name;
  return folder;
}

output_facts facts_of(const std::string& name) {
  output_folder folder = open_folder_of(name);
  entry_status status = entry_status::failed;
  const int fd = open_existing_entry(folder, folder.entry, status);
  EXPECT_GE(fd, 0) << name;
  const output_facts facts = find_output_facts(fd, folder);
  close_file(fd);
  close_output_folder(folder);
  return facts;
}

TEST(platform, an_output_entry_is_opened_as_it_stands_and_shows_what_it_is) {
  scratch_folder folder;
  folder.write("earlier.bin", "x");
  folder.write("linked.bin", "x");
  std::filesystem::create_hard_link(folder.path("linked.bin"), folder.path("second.bin"));
  std::filesystem::create_directory(folder.path("sub"));
  const output_facts plain = facts_of(folder.path("earlier.bin"));
  EXPECT_TRUE(plain.regular && plain.named_directly && plain.owned_by_caller && plain.single_link);
  const output_facts linked = facts_of(folder.path("linked.bin"));
  EXPECT_TRUE(linked.regular && linked.named_directly);
  EXPECT_FALSE(linked.single_link);
  EXPECT_EQ(folder.read("earlier.bin"), "x");  // opened, not truncated

  output_folder sub = open_folder_of(folder.path("new.bin"));
  entry_status status = entry_status::done;
  EXPECT_EQ(open_existing_entry(sub, sub.entry, status), -1);
  EXPECT_EQ(status, entry_status::missing);
  EXPECT_FALSE(holds_entry(sub, sub.entry));
  EXPECT_FALSE(names_existing_entry(folder.path("new.bin")));  // nothing was created
  EXPECT_EQ(open_existing_entry(sub, "sub", status), -1);      // a folder is no output
  close_output_folder(sub);
  output_folder none;
  EXPECT_FALSE(open_output_folder(folder.path("missing/out.bin"), none));
  EXPECT_FALSE(open_output_folder(folder.path("sub/"), none));
}

TEST(platform, a_temporary_beside_the_output_replaces_it_in_one_step) {
  scratch_folder folder;
  std::filesystem::create_directory(folder.path("sub"));
  folder.write("sub/out.bin", "earlier");
  output_folder out = open_folder_of(folder.path("sub/out.bin"));
  std::string temporary;
  entry_status status = entry_status::failed;
  const int fd = create_temporary_file(out, fill_random_bytes, temporary, status);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(status, entry_status::done);
  EXPECT_EQ(names_in(folder.path("sub")).size(), 2u);  // the temporary stands beside the output
  EXPECT_TRUE(write_all(fd, "new\r\n\x1A"));
  EXPECT_TRUE(close_file(fd));
  EXPECT_EQ(folder.read("sub/out.bin"), "earlier");
  ASSERT_EQ(rename_temporary(out, temporary), rename_status::renamed);
  EXPECT_EQ(folder.read("sub/out.bin"), "new\r\n\x1A");
  EXPECT_EQ(names_in(folder.path("sub")), std::set<std::string>{"out.bin"});
  close_output_folder(out);
}

TEST(platform, a_removed_temporary_leaves_the_earlier_output) {
  scratch_folder folder;
  folder.write("out.bin", "earlier");
  output_folder out = open_folder_of(folder.path("out.bin"));
  std::string temporary;
  entry_status status = entry_status::failed;
  const int fd = create_temporary_file(out, fill_random_bytes, temporary, status);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(write_all(fd, "half"));
  EXPECT_TRUE(close_file(fd));
  remove_temporary(out, temporary);
  EXPECT_EQ(folder.read("out.bin"), "earlier");
  EXPECT_EQ(names_in(folder.root), std::set<std::string>{"out.bin"});
  close_output_folder(out);
}

TEST(platform, a_run_ended_at_once_removes_the_pending_temporary) {
  scratch_folder folder;
  folder.write("out.bin", "earlier");
  output_folder out = open_folder_of(folder.path("out.bin"));
  std::string temporary;
  entry_status status = entry_status::failed;
  const int fd = create_temporary_file(out, fill_random_bytes, temporary, status);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(write_all(fd, "half"));
  remove_pending_temporary();  // the descriptor still open, as when memory runs out
  EXPECT_TRUE(close_file(fd));
  EXPECT_EQ(names_in(folder.root), std::set<std::string>{"out.bin"});
  remove_pending_temporary();  // nothing pending: nothing happens
  EXPECT_EQ(folder.read("out.bin"), "earlier");
  close_output_folder(out);
}

// A source that gives the same bytes for its first calls, then others.
int same_bytes_calls = 0;
bool repeat_then_change(unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(same_bytes_calls < 3 ? 0xAB : i);
  ++same_bytes_calls;
  return true;
}
bool no_random_bytes(unsigned char*, std::size_t) { return false; }

// Names taken already are passed over for new ones, and never opened.
TEST(platform, a_temporary_name_taken_already_is_passed_over) {
  scratch_folder folder;
  output_folder out = open_folder_of(folder.path("out.bin"));
  std::string taken;
  entry_status status = entry_status::failed;
  same_bytes_calls = 0;
  const int first = create_temporary_file(out, repeat_then_change, taken, status);
  ASSERT_GE(first, 0);
  EXPECT_TRUE(close_file(first));
  folder.write(taken, "someone else's");
  EXPECT_EQ(taken.rfind(".partial-", 0), 0u);
  std::string temporary;
  const int second = create_temporary_file(out, repeat_then_change, temporary, status);
  ASSERT_GE(second, 0);
  EXPECT_NE(temporary, taken);
  EXPECT_EQ(same_bytes_calls, 4);  // two more calls met the taken name, the third gave a new one
  EXPECT_TRUE(close_file(second));
  EXPECT_EQ(folder.read(taken), "someone else's");
  remove_temporary(out, temporary);
  EXPECT_EQ(create_temporary_file(out, no_random_bytes, temporary, status), -1);
  close_output_folder(out);
}

// A file held open by another program (on Windows, without leave to delete
// it) refuses the rename: the complete result is copied into it in place.
// Elsewhere the rename goes through; either way the name holds the result.
TEST(platform, a_result_whose_name_refuses_the_rename_is_copied_into_it) {
  scratch_folder folder;
  folder.write("out.bin", "earlier and longer");
  const int holder = open_for_reading(folder.path("out.bin"));  // Windows: shared for reading and writing only
  ASSERT_GE(holder, 0);
  output_file file;
  ASSERT_TRUE(open_output_file(folder.path("out.bin"), file));
  EXPECT_TRUE(write_all(file.fd, "complete"));
  EXPECT_TRUE(close_file(file.fd));
  EXPECT_EQ(keep_output_file(file, "test"), keep_result::kept);
#ifdef _WIN32
  EXPECT_TRUE(names_same_file(holder, folder.path("out.bin")));  // copied into the file held open
#else
  EXPECT_FALSE(names_same_file(holder, folder.path("out.bin")));  // renamed over it
#endif
  close_file(holder);
  EXPECT_EQ(folder.read("out.bin"), "complete");
  EXPECT_EQ(names_in(folder.root), std::set<std::string>{"out.bin"});
}

}  // namespace
