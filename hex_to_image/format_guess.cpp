/*
 * Scores the opening lines of an input against the formats side by side, then picks one from the
 * counts. guess_input_format hands the bytes read ahead to guess_format_letter, which walks them
 * with a line source of its own, so the caller's position does not move. tally_line keeps separate
 * counts per format, and choose_format compares them once the lines are done.
 */
#include "format_guess.h"

#include <array>
#include <cstdint>

#include "readers.h"

namespace {

constexpr std::size_t format_count = std::size(hex_formats);

bool is_blank_line(const line_text& line) { return is_filler_from(line, 0); }

// What the lines showed of one format.
struct format_tally {
  std::size_t lines = 0;    // non-blank lines up to the format's end line
  std::size_t fitting = 0;  // of them, lines that fit the format
  std::size_t signs = 0;    // of them, records and end records
  bool ended = false;
};

using tallies = std::array<format_tally, format_count>;

void tally_line(const line_text& line, tallies& tally) {
  for (std::size_t f = 0; f < format_count; ++f) {
    format_tally& format = tally[f];
    // Lines after a format's end line count neither for nor against it.
    if (format.ended) continue;
    ++format.lines;
    const line_fit fit = hex_formats[f].recognise(line);
    if (fit != line_fit::none) ++format.fitting;
    if (fit == line_fit::record || fit == line_fit::end) ++format.signs;
    // A bare end fits and stops the count but is no sign, so it cannot make a candidate by itself.
    if (fit == line_fit::end || fit == line_fit::bare_end) format.ended = true;
  }
}

// Of 5 lines, 3 must fit; of 4, 2 are enough.
bool is_candidate(const format_tally& format) { return format.signs > 0 && 2 * format.fitting >= format.lines; }

char choose_format(const tallies& tally) {
  char letter = no_format_guessed;
  std::size_t most = 0;
  bool tied = false;
  for (std::size_t f = 0; f < format_count; ++f) {
    if (!is_candidate(tally[f])) continue;
    // A larger count clears an earlier tie: 3, 3 and 5 pick the third.
    if (tally[f].fitting > most) {
      letter = hex_formats[f].letter;
      most = tally[f].fitting;
      tied = false;
    } else if (tally[f].fitting == most) {
      tied = true;
    }
  }
  return tied ? no_format_guessed : letter;
}

}  // namespace

char guess_format_letter(const char* bytes, std::size_t size, bool whole_input) {
  if (size > guess_byte_limit) {
    size = guess_byte_limit;
    whole_input = false;
  }
  line_source input = make_memory_line_source(bytes, size);
  tallies tally{};
  std::size_t lines = 0;
  line_text line;
  while (lines < guess_line_limit && read_line(input, line)) {
    if (is_blank_line(line)) continue;  // a blank line has no characters, or filler only
    // Blank lines are skipped above, so the length is at least 1 here. A last line that has its
    // line end is complete and still counts.
    const bool cut_short = !whole_input && input.start == input.end && !is_line_end(line.text[line.length - 1]);
    if (cut_short) continue;
    tally_line(line, tally);
    ++lines;
  }
  return choose_format(tally);
}

char guess_input_format(line_source& input) {
  read_ahead(input);
  return guess_format_letter(input.data + input.start, input.end - input.start, input.exhausted && !input.read_error);
}
