/*
 * Turns the values of the edit options into settings, then applies those settings to an image
 * already in memory. Each parser splits its value at commas and changes the settings only once the
 * whole value has passed. edit_image then runs sets, checks, swap and lane in turn over one shared
 * image, length and report, so each step works on what the step before left. Checks go through
 * place_check, which turns addresses into image offsets, before any value is computed or stored.
 * Swap and lane may reallocate the image bytes, so pointers into them must be taken again
 * afterwards.
 */
#include "image_edits.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crc32.h"
#include "hex_field.h"
#include "messages.h"
#include "options.h"

namespace text = hex_to_image_text;

namespace {

constexpr std::size_t sum16_mask = 0xFFFF;
constexpr std::size_t most_lane_count = 8;
// Room past the window for the words that a swap and a lane complete.
constexpr std::uint32_t completion_room = 16;

struct kind_name {
  check_kind kind;
  const char* name;
};

// One table serves both directions: parse_crc_value looks a name up here and name_check_kind looks
// a kind up. A kind without a row could not be chosen by an option and would be named "" in
// messages.
constexpr kind_name kind_names[] = {
    {check_kind::crc32, "crc32"}, {check_kind::crc32be, "crc32be"}, {check_kind::stm32, "stm32"},
    {check_kind::sum16, "sum16"}, {check_kind::sum16be, "sum16be"},
};

// Empty fields are kept: "a,,b" gives "a", "" and "b", and a trailing comma gives an empty last
// field. Even an empty value gives one empty field, so callers may read fields[0] without asking
// the size.
std::vector<std::string> split_fields(const std::string& value) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma = value.find(','); comma != std::string::npos; comma = value.find(',', start)) {
    fields.push_back(value.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(value.substr(start));
  return fields;
}

// Two hex addresses, the first at most the second.
bool parse_address_range(const std::string& first_text, const std::string& last_text, std::uint32_t& first,
                         std::uint32_t& last) {
  // Equal addresses pass and mean a range of one byte. find_check_range relies on this order when
  // it computes to - from + 1.
  return parse_hex_value(first_text, first) && parse_hex_value(last_text, last) && first <= last;
}

// 1 to most_set_bytes pairs of hex digits, nothing else.
bool parse_byte_pairs(const std::string& digits, std::vector<std::uint8_t>& bytes) {
  // The length is settled first, so the loop can read digits[i + 1] without another test. The
  // upper limit is 512 digits for 256 bytes.
  if (digits.empty() || digits.size() % 2 != 0 || digits.size() > 2 * most_set_bytes) return false;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const std::uint8_t high = hex_digit_value(digits[i]);
    const std::uint8_t low = hex_digit_value(digits[i + 1]);
    if (high == no_hex_digit || low == no_hex_digit) return false;
    // "0AFF" becomes 0x0A, 0xFF. Pairs before a bad one stay in bytes, so a caller must discard
    // the vector when the result is false.
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

// The values pass through C varargs, so each must have exactly the type its format names; that is
// why callers cast 64-bit counts to unsigned long long and addresses to unsigned. A line longer
// than 255 characters is cut, not overrun.
std::string format_line(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

void add_note(edit_report& report, const std::string& line) { report.messages.push_back({false, line}); }

unsigned as_address(full_address address) { return static_cast<unsigned>(address); }

unsigned window_last(const image_buffer& image) { return as_address(image.base + image.size - 1); }

// The image offset of count bytes from address, when all of them lie in the
// window.
bool find_window_offset(const image_buffer& image, full_address address, std::uint64_t count, std::uint32_t& offset) {
  // The order of the tests keeps the subtractions from wrapping: address is known to be at least
  // base, then the offset to be below size, before the room left is computed. With base 0x1000 and
  // size 0x100, address 0x10FE has offset 0xFE and room for 2 bytes, so a count of 2 fits and a
  // count of 4 does not.
  if (address < image.base || address - image.base >= image.size || count > image.size - (address - image.base)) {
    return false;
  }
  offset = static_cast<std::uint32_t>(address - image.base);
  return true;
}

// Counts what is_written reports. The edits do not mark the offsets they store to, so bytes put by
// an earlier set or check do not count as replaced.
std::uint64_t count_written(const image_buffer& image, std::uint32_t offset, std::uint32_t count) {
  std::uint64_t written = 0;
  for (std::uint32_t i = 0; i < count; ++i) written += is_written(image, offset + i) ? 1U : 0U;
  return written;
}

// Only ever raises: an edit that ends below the current length leaves the output as long as it
// was.
void raise_length(std::uint32_t& length, std::uint32_t end) { length = std::max(length, end); }

bool store_setting(image_buffer& image, std::uint32_t& length, const byte_setting& setting, edit_report& report) {
  const auto count = static_cast<std::uint32_t>(setting.bytes.size());
  std::uint32_t offset = 0;
  if (!find_window_offset(image, setting.at, count, offset)) {
    report.failure =
        format_line(text::set_outside_failure_format, setting.at, count, as_address(image.base), window_last(image));
    return false;
  }
  const std::uint64_t replaced = count_written(image, offset, count);
  std::memcpy(image.bytes.get() + offset, setting.bytes.data(), count);
  raise_length(length, offset + count);
  if (replaced != 0) {
    add_note(report,
             format_line(text::set_replaced_note_format, setting.at, static_cast<unsigned long long>(replaced)));
  }
  return true;
}

// The range a check covers, or a failure line.
bool find_check_range(const image_buffer& image, const check_setting& check, check_place& place, std::string& failure) {
  const full_address at = check.at;
  // Without a given range the check covers everything from the base up to the byte before it, so
  // at the base itself there would be nothing to cover. Past this test at - 1 cannot fall below
  // the base.
  if (!check.range_given && at <= image.base) {
    failure = format_line(text::check_no_range_failure_format, check.at);
    return false;
  }
  const full_address from = check.range_given ? check.from : image.base;
  // With base 0x8000 and a check at 0x80FC, the range is 0x8000 to 0x80FB, 0xFC bytes.
  const full_address to = check.range_given ? check.to : at - 1;
  if (!find_window_offset(image, from, to - from + 1, place.offset)) {
    failure = format_line(text::check_range_outside_failure_format, check.at, as_address(from), as_address(to),
                          as_address(image.base), window_last(image));
    return false;
  }
  // Refuses overlap of the value's bytes with the range, since storing the value would change the
  // data it was computed from. For a 4-byte value and a range from 0x1000, a check at 0x0FFC ends
  // at 0x1000 and is taken, while one at 0x0FFE ends at 0x1002 and is refused. The sums are
  // 64-bit, so they do not wrap at the top of the address space.
  if (at <= to && at + count_check_bytes(check.kind) > from) {
    failure = format_line(text::check_inside_range_failure_format, check.at, name_check_kind(check.kind),
                          as_address(from), as_address(to));
    return false;
  }
  // The narrowing loses nothing: find_window_offset has already held the count to the image's
  // 32-bit size.
  place.count = static_cast<std::uint32_t>(to - from + 1);
  return true;
}

bool is_big_endian(check_kind kind) { return kind == check_kind::crc32be || kind == check_kind::sum16be; }

// Writes one byte per step, so the result does not depend on the host's byte order. The value
// 0x1234 is stored as 34 12 for sum16 and as 12 34 for sum16be. read_check_value must use the same
// shifts to get it back.
void put_check_value(std::uint8_t* target, check_kind kind, std::uint32_t value) {
  const std::uint32_t width = count_check_bytes(kind);
  for (std::uint32_t i = 0; i < width; ++i) {
    const std::uint32_t shift = 8 * (is_big_endian(kind) ? width - 1 - i : i);
    target[i] = static_cast<std::uint8_t>(value >> shift);
  }
}

bool store_check(image_buffer& image, std::uint32_t& length, std::uint8_t fill, const check_setting& check,
                 edit_report& report) {
  check_place place;
  if (!place_check(image, check, place, report.failure)) return false;
  const char* name = name_check_kind(check.kind);
  const std::uint32_t width = count_check_bytes(check.kind);
  // Only the note is made here; compute_stm32_crc supplies the fill bytes itself and the image is
  // not extended. A range of 10 bytes leaves 2 over, so the note says 2 were added.
  if (check.kind == check_kind::stm32 && place.count % stm32_word_bytes != 0) {
    add_note(report, format_line(text::completed_note_format, stm32_word_bytes - place.count % stm32_word_bytes));
  }
  const std::uint32_t value = compute_check_value(check.kind, image.bytes.get() + place.offset, place.count, fill);
  const std::uint64_t replaced = count_written(image, place.at_offset, width);
  put_check_value(image.bytes.get() + place.at_offset, check.kind, value);
  // Done before the next check runs, so a later check may cover this value, and the output always
  // includes it.
  raise_length(length, place.at_offset + width);
  const full_address first = image.base + place.offset;
  add_note(report, format_line(text::check_note_format, name, as_address(first), as_address(first + place.count - 1),
                               static_cast<int>(2 * width), value, check.at));
  if (replaced != 0) {
    report.messages.push_back({true, format_line(text::check_replaced_warning_format, name, check.at,
                                                 static_cast<unsigned long long>(replaced))});
  }
  return true;
}

// Completes the output to a multiple of word bytes with the fill (past the
// window when it must, into memory kept for that).
bool complete_last_word(image_buffer& image, std::uint32_t& length, std::uint32_t word, std::uint8_t fill,
                        edit_report& report) {
  // A length of 10 with words of 4 leaves a rest of 2, so 2 fill bytes are added and the length
  // becomes 12. A length that is already a multiple, 0 included, is left alone without a note.
  const std::uint32_t rest = length % word;
  if (rest == 0) return true;
  const std::uint32_t added = word - rest;
  if (length + added > image.size) {
    // realloc fits because this memory comes from calloc and is freed with free. When it fails the
    // old block is still valid and still owned by the image. image.size stays the window's size,
    // so after this length may be larger than it.
    auto* grown = static_cast<std::uint8_t*>(std::realloc(image.bytes.get(), image.size + completion_room));
    if (grown == nullptr) return false;
    (void)image.bytes.release();  // realloc took it
    // Without the release before it, reset would free the old block a second time.
    image.bytes.reset(grown);
  }
  std::memset(image.bytes.get() + length, fill, added);
  length += added;
  add_note(report, format_line(text::completed_note_format, added));
  return true;
}

bool swap_words(image_buffer& image, std::uint32_t& length, std::uint32_t width, std::uint8_t fill,
                edit_report& report) {
  if (!complete_last_word(image, length, width, fill, report)) return false;
  // Taken after the completion, which may have moved the bytes.
  std::uint8_t* bytes = image.bytes.get();
  // The length is now a multiple of width, so the last reversal ends exactly at it. With width 4,
  // 11 22 33 44 becomes 44 33 22 11.
  for (std::uint32_t i = 0; i < length; i += width) std::reverse(bytes + i, bytes + i + width);
  return true;
}

bool select_lane(image_buffer& image, std::uint32_t& length, const lane_setting& lane, std::uint8_t fill,
                 edit_report& report) {
  if (!complete_last_word(image, length, lane.count, fill, report)) return false;
  std::uint8_t* bytes = image.bytes.get();
  const std::uint32_t groups = length / lane.count;
  // Each lane's bytes move down, never past bytes still to be read.
  for (std::uint32_t group = 0; group < groups; ++group) {
    // With count 4, first 1 and width 1, a length of 8 gives 2 groups: byte 1 moves to 0 and byte
    // 5 to 1, and the output is 2 bytes long. It has to be memmove, because source and target
    // overlap in the first group when, say, first is 1 and width is 2.
    std::memmove(bytes + group * lane.width, bytes + group * lane.count + lane.first, lane.width);
  }
  length = groups * lane.width;
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < length; ++i) sum += bytes[i];
  // The sum and the CRC cover the kept lane only, as the length is already cut. The sum is 32-bit
  // and wraps. The line goes to after_writing, not to messages.
  report.after_writing =
      format_line(text::lane_note_format, lane.first, lane.count, length, sum, update_crc32(0, bytes, length));
  return true;
}

// CRC-32/MPEG-2 one byte at a time, most significant bit first.
constexpr std::array<std::uint32_t, 256> make_stm32_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t value = 0; value < 256; ++value) {
    std::uint32_t crc = value << 24;
    // Each step shifts out the top bit and applies the polynomial when that bit was set. For value
    // 1 the bit reaches the top after seven shifts, and the eighth leaves the polynomial itself,
    // 0x04C11DB7, as table[1].
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000) != 0 ? crc << 1 ^ stm32_polynomial : crc << 1;
    table[value] = crc;
  }
  return table;
}

constexpr auto stm32_table = make_stm32_table();

// The STM32 CRC unit: each 32-bit little-endian word fed most significant
// byte first.
std::uint32_t compute_stm32_crc(const std::uint8_t* bytes, std::size_t count, std::uint8_t fill) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t word = 0; word < count; word += stm32_word_bytes) {
    // Counts 3, 2, 1, 0: the test reads i before lowering it, which keeps the unsigned index from
    // wrapping. For the bytes 01 02 03 04 05 and fill FF the order fed is 04 03 02 01, then FF FF
    // FF 05.
    for (std::size_t i = stm32_word_bytes; i-- > 0;) {
      const std::uint8_t byte = word + i < count ? bytes[word + i] : fill;
      crc = crc << 8 ^ stm32_table[(crc >> 24 ^ byte) & 0xFF];
    }
  }
  // No final inversion, so a count of 0 gives the start value 0xFFFFFFFF.
  return crc;
}

}  // namespace

bool has_image_edits(const edit_settings& edits) {
  return !edits.sets.empty() || !edits.checks.empty() || edits.swap_width != 0 || edits.lane.count != 0;
}

const char* parse_exclude_value(const std::string& value, edit_settings& edits) {
  const std::vector<std::string> fields = split_fields(value);
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  if (fields.size() != 2 || !parse_address_range(fields[0], fields[1], first, last)) return text::exclude_problem;
  edits.excluded.push_back({first, last, 0});
  return nullptr;
}

const char* parse_set_value(const std::string& value, edit_settings& edits) {
  const std::vector<std::string> fields = split_fields(value);
  byte_setting setting;
  if (fields.size() != 2 || !parse_hex_value(fields[0], setting.at) || !parse_byte_pairs(fields[1], setting.bytes)) {
    return text::set_problem;
  }
  edits.sets.push_back(std::move(setting));
  return nullptr;
}

const char* parse_crc_value(const std::string& value, edit_settings& edits) {
  const std::vector<std::string> fields = split_fields(value);
  check_setting check;
  const auto named = std::find_if(std::begin(kind_names), std::end(kind_names),
                                  [&](const kind_name& row) { return fields[0] == row.name; });
  // The kind is judged before the number of fields, so an unknown name gets its own message even
  // when the rest is wrong too.
  if (named == std::end(kind_names)) return text::crc_kind_problem;
  check.kind = named->kind;
  check.range_given = fields.size() == 4;
  // The field count is tested first, so fields[1] is read only when it exists. Two fields leave
  // the range to be derived later, four give it, and three are refused.
  if ((fields.size() != 2 && !check.range_given) || !parse_hex_value(fields[1], check.at) ||
      (check.range_given && !parse_address_range(fields[2], fields[3], check.from, check.to))) {
    return text::crc_problem;
  }
  edits.checks.push_back(check);
  return nullptr;
}

const char* parse_swap_value(const std::string& value, edit_settings& edits) {
  if (value != "2" && value != "4") return text::swap_problem;
  edits.swap_width = value == "2" ? 2 : 4;
  return nullptr;
}

const char* parse_lane_value(const std::string& value, edit_settings& edits) {
  const std::vector<std::string> fields = split_fields(value);
  lane_setting lane;
  // The tests depend on their order: the count must be parsed before it can limit first and width.
  // count & (count - 1) is 0 only for powers of two, which leaves 2, 4 and 8. "4,2,2" is taken
  // because 2 + 2 is 4; "4,3,2" reaches 5 and is refused. With two fields the width stays 1.
  if (fields.size() < 2 || fields.size() > 3 || !parse_decimal_value(fields[0], 2, most_lane_count, lane.count) ||
      (lane.count & (lane.count - 1)) != 0 || !parse_decimal_value(fields[1], 0, lane.count - 1, lane.first) ||
      (fields.size() == 3 && !parse_decimal_value(fields[2], 1, lane.count, lane.width)) ||
      lane.first + lane.width > lane.count) {
    return text::lane_problem;
  }
  edits.lane = lane;
  return nullptr;
}

const char* name_check_kind(check_kind kind) {
  for (const kind_name& row : kind_names) {
    if (row.kind == kind) return row.name;
  }
  return "";
}

std::uint32_t count_check_bytes(check_kind kind) {
  return kind == check_kind::sum16 || kind == check_kind::sum16be ? 2 : 4;
}

// The big-endian kinds give the same value as their plain ones; only put_check_value and
// read_check_value tell them apart. fill matters to stm32 alone.
std::uint32_t compute_check_value(check_kind kind, const std::uint8_t* bytes, std::size_t count, std::uint8_t fill) {
  switch (kind) {
    case check_kind::crc32:
    case check_kind::crc32be: return update_crc32(0, bytes, count);
    case check_kind::stm32: return compute_stm32_crc(bytes, count, fill);
    case check_kind::sum16:
    case check_kind::sum16be: break;
  }
  std::size_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
  // A sum of 0x1FFFE gives 0xFFFE.
  return static_cast<std::uint32_t>(sum & sum16_mask);
}

// On failure place may be partly filled, so it is to be used only when the result is true.
bool place_check(const image_buffer& image, const check_setting& check, check_place& place, std::string& failure) {
  if (!find_window_offset(image, check.at, count_check_bytes(check.kind), place.at_offset)) {
    failure = format_line(text::check_outside_failure_format, check.at, name_check_kind(check.kind),
                          as_address(image.base), window_last(image));
    return false;
  }
  return find_check_range(image, check, place, failure);
}

std::uint32_t read_check_value(const image_buffer& image, check_kind kind, std::uint32_t at_offset) {
  const std::uint32_t width = count_check_bytes(kind);
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < width; ++i) {
    const std::uint32_t shift = 8 * (is_big_endian(kind) ? width - 1 - i : i);
    // Widened before the shift, since a promoted int would push a high byte into its sign bit at a
    // shift of 24.
    value |= std::uint32_t{image.bytes[at_offset + i]} << shift;
  }
  return value;
}

// Checks run after the sets so that they cover the set bytes, and before the swap, so a stored
// check value is swapped along with the data. A refusal returns at once and leaves earlier edits
// in the image. The memory status comes without a failure line in the report.
edit_status edit_image(image_buffer& image, std::uint32_t& length, std::uint8_t fill, const edit_settings& edits,
                       edit_report& report) {
  for (const byte_setting& setting : edits.sets) {
    if (!store_setting(image, length, setting, report)) return edit_status::refused;
  }
  for (const check_setting& check : edits.checks) {
    if (!store_check(image, length, fill, check, report)) return edit_status::refused;
  }
  if (edits.swap_width != 0 && !swap_words(image, length, edits.swap_width, fill, report)) {
    return edit_status::insufficient_memory;
  }
  if (edits.lane.count != 0 && !select_lane(image, length, edits.lane, fill, report)) {
    return edit_status::insufficient_memory;
  }
  return edit_status::edited;
}

// Goes by the image's own ranges, where overlapping ones have been merged, so there may be fewer
// notes than options. A range that dropped nothing still gets its note, with a count of 0.
void report_excluded_ranges(const image_buffer& image, edit_report& report) {
  for (const excluded_range& range : image.excluded) {
    add_note(report, format_line(text::excluded_note_format, static_cast<unsigned long long>(range.dropped),
                                 as_address(range.first), as_address(range.last)));
  }
}
