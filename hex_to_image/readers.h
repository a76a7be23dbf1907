// The six readers of hex-to-image and the one table of its formats.
//
// Every reader: prints its banner on the console, reads the input line by
// line, stores through store_image_byte (or the shared runs of
// record_fields.h), counts in notes what it passed over or could not place
// exactly, and returns the image extent.
//
// Adding a format is one reader file and one row of hex_formats: the
// driver, the tests, the fuzz targets and the benchmarks all take their
// formats from it.
#pragma once

#include <cstdint>

#include "image.h"
#include "line_source.h"
#include "messages.h"
#include "output_stream.h"
#include "read_notes.h"
#include "record_fields.h"

using reader_function = std::uint32_t (*)(line_source& input, image_buffer& image, read_notes& notes,
                                          output_stream& console);

std::uint32_t read_intel(line_source& input, image_buffer& image, read_notes& notes, output_stream& console);
std::uint32_t read_motorola_s1(line_source& input, image_buffer& image, read_notes& notes, output_stream& console);
std::uint32_t read_tektronix(line_source& input, image_buffer& image, read_notes& notes, output_stream& console);
std::uint32_t read_ti_tagged(line_source& input, image_buffer& image, read_notes& notes, output_stream& console);
std::uint32_t read_straight(line_source& input, image_buffer& image, read_notes& notes, output_stream& console);
std::uint32_t read_zk40(line_source& input, image_buffer& image, read_notes& notes, output_stream& console);

struct hex_format {
  char letter;         // the format letter, uppercase
  const char* name;    // the reader's name, for tests and benchmarks
  reader_function reader;
  const char* banner;  // the reader's first and only output
};

inline constexpr hex_format hex_formats[] = {
    {'I', "intel", read_intel, hex_to_image_text::intel_banner},
    {'M', "motorola_s1", read_motorola_s1, hex_to_image_text::motorola_banner},
    {'T', "tektronix", read_tektronix, hex_to_image_text::tektronix_banner},
    {'X', "ti_tagged", read_ti_tagged, hex_to_image_text::ti_tagged_banner},
    {'S', "straight", read_straight, hex_to_image_text::straight_banner},
    {'D', "zk40", read_zk40, hex_to_image_text::zk40_banner},
};

// The format of a format letter (either case), or nullptr when the letter
// names none.
const hex_format* find_format(char format_letter);
