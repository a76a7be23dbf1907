// Prompts and answers: one whole line of standard input per answer, of any
// length, with its line end (LF or CR LF) removed.
#pragma once

#include <cstdio>
#include <string>

#include "output_stream.h"

// False when the input has ended before any character of a new line.
bool read_answer(std::FILE* in, std::string& answer);

// The prompt format with its one "%s" replaced by the default shown.
std::string fill_in_default(const char* format, const std::string& shown);

// Prints the prompt again and again until a non-empty answer comes; false
// when the input ends first.
bool ask_until_answered(output_stream& console, std::FILE* answers, const char* prompt, std::string& answer);

// Prints the prompt (with setting as the default shown) and reads the
// answer; a non-empty answer replaces the setting. False at the end of the
// input, which keeps the default.
bool ask_with_default(output_stream& console, std::FILE* answers, const char* prompt_format, std::string& setting);
