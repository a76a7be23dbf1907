// hex-to-image --compare=OTHER [INPUT [FORMAT]] (or --compare-binary=
// ADDRESS,FILE): which addresses the two files hold differently, as lines
// ascending by address. No banner, no output file. Exit status 0 when they
// hold the same, 3 when they differ, 1 after a failure, 2 when --strict
// meets a warning.
#pragma once

#include <cstdio>

#include "run_console.h"
#include "run_settings.h"

constexpr int exit_files_differ = 3;

// arguments are those after the options; chosen holds the options. Returns
// the exit status.
int run_compare(int argument_count, const char* const* arguments, std::FILE* answers, settings& chosen,
                run_console& run);
