#include "hex_field.h"

std::uint16_t parse_hex16(const char* text) { return static_cast<std::uint16_t>(parse_hex_prefix(text, hex16_digits)); }

std::uint32_t parse_hex32(const char* text) { return parse_hex_prefix(text, hex32_digits); }
