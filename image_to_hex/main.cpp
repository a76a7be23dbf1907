#include <cstdio>
#include <unistd.h>

#include "driver.h"
#include "platform.h"

int main(int argc, char** argv) {
  prepare_process();
  output_stream console = make_fd_output(STDOUT_FILENO);
  return run_image_to_hex(argc - 1, argv + 1, stdin, console);
}
