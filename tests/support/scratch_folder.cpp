/*
 * Creates the folder on construction and removes it with all its contents on destruction; in
 * between, the methods join names to root. Files are opened in binary mode, so line ends and byte
 * counts stay exact on Windows too.
 */
#include "scratch_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

// A new folder of a random name under the system's temporary folder
// (standard C++ only, so the same helper serves the Windows build).
scratch_folder::scratch_folder() {
  std::random_device entropy;
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = std::filesystem::temp_directory_path() / ("hex-test-" + std::to_string(entropy()));
    // False means the name is already taken or creation failed; either way another name is tried,
    // so a folder that already exists is never adopted.
    if (std::filesystem::create_directory(candidate, error)) {
      root = candidate.generic_string();
      return;
    }
  }
}

scratch_folder::~scratch_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

void scratch_folder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path(name), std::ios::binary) << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string scratch_folder::read(const std::string& name) const { return read_file(path(name)); }

// Looks at the name itself without following a link, so a link whose target is missing still
// exists.
bool scratch_folder::exists(const std::string& name) const {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path(name), ignored));
}

// Counting from 0xFF for three bytes gives FF 00 01.
std::string counting_bytes(std::size_t length, unsigned first) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((first + i) & 0xFF);
  return bytes;
}

// The standard fixes this generator's sequence, so a seed gives the same bytes on every system.
std::string random_bytes(std::size_t length, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(length, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}
