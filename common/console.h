// Prompts and answers: one line of standard input per answer, with its line
// end (LF or CR LF) removed. An answer longer than max_answer_length is not
// read further, so no answer takes more memory than that.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "output_stream.h"

constexpr std::size_t max_answer_length = 65536;

enum class answer_status {
  answered,
  input_ended,  // the input ended (or a read failed) before a new line began
  too_long,     // the line runs on beyond max_answer_length characters
};

answer_status read_answer(std::FILE* in, std::string& answer);

// The prompt format with its one "%s" replaced by the default shown.
std::string fill_in_default(const char* format, const std::string& shown);

// Prints the prompt again and again until a non-empty answer comes.
answer_status ask_until_answered(output_stream& console, std::FILE* answers, const char* prompt, std::string& answer);

// Prints the prompt (with setting as the default shown) and reads the
// answer; a non-empty answer replaces the setting. The end of the input
// keeps the default.
answer_status ask_with_default(output_stream& console, std::FILE* answers, const char* prompt_format,
                               std::string& setting);
