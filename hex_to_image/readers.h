// The six readers of hex-to-image and the table that picks one by the
// format letter. Each follows the contract of reader_function (image.h).
#pragma once

#include "image.h"

std::uint32_t read_intel(line_source& input, image_buffer& image, output_stream& console);
std::uint32_t read_motorola_s1(line_source& input, image_buffer& image, output_stream& console);
std::uint32_t read_tektronix(line_source& input, image_buffer& image, output_stream& console);
std::uint32_t read_ti_tagged(line_source& input, image_buffer& image, output_stream& console);
std::uint32_t read_straight(line_source& input, image_buffer& image, output_stream& console);
std::uint32_t read_zk40(line_source& input, image_buffer& image, output_stream& console);

// The reader for a format letter (either case), or nullptr when the letter
// names none.
reader_function find_reader(char format_letter);
