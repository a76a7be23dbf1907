// The end of the 32-bit address space, where both programs stop: no record
// field holds an address beyond it, so image-to-hex refuses a byte there and
// hex-to-image's running addresses stop there instead of wrapping to 0.
#pragma once

#include <cstdint>

// One past the highest load address a record can express.
constexpr std::uint64_t address_space_end = std::uint64_t{1} << 32;
