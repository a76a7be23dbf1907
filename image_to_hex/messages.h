// Every console text of image-to-hex, in one place.
#pragma once

namespace image_to_hex_text {

// A constexpr array at namespace scope has internal linkage, so several source files can include
// this header without clashing definitions.
constexpr char banner[] = "\n***** BIN to HEX file converter V2.0 *****\n\n";
constexpr char input_prompt[] = "Input BIN file name: ";
// A printf format, like the other names ending in _format: the arguments must match its
// conversions in number and type. Here %s takes the default that an empty answer keeps.
constexpr char output_prompt_format[] = "Output HEX file name[%s]: ";
// The choices repeat the rows of output_formats by hand, so a new row there needs this text, the
// format warning and the usage changed too.
constexpr char format_prompt_format[] = "Select HEX format (0:Intel,1:Motorola S1,2:Motorola S2,3:Motorola S3)[%s]: ";
// The answer counts units of 16 bytes: 1000 starts reading at file offset 10000H. The address
// prompt below takes the offset itself.
constexpr char segment_prompt_format[] = "Input file offset start segment[%s]: ";
constexpr char address_prompt_format[] = "Input file offset start address[%s]: ";
constexpr char new_line[] = "\n";
constexpr char bell[] = "\a";
constexpr char wait[] = "Wait...\n";
constexpr char input_not_found[] = "Input BIN file not found!\n";
constexpr char output_is_input[] = "Output HEX file is the input file!\n";
constexpr char output_directory_error[] = "Output HEX file directory error \n";
constexpr char start_too_large[] = "Input file start address exceed 7fffffffH\n";
constexpr char start_set_error[] = "start address set error !\n";
constexpr char disk_write_error[] = "Disk write error !\n";
constexpr char input_line_too_long[] = "Input line too long !\n";
constexpr char input_read_error[] = "Input BIN file read error !\n";
// The limit is on load addresses, not on file size alone: with --load=FFFFFFF0 sixteen bytes still
// fit, and a seventeenth would need address 2^32.
constexpr char input_too_large[] = "Input BIN file too large for 32-bit addresses !\n";
// Both BELs are inside the one constant string, so printing it needs no text put together when
// memory has run out.
constexpr char insufficient_memory_bells[] = "\aInsufficient memory size !\n\a";
constexpr char convert_complete_bell[] = "Convert complete \n\a";
constexpr char strict_refusal[] = "Not converted: warnings and --strict !\n";
// An unknown character selects row 2, so for the text x this reads "2 (Motorola S2)".
constexpr char format_text_warning_format[] = "Warning: the format text was read as %d (%s); give 0, 1, 2 or 3\n";
// %X needs an unsigned int, so a signed or 64-bit value must be converted first.
constexpr char unclean_start_warning_format[] = "Warning: the start text was read as %X; it is not 1 to 8 hex digits\n";
// The output need not be empty in this case: Intel HEX still gets its opening address record and
// its end record.
constexpr char no_data_warning[] = "Warning: no data was written\n";

constexpr char program_name[] = "image-to-hex";
constexpr char load_problem[] = "ADDRESS must be 1 to 8 hex digits";
constexpr char entry_problem[] = "ADDRESS must be 1 to 8 hex digits";
constexpr char skip_problem[] = "XX must be 1 or 2 hex digits, MIN a decimal number from 1 to 4294967295";
// 250 comes from S3, whose one-byte count also covers four address bytes and the checksum: 250 + 4
// + 1 = 255.
constexpr char record_length_problem[] = "N must be a decimal number from 1 to 250";
// The compiler joins these literals into one string, so each line needs its own \n. The limits and
// defaults are typed in by hand and must change together with the code and the messages above.
constexpr char usage[] =
    "Usage: image-to-hex [INPUT [OUTPUT [FORMAT [START]]]]\n"
    "       image-to-hex OPTION... [--] [INPUT [OUTPUT [FORMAT [START]]]]\n"
    "       image-to-hex --help | -h | --version\n"
    "\n"
    "Reads a raw binary file from a start offset to its end and writes it as\n"
    "Intel HEX or Motorola S-records.\n"
    "\n"
    "Arguments, in this order; whatever is left out is asked for, and an empty\n"
    "answer keeps the default shown in square brackets:\n"
    "  INPUT   the binary file to read (no default: asked until answered);\n"
    "          - is standard input\n"
    "  OUTPUT  the hex file to write (default: INPUT's own name up to its\n"
    "          first '.', in INPUT's folder, then .HEX); - is standard output\n"
    "  FORMAT  first character only (default 0):\n"
    "            0 Intel HEX   1 Motorola S1   3 Motorola S3\n"
    "            2 or any other character: Motorola S2\n"
    "  START   hexadecimal, at most 7FFFFFFF, 0x in front allowed (default 0):\n"
    "          for Intel HEX a segment (the file is read from START x 16),\n"
    "          for S-records the file offset\n"
    "With five or more arguments none is used.\n"
    "\n"
    "Options, in front of INPUT:\n"
    "  --load=ADDRESS     the load address of the first byte converted (hex,\n"
    "                     0x allowed; default: its file offset)\n"
    "  --record-length=N  data bytes a record, 1 to 250 (default 16)\n"
    "  --linear           Intel HEX with extended linear address records only\n"
    "  --entry=ADDRESS    the execution start address (hex): the S end record's\n"
    "                     address, and an Intel start record (03 or 05)\n"
    "  --skip=XX[,MIN]    leave out the records of nothing but the byte XX (hex)\n"
    "                     where a run of them holds MIN bytes or more (decimal,\n"
    "                     default 16)\n"
    "  --quiet            print only the prompts asked; messages go to standard\n"
    "                     error\n"
    "  --strict           keep no output after a warning (exit status 2)\n"
    "\n"
    "Exit status: 0 when the conversion is complete, 1 after a failure message,\n"
    "2 when --strict kept no output because of a warning.\n";

}  // namespace image_to_hex_text
