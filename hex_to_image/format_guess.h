// The format guess: which reader of hex_formats would read a file, judged
// from the shapes of its first lines.
//
// Each non-blank line is held against the recogniser of every row of
// hex_formats (each beside its reader, in the reader's file), up to that
// format's end line. A format is a candidate when at least one of its
// records or end records is there and at least half of its lines fit it;
// the guess is the candidate that most lines fit. Two candidates fitting as
// many lines, or none (a binary file, a text, a mix of formats), give no
// guess.
#pragma once

#include <cstddef>

#include "line_source.h"

constexpr std::size_t guess_byte_limit = 64 * 1024;  // the first bytes of a file that the guess looks at
constexpr std::size_t guess_line_limit = 256;        // the first non-blank lines that the guess looks at
constexpr char no_format_guessed = '\0';

// The letter (as in hex_formats) of the format that the first size bytes
// of a file show, or no_format_guessed. whole_input: the bytes are the
// whole file; otherwise their last line may be cut short and is not looked
// at.
char guess_format_letter(const char* bytes, std::size_t size, bool whole_input);

// guess_format_letter on the first bytes of an input whose lines have not
// been read yet: it reads them ahead (read_ahead) and leaves the input at
// its start, so a reader then reads it whole, from a pipe as from a file.
char guess_input_format(line_source& input);
