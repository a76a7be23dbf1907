// The system layer, on whichever system the tests run (the Windows build
// runs them under Wine): files read, written and positioned; the same-file
// check through another name; the temporary output beside its final name.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "filled_pipe.h"
#include "platform.h"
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

TEST(platform, output_kinds) {
  scratch_folder folder;
  folder.write("earlier.bin", "x");
  std::filesystem::create_directory(folder.path("sub"));
  EXPECT_EQ(find_output_kind(folder.path("new.bin")), output_kind::missing);
  EXPECT_EQ(find_output_kind(folder.path("earlier.bin")), output_kind::regular);
  EXPECT_EQ(find_output_kind(folder.path("sub")), output_kind::other);
  EXPECT_EQ(follow_links(folder.path("earlier.bin")), folder.path("earlier.bin"));
}

TEST(platform, a_temporary_beside_the_output_replaces_it_in_one_step) {
  scratch_folder folder;
  std::filesystem::create_directory(folder.path("sub"));
  folder.write("sub/out.bin", "earlier");
  std::string temporary;
  const int fd = create_temporary_beside(folder.path("sub/out.bin"), temporary);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(names_in(folder.path("sub")).size(), 2u);  // the temporary stands beside the output
  EXPECT_TRUE(write_all(fd, "new\r\n\x1A"));
  EXPECT_TRUE(close_file(fd));
  EXPECT_EQ(folder.read("sub/out.bin"), "earlier");
  ASSERT_TRUE(replace_with_temporary(temporary, folder.path("sub/out.bin")));
  EXPECT_EQ(folder.read("sub/out.bin"), "new\r\n\x1A");
  EXPECT_EQ(names_in(folder.path("sub")), std::set<std::string>{"out.bin"});
}

TEST(platform, a_removed_temporary_leaves_the_earlier_output) {
  scratch_folder folder;
  folder.write("out.bin", "earlier");
  std::string temporary;
  const int fd = create_temporary_beside(folder.path("out.bin"), temporary);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(write_all(fd, "half"));
  EXPECT_TRUE(close_file(fd));
  remove_temporary(temporary);
  EXPECT_EQ(folder.read("out.bin"), "earlier");
  EXPECT_EQ(names_in(folder.root), std::set<std::string>{"out.bin"});
  EXPECT_EQ(create_temporary_beside(folder.path("missing/out.bin"), temporary), -1);
}

TEST(platform, a_run_ended_at_once_removes_the_pending_temporary) {
  scratch_folder folder;
  folder.write("out.bin", "earlier");
  std::string temporary;
  const int fd = create_temporary_beside(folder.path("out.bin"), temporary);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(write_all(fd, "half"));
  remove_pending_temporary();  // the descriptor still open, as when memory runs out
  EXPECT_TRUE(close_file(fd));
  EXPECT_EQ(names_in(folder.root), std::set<std::string>{"out.bin"});
  remove_pending_temporary();  // nothing pending: nothing happens
  EXPECT_EQ(folder.read("out.bin"), "earlier");
}

}  // namespace
