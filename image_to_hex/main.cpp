#include <cstdio>
#include <unistd.h>

#include "driver.h"

int main(int argc, char** argv) {
  output_stream console = make_fd_output(STDOUT_FILENO);
  return run_image_to_hex(argc - 1, argv + 1, stdin, console);
}
