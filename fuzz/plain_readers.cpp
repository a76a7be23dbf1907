/*
 * Decodes six hex text formats into a 64 KB image by the simplest route, as a reference to compare
 * other readers with. read_plainly splits the input into lines and hands them to the reader for
 * the format letter. Each reader cuts fields out with at and field, passes bytes to store, which
 * counts those beyond the image, and returns how far the addresses reached. That reach may lie
 * past the image, and read_plainly caps it at the end.
 */
#include "plain_readers.h"

#include "hex_field.h"

namespace {

constexpr std::size_t longest_line = 65535;
constexpr std::uint32_t image_bytes = 65536;

// Lines end at an LF or at a CR that no LF follows, at most 65,535
// characters; a 0x00 byte ends a line's text.
std::vector<std::string> split_lines(const std::string& input) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < input.size()) {
    std::string line;
    // A line that reaches the limit is cut there, and its remaining characters start the next
    // line. A CR before an LF does not end the line, so the pair stays together unless the limit
    // falls between them.
    while (at < input.size() && line.size() < longest_line) {
      const char c = input[at++];
      line += c;
      if (c == '\n') break;
      if (c == '\r' && (at == input.size() || input[at] != '\n')) break;
    }
    const std::size_t nul = line.find('\0');
    // Only the text is cut at the 0x00; the characters behind it up to the line end are already
    // consumed and do not form a line of their own.
    lines.push_back(nul == std::string::npos ? line : line.substr(0, nul));
  }
  return lines;
}

// Past the end it gives '\0', which matches no tag or record digit, so the readers can test
// positions in short lines without checking the length.
char at(const std::string& line, std::size_t position) { return position < line.size() ? line[position] : '\0'; }

std::uint32_t field(const std::string& line, std::size_t offset, std::size_t width) {
  std::string text;
  // A field that runs over the end of the line is shortened, or empty when it starts there;
  // parse_hex32 gets what is left.
  for (std::size_t i = 0; i < width && offset + i < line.size(); ++i) text += line[offset + i];
  return parse_hex32(text.c_str());
}

void store(plain_image& image, std::uint32_t address, std::uint32_t value) {
  // image.bytes must already hold image_bytes elements, since nothing here grows it.
  if (address < image_bytes) {
    image.bytes[address] = static_cast<std::uint8_t>(value);
  } else {
    ++image.dropped;
  }
}

std::uint32_t read_intel(const std::vector<std::string>& lines, plain_image& image) {
  std::uint32_t extent = 0;
  for (const auto& line : lines) {
    // A record may start anywhere in its line; the text before the first colon is ignored.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string record = line.substr(colon);
    if (at(record, 7) == '0' && at(record, 8) == '1') break;
    // Other record types are passed over, extended addresses included, so an address is just the
    // record's own four digits.
    if (at(record, 7) != '0' || at(record, 8) != '0') continue;
    const std::uint32_t count = field(record, 1, 2), address = field(record, 3, 4);
    for (std::uint32_t j = 0; j < count; ++j) store(image, address + j, field(record, 9 + 2 * j, 2));
    // 16 bytes at 0x0100 give an extent of 0x0110. A data record with count 0 still raises the
    // extent to its address.
    if (address + count > extent) extent = address + count;
  }
  return extent;
}

std::uint32_t read_motorola(const std::vector<std::string>& lines, plain_image& image) {
  std::int32_t extent = 0;
  for (const auto& line : lines) {
    std::size_t s = 0;
    while (s < line.size() && line[s] == ' ') ++s;
    const std::string record = line.substr(s);
    if (at(record, 0) != 'S') continue;
    if (at(record, 1) == '9') break;
    if (at(record, 1) != '1') continue;
    // The count includes two address bytes and the checksum: 0x13 leaves 16 data bytes. A count
    // below 3 turns negative, so the loop stores nothing, and the signed end at address 0 stays
    // below extent instead of wrapping to a huge value.
    const auto data_count = static_cast<std::int16_t>(static_cast<int>(field(record, 2, 2)) - 3);
    const std::uint32_t address = field(record, 4, 4);
    for (int j = 0; j < data_count; ++j)
      store(image, address + static_cast<std::uint32_t>(j), field(record, 8 + 2 * static_cast<std::size_t>(j), 2));
    const auto end =
        static_cast<std::int32_t>(address + static_cast<std::uint32_t>(static_cast<std::int32_t>(data_count)));
    if (end > extent) extent = end;
  }
  return static_cast<std::uint32_t>(extent);
}

std::uint32_t read_tektronix(const std::vector<std::string>& lines, plain_image& image) {
  std::int32_t extent = 0;
  for (const auto& line : lines) {
    if (at(line, 0) != '/') continue;
    // The two characters at offset 7 are not looked at, and no record ends the reading: one with
    // count 0 only raises the extent to its address.
    const std::uint32_t count = field(line, 5, 2), address = field(line, 1, 4);
    for (std::uint32_t j = 0; j < count; ++j) store(image, address + j, field(line, 9 + 2 * j, 2));
    const auto end = static_cast<std::int32_t>(address + count);
    if (end > extent) extent = end;
  }
  return static_cast<std::uint32_t>(extent);
}

std::uint32_t read_ti_tagged(const std::vector<std::string>& lines, plain_image& image) {
  // Kept across lines, so data tags on a new line go on where the last one stopped.
  std::uint32_t load_address = 0;
  std::int32_t extent = 0;
  for (const auto& line : lines) {
    if (at(line, 0) == ':') break;
    std::size_t position = 0;
    for (bool more = true; more;) {
      char tag = at(line, position);
      if (tag >= 'a' && tag <= 'z') tag = static_cast<char>(tag - 'a' + 'A');
      if (tag == 'K' || tag == '0') {
        // Each step covers the tag and its operand: 12 characters here, four digits for the
        // five-character tags.
        position += 13;
      } else if (tag == '7' || tag == '8') {
        position += 5;
      } else if (tag == '9') {
        load_address = field(line, position + 1, 4);
        position += 5;
      } else if (tag == 'B') {
        const std::uint32_t word = field(line, position + 1, 4);
        // High byte first: B1234 stores 0x12 at load_address and 0x34 after it.
        store(image, load_address, word >> 8);
        store(image, load_address + 1, word & 0xFF);
        load_address += 2;
        position += 5;
      } else if (tag == '*') {
        store(image, load_address, field(line, position + 1, 2));
        load_address += 1;
        position += 3;
      } else {
        more = false;  // F, and every character that is no tag
      }
      // Checked after each tag, so a 9 tag raises the extent even when no data follows it.
      if (more && static_cast<std::int32_t>(load_address) > extent) extent = static_cast<std::int32_t>(load_address);
    }
  }
  return static_cast<std::uint32_t>(extent);
}

std::uint32_t read_straight(const std::vector<std::string>& lines, plain_image& image) {
  std::uint32_t next = 0;
  for (const auto& line : lines) {
    if (at(line, 0) == '*') continue;
    if (at(line, 0) == '/') break;
    // Every other line takes one address, even a blank one, while comment lines take none.
    store(image, next++, field(line, 0, 2));
  }
  return next;
}

std::uint32_t read_zk40(const std::vector<std::string>& lines, plain_image& image) {
  std::uint32_t extent = 0;
  for (const auto& line : lines) {
    std::size_t p = 0;
    while (p < line.size() && line[p] == ' ') ++p;
    const std::uint32_t address = field(line, p, 4);
    std::uint32_t pairs = 0;
    // The search starts behind the four address characters. Without a colon the line stores
    // nothing but still raises the extent to its address.
    const std::size_t colon = p + 4 < line.size() ? line.find(':', p + 4) : std::string::npos;
    if (colon != std::string::npos) {
      for (std::size_t position = colon + 1;;) {
        while (at(line, position) == ' ') ++position;
        const char c = at(line, position);
        // The '\0' that at gives past the end stops a line that has no end mark.
        if (c == '%' || c == '*' || c == '#' || c == '\r' || c == '\n' || c == '\0') break;
        store(image, address + pairs, field(line, position, 2));
        ++pairs;
        position += 2;
      }
    }
    if (address + pairs > extent) extent = address + pairs;
  }
  return extent;
}

}  // namespace

bool read_plainly(char letter, const std::string& input, plain_image& image, std::uint32_t& extent) {
  const auto lines = split_lines(input);
  std::uint32_t reach = 0;
  switch (letter) {
    case 'I': reach = read_intel(lines, image); break;
    case 'M': reach = read_motorola(lines, image); break;
    case 'T': reach = read_tektronix(lines, image); break;
    case 'X': reach = read_ti_tagged(lines, image); break;
    case 'S': reach = read_straight(lines, image); break;
    case 'D': reach = read_zk40(lines, image); break;
    default: return false;
  }
  extent = reach < image_bytes ? reach : image_bytes;  // the extent stops at the image's end
  return true;
}
