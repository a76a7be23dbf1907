/*
 * Sets the out-of-memory handler before the arguments are copied, then hands them, stdin and two
 * output streams to run_hex_to_image, whose result is the exit status.
 */
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "driver.h"
#include "platform.h"

int main(int argc, char** argv) {
  prepare_process();
  std::set_new_handler(end_hex_to_image_without_memory);
  const std::vector<std::string> arguments = get_arguments(argc, argv);
  std::vector<const char*> texts;
  // These pointers lead into arguments, which must stay unchanged during the run.
  for (const auto& argument : arguments) texts.push_back(argument.c_str());
  output_stream console = make_fd_output(standard_output_fd);
  output_stream errors = make_fd_output(standard_error_fd);
  return run_hex_to_image(static_cast<int>(texts.size()), texts.data(), stdin, console, errors);
}
