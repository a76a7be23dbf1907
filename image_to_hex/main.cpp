/*
 * Prepares the process before any output, then gives the driver the arguments without the program
 * name and exits with the status it returns.
 */
#include <cstdio>
#include <new>
#include <unistd.h>

#include "driver.h"
#include "platform.h"

int main(int argc, char** argv) {
  prepare_process();
  std::set_new_handler(end_for_lack_of_memory);
  output_stream console = make_fd_output(STDOUT_FILENO);
  return run_image_to_hex(argc - 1, argv + 1, stdin, console);
}
