// The readers of hex-to-image written once more, as plainly as their rules
// read: lines split byte by byte, every field copied out and parsed with
// the codec, every byte stored one at a time, nothing counted but the bytes
// beyond 64 KB. The fuzz targets hold the real readers, with all their
// fast paths and checks, to the same image, extent and dropped count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct plain_image {
  std::vector<std::uint8_t> bytes;
  std::uint64_t dropped = 0;
};

// Reads input as the reader of the format letter does, into image (which
// holds the fill on entry), and gives its extent (at most 64 KB). False, with nothing
// read, for a letter that has no plain reader here: each reader of the
// format table needs its plain twin.
bool read_plainly(char letter, const std::string& input, plain_image& image, std::uint32_t& extent);
