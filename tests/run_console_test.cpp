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
