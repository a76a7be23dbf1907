#include <cstdio>
#include <unistd.h>

#include "driver.h"

int main(int argc, char** argv) {
  output_stream console = make_fd_output(STDOUT_FILENO);
  return run_hex_to_image(argc - 1, argv + 1, stdin, console);
}
