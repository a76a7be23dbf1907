// Every console text of hex-to-image, in one place. Inline, so each text is
// one object with external linkage that the format table can point to from
// every source file.
#pragma once

namespace hex_to_image_text {

inline constexpr char banner[] = "\n***** Hex to Binary converter V3.3 *****\n\n";
inline constexpr char input_prompt[] = "Input HEX file name: ";
// The default name goes into the brackets and is what an empty answer keeps: by the usage text, an
// INPUT of a.b.hex offers a.BIN. There is no newline at the end, so the answer is typed on the
// same line.
inline constexpr char output_prompt_format[] = "Output BIN file name[%s]: ";
// The three pieces join into one string with a single %s at its end. That argument must be a
// string even for a one-letter default such as I; a plain char there would be undefined behavior.
inline constexpr char format_prompt_format[] =
    "HEX file format \n"
    "<I>ntel      /<M>otorola     /<T>ektronix\n"
    "<X>TI SDSMAC /<S>traight HEX /<D>ZK40 HEX  [%s] : ";
inline constexpr char fill_prompt_format[] = "Unused bytes will be <1>00 <2>FF  [%s] : ";
inline constexpr char new_line[] = "\n";
// No newline follows, so the next text printed continues this line unless it brings a newline of
// its own.
inline constexpr char wait[] = "Wait...";
inline constexpr char input_not_found[] = "Input HEX file not found!\n";
inline constexpr char output_is_input[] = "Output BIN file is the input file!\n";
inline constexpr char output_directory_error[] = "Output BIN file directory error \n";
inline constexpr char format_type_error[] = "Hex format type error!\n";
inline constexpr char insufficient_memory[] = "Insufficient memory size !\n";
inline constexpr char input_line_too_long[] = "Input line too long!\n";
inline constexpr char input_read_error[] = "Input HEX file read error!\n";
inline constexpr char input_read_twice_error[] = "Input HEX file cannot be read twice!\n";
// %llu needs an unsigned long long. Where std::uint64_t is another type, such as unsigned long,
// the count must be cast first. The same holds for the other %llu texts here.
inline constexpr char dropped_warning_format[] = "Warning: %llu data bytes beyond 64 KB were dropped\n";
// Both addresses are 32-bit values, so a range is told by its last address, not by the one after
// it: a window reaching the top ends at FFFFFFFF, while 100000000 would not fit an unsigned int.
inline constexpr char window_dropped_warning_format[] =
    "Warning: %llu data bytes outside the window %08X-%08X were dropped\n";
// Takes the same arguments as the warning above, but as a note. By the usage text --strict keeps
// no output after a warning, so choosing between the two texts must agree with whether the caller
// counts this as a warning.
inline constexpr char window_dropped_note_format[] =
    "Note: %llu data bytes outside the window %08X-%08X were dropped\n";
// Only 2 selects FF, so a FILL argument of FF, meant as a byte value, gives 00.
inline constexpr char fill_text_warning[] =
    "Warning: the fill text was read as 1 (unused bytes 00); give 1 or 2, or --fill=XX\n";
inline constexpr char records_after_end_warning_format[] =
    "Warning: %llu data records after the end record on line %llu were not read\n";
inline constexpr char overwritten_warning_format[] = "Warning: %llu data bytes overwrote earlier data\n";
// A record address of 1234 under an extended base of 00010000 thus fills 1234, not 11234.
inline constexpr char extended_address_warning_format[] =
    "Warning: %llu data bytes followed an extended address record and were placed by their 16-bit address\n";
// Counts records, not bytes: the Motorola reader raises the number before it looks at the data
// count, so an S2 record without data is included. With a window these records are read instead.
inline constexpr char passed_over_warning_format[] =
    "Warning: %llu S2 or S3 records were passed over; only S1 records are read\n";
// The Motorola reader stores a record's bytes before it checks them, so this tells of data that is
// in the image. For count 13, address 0100 and data 00 to 0F the sum is 8C, and the checksum must
// be FF - 8C = 73.
inline constexpr char checksum_warning_format[] =
    "Warning: %llu records have a wrong checksum, the first on line %llu\n";
// An S-record counted here is not also counted as a wrong checksum, since the check returns first.
// An S1 record with count 02 belongs here: its two address bytes and checksum alone need 3.
inline constexpr char bad_field_warning_format[] =
    "Warning: %llu lines hold fields that are cut short or are no hex digits, the first on line %llu\n";
inline constexpr char unknown_tag_warning_format[] =
    "Warning: %llu lines ended at a character that is no tag, the first on line %llu\n";
// Such a record stores nothing but can still lengthen the image: an S1 record with count 03 at
// address 2000 has 3 - 3 = 0 data bytes and raises the extent to 2000.
inline constexpr char extent_warning_format[] = "Warning: a record without data set the image's end, on line %llu\n";
inline constexpr char no_data_warning[] = "Warning: no data was found for this format\n";
inline constexpr char format_note_format[] = "Note: the file looks like %s (letter %c)\n";
// The second number is a length, not an end address, so that the text can be given back as an
// option: data at 00012000-000120FF needs --window=00012000,100.
inline constexpr char window_hint_format[] = "Note: --window=%08X,%X holds every data byte\n";
inline constexpr char excluded_note_format[] = "Note: %llu data bytes in the excluded range %08X-%08X were dropped\n";
// The address comes before the count here, the reverse of the dropped-byte texts. The two differ
// in size, so swapped arguments would be misread.
inline constexpr char set_replaced_note_format[] = "Note: --set at %08X replaced %llu data bytes\n";
// Each * takes an int width ahead of its value, making six arguments in all. With sum16, 0, FF, 4,
// 1A and 100 the note reads "sum16 of 00000000-000000FF is 001A, stored at 00000100".
inline constexpr char check_note_format[] = "Note: %s of %08X-%08X is %0*X, stored at %08X\n";
inline constexpr char check_replaced_warning_format[] = "Warning: the %s at %08X replaced %llu data bytes\n";
inline constexpr char completed_note_format[] = "Note: %u fill bytes completed the last word\n";
inline constexpr char lane_note_format[] = "Note: lane %u of %u: %u bytes, sum %08X, crc32 %08X\n";
// %u is enough for this count, as --set takes at most 256 bytes; a 64-bit count would need a cast.
inline constexpr char set_outside_failure_format[] = "--set at %08X: %u bytes do not fit in the window %08X-%08X!\n";
inline constexpr char check_outside_failure_format[] = "--crc at %08X: the %s does not fit in the window %08X-%08X!\n";
inline constexpr char check_range_outside_failure_format[] =
    "--crc at %08X: the range %08X-%08X does not fit in the window %08X-%08X!\n";
// Storing the value inside its own range would change the bytes it was computed from. A crc32 at
// 100 over 0-1FF would overwrite 100-103, so the stored value would no longer be that of the
// range.
inline constexpr char check_inside_range_failure_format[] =
    "--crc at %08X: the %s would lie inside the range %08X-%08X it covers!\n";
// The default range runs from the window's base to AT - 1, which is empty when AT is the base, as
// for --crc=crc32,8000 with --window=8000.
inline constexpr char check_no_range_failure_format[] =
    "--crc at %08X: no byte of the window lies below it; give FROM,TO!\n";
inline constexpr char line_file_format[] = " of %s";  // after "on line N" when a run reads several files
// The data count can be smaller than the length, since a region may have gaps. The order is base,
// length, count, first address, last address.
inline constexpr char region_note_format[] = "Note: --window=%08X,%X holds the %llu data bytes of %08X-%08X\n";
// 256 MiB is hex 10000000, the largest LENGTH that --window accepts, so this limit and
// window_length_problem must change together.
inline constexpr char span_refusal[] = "Not converted: the data spans more than 256 MiB; give --window!\n";
// The two middle strings meet without a space, so a second one such as info_guessed has to bring
// its own. When there is nothing to add it must be an empty string, not a null pointer.
inline constexpr char read_file_format[] = "Read %s: %s%s, %llu data bytes\n";
inline constexpr char binary_title[] = "binary";
// One overlap can give both this warning and the note below: 11 22 laid over 11 33 has one equal
// byte and one different byte.
inline constexpr char overlap_warning_format[] =
    "Warning: %llu data bytes of %s overwrote different bytes of %s, the first at %08X\n";
inline constexpr char overlap_note_format[] = "Note: %llu data bytes of %s were the same as %s's, the first at %08X\n";
// An address plus the file's size may reach 100000000 but not pass it: from FFFFFFF0 there is room
// for 16 bytes, and a 17th would have no 32-bit address.
inline constexpr char binary_too_large[] = "Input BIN file too large for 32-bit addresses !\n";
inline constexpr char check_too_wide_failure_format[] =
    "--crc at %08X: the range and the value span more than %X bytes!\n";
inline constexpr char check_mismatch_warning_format[] =
    "Warning: the %s at %08X is not that of its range, with gaps of 00 or FF alike\n";
// The hex file does not tell what its gaps were filled with, and the value depends on it: a byte
// 01 and one gap sum to 0001 with 00 but to 0100 with FF. This text names the fill that matches;
// the one above is for when neither does.
inline constexpr char check_fill_mismatch_warning_format[] =
    "Warning: the %s at %08X is not that of its range; gaps filled with %02X give the stored value\n";
// The leading newline ends a line left open by a text such as wait; the bell comes after the last
// newline.
inline constexpr char disk_full_bell[] = "\nDisk full !\n\a";
inline constexpr char strict_refusal[] = "Not converted: warnings and --strict!\n";
inline constexpr char convert_complete[] = "Convert complete \n";

inline constexpr char format_not_guessed[] = "Hex format not recognized: give its letter!\n";
inline constexpr char info_format_format[] = "format: %s%s\n";
inline constexpr char info_guessed[] = " (guessed)";
inline constexpr char info_data_format[] = "data: %08X-%08X %llu bytes\n";
// Two 16-bit halves, segment and offset, not one linear address: 1234:0010 stands for 12340 + 10 =
// 12350.
inline constexpr char info_segment_start_format[] = "start: %04X:%04X (03 record)\n";
// Shorter addresses are padded to eight digits: the four-digit 0100 of an S9 record shows as
// 00000100.
inline constexpr char info_start_format[] = "start: %08X (%s record)\n";
inline constexpr char info_sum_format[] = "sum: %08X\n";
inline constexpr char info_crc_format[] = "crc32: %08X\n";
// Both values need their own width argument directly before them, even though the two widths are
// equal for one kind.
inline constexpr char info_check_format[] = "crc: %s at %08X stored %0*X, computed %0*X\n";
inline constexpr char info_window_format[] = "window: --window=%08X,%X\n";

inline constexpr char program_name[] = "hex-to-image";
// The word is spelled out again in window_base_problem and in usage, so a change has to reach all
// three.
inline constexpr char lowest_word[] = "lowest";
inline constexpr char all_word[] = "all";
inline constexpr char window_base_problem[] = "BASE must be hex digits or lowest";
inline constexpr char window_length_problem[] = "LENGTH must be hex digits from 1 to 10000000";
inline constexpr char fill_problem[] = "the fill byte must be 1 or 2 hex digits";
inline constexpr char exclude_problem[] = "FROM,TO must be two hex addresses, FROM at most TO";
// Two digits a byte means an even number of digits, at most 512: ABC is refused, 0ABC is two
// bytes.
inline constexpr char set_problem[] = "AT,HEXBYTES must be a hex address and 1 to 256 bytes of two hex digits each";
inline constexpr char crc_kind_problem[] = "KIND must be crc32, crc32be, stm32, sum16 or sum16be";
inline constexpr char crc_problem[] = "KIND,AT[,FROM,TO] must have hex addresses, FROM at most TO";
inline constexpr char swap_problem[] = "the word must be 2 or 4 bytes";
// K counts from 0, as K + W may equal N: 4,2,2 takes the last two bytes of every four, while 4,3,2
// is refused because 3 + 2 is more than 4.
inline constexpr char lane_problem[] = "N,K[,W] must have N 2, 4 or 8 and K + W at most N (W from 1, default 1)";
inline constexpr char info_arguments_problem[] = "--info takes at most two arguments, INPUT and FORMAT";
inline constexpr char info_options_problem[] =
    "--info reads every address; --window and --pad do not go with it, --fill only with --crc";
inline constexpr char info_edits_problem[] =
    "--info edits nothing; --exclude, --set, --swap and --lane do not go with it (--crc checks)";
inline constexpr char info_added_problem[] = "--info --crc checks one file; --add and --add-binary do not go with it";
inline constexpr char binary_input_problem[] = "ADDRESS,FILE must have a hex address, a comma and a file name";
inline constexpr char compare_arguments_problem[] = "--compare takes at most two arguments, INPUT and FORMAT";
inline constexpr char compare_info_problem[] = "--compare and --info do not go together";
inline constexpr char compare_options_problem[] =
    "--compare writes no file; --pad, --add and --add-binary do not go with it";
inline constexpr char compare_edits_problem[] =
    "--compare edits nothing; --exclude, --set, --crc, --swap and --lane do not go with it";
inline constexpr char compare_same_format[] = "same: %llu bytes\n";
inline constexpr char compare_differ_format[] = "differ: %08X-%08X %llu bytes (first %02X at %s, %02X at %s)\n";
// For bytes that one side lacks when no --fill is given; with --fill=XX they are compared with XX
// instead.
inline constexpr char compare_only_format[] = "only in %s: %08X-%08X %llu bytes\n";
inline constexpr char compare_more_format[] = "...and %llu more ranges\n";
// This and the next two make parts of a longer line, so they carry no newline. A hex input is
// located by line, a raw one by its hex offset, and a byte that came from --fill has no place in
// the file.
inline constexpr char compare_line_format[] = "%s line %llu";
inline constexpr char compare_offset_format[] = "%s offset %llX";
inline constexpr char compare_fill_format[] = "%s (fill)";
// One string joined from its pieces, so each printed line needs its own \n. It repeats limits and
// words that the problem texts above also state, such as 10000000, 256 bytes and the --crc kinds;
// they must be kept in step.
inline constexpr char usage[] =
    "Usage: hex-to-image [INPUT [OUTPUT [FORMAT [FILL]]]]\n"
    "       hex-to-image OPTION... [--] [INPUT [OUTPUT [FORMAT [FILL]]]]\n"
    "       hex-to-image --info [--quiet] [--strict] [--crc=... [--fill=XX]] [--]\n"
    "                    [INPUT [FORMAT]]\n"
    "       hex-to-image --compare=OTHER [OPTION...] [--] [INPUT [FORMAT]]\n"
    "       hex-to-image --help | -h | --version\n"
    "\n"
    "Reads a hex object file into a 64 KB image and writes the image, from\n"
    "address 0 up to the highest address the file names, as a raw binary file.\n"
    "\n"
    "Arguments, in this order; whatever is left out is asked for, and an empty\n"
    "answer keeps the default shown in square brackets:\n"
    "  INPUT   the hex file to read (no default: asked until answered);\n"
    "          - is standard input\n"
    "  OUTPUT  the binary file to write (default: INPUT's own name up to its\n"
    "          first '.', in INPUT's folder, then .BIN); - is standard output\n"
    "  FORMAT  the format letter, either case, first character only (default I):\n"
    "            I Intel HEX   M Motorola S1   T Tektronix hex\n"
    "            X TI SDSMAC   S straight hex  D ZK40 hex\n"
    "  FILL    unused bytes: 2 fills them with FF, anything else with 00\n"
    "          (default 1)\n"
    "With five or more arguments none is used.\n"
    "\n"
    "Options, in front of INPUT (addresses and lengths in hex, 0x allowed):\n"
    "  --window=BASE[,LENGTH]  place bytes by their full address; the image holds\n"
    "                          BASE (hex, or lowest) up to BASE + LENGTH (default\n"
    "                          10000, at most 10000000; all: up to the highest\n"
    "                          data address)\n"
    "  --pad                   write the whole window, unused bytes filled\n"
    "  --fill=XX               the fill byte (1 or 2 hex digits); FILL is not asked\n"
    "  --quiet                 print only the prompts asked; messages go to\n"
    "                          standard error\n"
    "  --strict                keep no output after a warning (exit status 2)\n"
    "  --exclude=FROM,TO       drop the data at FROM to TO (both included) while\n"
    "                          reading; repeatable\n"
    "  --set=AT,HEXBYTES       store 1 to 256 bytes, as written, from AT;\n"
    "                          repeatable\n"
    "  --crc=KIND,AT[,FROM,TO] store at AT the KIND of the image's bytes FROM to\n"
    "                          TO (default: the window's base to AT - 1): crc32,\n"
    "                          crc32be, stm32, sum16 or sum16be; repeatable\n"
    "  --swap=W                reverse every W-byte word (2 or 4)\n"
    "  --lane=N,K[,W]          write of every N bytes (2, 4 or 8) only the W\n"
    "                          bytes from K (W default 1), after --swap\n"
    "  --add=FILE              read FILE (its format guessed) into the image\n"
    "                          before INPUT; repeatable; without --window the\n"
    "                          window is lowest,all\n"
    "  --add-binary=ADDRESS,FILE\n"
    "                          read the raw FILE into the image from ADDRESS;\n"
    "                          repeatable\n"
    "  --compare=OTHER         write no file; tell where OTHER and INPUT differ\n"
    "                          (exit status 0 same, 3 differ); --fill=XX\n"
    "                          compares a byte one side lacks with XX\n"
    "  --compare-binary=ADDRESS,FILE\n"
    "                          --compare with the raw FILE at ADDRESS\n"
    "  --info                  write no file; tell what INPUT holds: its format\n"
    "                          (guessed without FORMAT), data ranges, start\n"
    "                          address, sum, CRC-32 and the window that holds it;\n"
    "                          with --crc, check the value stored at AT against\n"
    "                          its range, gaps as --fill (FF without it)\n"
    "\n"
    "Exit status: 0 when the conversion is complete, 1 after a failure message,\n"
    "2 when --strict kept no output because of a warning, 3 when --compare found\n"
    "a difference.\n";

inline constexpr char intel_banner[] = "INTEL Hex to Binary converter\n";
// S1 fits a reading without a window; with one, the same reader also takes S2 and S3 records.
inline constexpr char motorola_banner[] = "MOTOROLA S1 Hex to Binary converter\n";
inline constexpr char tektronix_banner[] = "TEKTRONICS Hex to Binary converter\n";
inline constexpr char ti_tagged_banner[] = "TI SDSMAC CODE 90 Hex to Binary converter\n";
inline constexpr char straight_banner[] = "Straight Hex to Binary converter\n";
inline constexpr char zk40_banner[] = "ZK40 Hex to Binary converter\n";

}  // namespace hex_to_image_text
