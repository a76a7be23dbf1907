/*
 * Supplies parse_hex32 as parse_hex_prefix with a limit of eight characters.
 */
#include "hex_field.h"

std::uint32_t parse_hex32(const char* text) { return parse_hex_prefix(text, hex32_digits); }
