// Where a run's texts go with and without --quiet, and the system's reason.
#include "run_console.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform.h"

namespace {

struct captured_run {
  std::string out, err;
  output_stream console = make_memory_output(out);
  output_stream errors = make_memory_output(err);
  run_console run{console, errors, "image-to-hex", false};
};

TEST(run_console, quiet_messages_lose_their_bells_and_their_outer_line_ends) {
  const struct {
    const char* message;
    const char* line;
  } cases[] = {
      {"\aDisk write error !\n\a", "Disk write error !"},
      {"\nDisk full !\n\a", "Disk full !"},
      {"Warning: no data was written\n", "Warning: no data was written"},
      {"\r\nInner\nlines stay\r\n", "Inner\nlines stay"},
      {"\a\a", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(make_quiet_line(c.message), c.line) << c.message;
}

// A name in a reason line can neither forge a line nor send the terminal
// bytes that are no text: such a name is quoted as coreutils quotes it
// (ls --quoting-style=shell-escape); a plain name stays as it is.
TEST(run_console, a_name_with_control_characters_or_bytes_that_are_no_utf8_is_quoted) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"out.bin", "out.bin"},
      {"dir/a b's \\ \xC3\xA9.hex", "dir/a b's \\ \xC3\xA9.hex"},
      {"a\nb", "'a'$'\\n''b'"},
      {"\nb", "''$'\\n''b'"},
      {"a\n", "'a'$'\\n'"},
      {"a\xFF"
       "b",
       "'a'$'\\377''b'"},
      {"\xC3\xA9\t", "'\xC3\xA9'$'\\t'"},
      {"a\x1B[31m", "'a'$'\\033''[31m'"},
      {"\xC2\x80x", "''$'\\302\\200''x'"},  // a C1 control
      {"a\\\x01", "'a\\'$'\\001'"},
      {"\xE2\x82", "''$'\\342\\202'"},           // cut short
      {"\xED\xA0\x80", "''$'\\355\\240\\200'"},  // a surrogate
      {"\xC0\xAF", "''$'\\300\\257'"},           // overlong
      {"it's\n", "'it'\\''s'$'\\n'"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_name_for_line(c.name), c.shown) << c.name;
  captured_run captured;
  print_system_reason(captured.run, "Convert complete\nimage-to-hex: x", ENOENT);
  EXPECT_EQ(captured.err,
            "image-to-hex: 'Convert complete'$'\\n''image-to-hex: x': " + describe_system_error(ENOENT) + "\n");
}

TEST(run_console, without_quiet_everything_goes_to_standard_output_as_it_stands) {
  captured_run captured;
  print_progress(captured.run, "Wait...\n");
  print_message(captured.run, "\aDisk write error !\n\a");
  EXPECT_EQ(captured.out, "Wait...\n\aDisk write error !\n\a");
  EXPECT_EQ(captured.err, "");
}

TEST(run_console, quiet_drops_progress_and_sends_messages_to_standard_error) {
  captured_run captured;
  captured.run.quiet = true;
  print_progress(captured.run, "Wait...\n");
  print_message(captured.run, "\aDisk write error !\n\a");
  print_system_reason(captured.run, "out.hex", ENOSPC);
  print_system_reason(captured.run, "out.hex", 0);  // no system call failed: no line
  EXPECT_EQ(captured.out, "");
  EXPECT_EQ(captured.err,
            "image-to-hex: Disk write error !\nimage-to-hex: out.hex: " + describe_system_error(ENOSPC) + "\n");
}

}  // namespace
