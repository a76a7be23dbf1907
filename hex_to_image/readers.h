// The six readers of hex-to-image and the one table of its formats.
//
// Every reader: reads the input line by line, stores through the image's
// store functions (or the shared runs of record_fields.h) at the full
// addresses it forms, raises the extent through raise_extent, and counts in
// the notes what it passed over or could not place exactly. Readers print
// nothing: the driver prints the banner of the format table.
//
// Each reader file also holds the format's recogniser, which tells the
// format guess how a line fits the format (line_fit.h).
//
// Adding a format is one reader file and one row of hex_formats: the
// driver, the format guess, the tests, the fuzz targets and the benchmarks
// all take their formats from it (README.md, "Adding a format", names the
// test side).
#pragma once

#include <cstdint>

#include "image.h"
#include "line_fit.h"
#include "line_source.h"
#include "messages.h"
#include "read_notes.h"
#include "reading.h"
#include "record_fields.h"

using reader_function = void (*)(line_source& input, image_reading& reading);

void read_intel(line_source& input, image_reading& reading);
void read_motorola_s1(line_source& input, image_reading& reading);
void read_tektronix(line_source& input, image_reading& reading);
void read_ti_tagged(line_source& input, image_reading& reading);
void read_straight(line_source& input, image_reading& reading);
void read_zk40(line_source& input, image_reading& reading);

line_fit recognise_intel_line(const line_text& line);
line_fit recognise_motorola_line(const line_text& line);
line_fit recognise_tektronix_line(const line_text& line);
line_fit recognise_ti_tagged_line(const line_text& line);
line_fit recognise_straight_line(const line_text& line);
line_fit recognise_zk40_line(const line_text& line);

struct hex_format {
  char letter;       // the format letter, uppercase
  const char* name;  // the reader's name, for tests and benchmarks
  reader_function reader;
  line_recogniser recognise;  // how a line fits the format, for the format guess
  const char* banner;         // printed by the driver before the reading
  const char* title;          // the format's name for the user, as --info and the format note show it
};

inline constexpr hex_format hex_formats[] = {
    {'I', "intel", read_intel, recognise_intel_line, hex_to_image_text::intel_banner, "Intel HEX"},
    {'M', "motorola_s1", read_motorola_s1, recognise_motorola_line, hex_to_image_text::motorola_banner,
     "Motorola S-records"},
    {'T', "tektronix", read_tektronix, recognise_tektronix_line, hex_to_image_text::tektronix_banner, "Tektronix hex"},
    {'X', "ti_tagged", read_ti_tagged, recognise_ti_tagged_line, hex_to_image_text::ti_tagged_banner,
     "TI SDSMAC tagged"},
    {'S', "straight", read_straight, recognise_straight_line, hex_to_image_text::straight_banner, "straight hex"},
    {'D', "zk40", read_zk40, recognise_zk40_line, hex_to_image_text::zk40_banner, "ZK40 hex"},
};

// The format of a format letter (either case), or nullptr when the letter
// names none.
const hex_format* find_format(char format_letter);

// Reads the whole input in the window into reading, whose image starts as
// all fill. False when the image's memory cannot be had.
bool read_in_window(line_source& input, const hex_format& format, const window_request& window, std::uint8_t fill,
                    image_reading& reading);

// What a first reading with full addresses finds: the lowest full address
// at which the reader stores a data byte (0 when it stores none), for a
// window at the lowest address; data in the excluded ranges does not count.
full_address find_lowest_address(line_source& input, const hex_format& format,
                                 const std::vector<excluded_range>& excluded = {});
