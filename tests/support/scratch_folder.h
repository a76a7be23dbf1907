// A fresh folder per test, removed afterwards, with helpers to read and
// write whole files in it.
#pragma once

#include <string>

struct scratch_folder {
  scratch_folder();
  ~scratch_folder();
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;

  std::string path(const std::string& name) const { return root + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;  // empty if missing
  bool exists(const std::string& name) const;

  std::string root;
};

// The whole file, or nothing if it cannot be read.
std::string read_file(const std::string& path);

// Bytes 0, 1, 2, ... of the given length, wrapping at 256; or seeded noise.
std::string counting_bytes(std::size_t length, unsigned first = 0);
std::string random_bytes(std::size_t length, unsigned seed);
