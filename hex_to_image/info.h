// hex-to-image --info [INPUT [FORMAT]]: what the input holds, as key: value
// lines. No banner, no output file, no prompt but the input's.
#pragma once

#include <cstdio>

#include "run_console.h"
#include "run_settings.h"

// arguments are those after the options; chosen holds the options. Returns
// the exit status.
int run_info(int argument_count, const char* const* arguments, std::FILE* answers, settings& chosen, run_console& run);
