#include "readers.h"

namespace {

char fold_to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

const hex_format* find_format(char format_letter) {
  const char letter = fold_to_upper(format_letter);
  for (const auto& format : hex_formats) {
    if (format.letter == letter) return &format;
  }
  return nullptr;
}
