#include "readers.h"

namespace {

struct reader_entry {
  char letter;
  reader_function reader;
};

constexpr reader_entry reader_table[] = {
    {'I', read_intel},     {'M', read_motorola_s1}, {'T', read_tektronix},
    {'X', read_ti_tagged}, {'S', read_straight},    {'D', read_zk40},
};

char fold_to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

reader_function find_reader(char format_letter) {
  const char letter = fold_to_upper(format_letter);
  for (const auto& entry : reader_table) {
    if (entry.letter == letter) return entry.reader;
  }
  return nullptr;
}
