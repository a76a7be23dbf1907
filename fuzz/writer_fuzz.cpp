// Fuzz target for the writers: the first byte picks the format (Intel HEX,
// S1, S2, S3), the next two a start (which may lie beyond the end), the
// rest is the binary input. Every record is checked: its exact length,
// uppercase digits only, CR LF, its format's checksum, its address, and
// that the data of all records is the input from the start on. From start
// 0 an input of at most 64 KB must also read back, through the project's
// own Intel and S1 readers, byte for byte.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hex_field.h"
#include "image.h"
#include "readers.h"
#include "writers.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct record_line {
  const char* text;
  std::size_t length;  // without the CR LF
};

// The bytes of the record after its mark, from its digit pairs.
std::string record_bytes(const record_line& line, std::size_t first_digit) {
  check((line.length - first_digit) % 2 == 0);
  std::string bytes;
  for (std::size_t i = first_digit; i < line.length; i += 2) {
    check(hex_digit_value(line.text[i]) != no_hex_digit && hex_digit_value(line.text[i + 1]) != no_hex_digit);
    check(!(line.text[i] >= 'a' && line.text[i] <= 'f') && !(line.text[i + 1] >= 'a' && line.text[i + 1] <= 'f'));
    bytes += static_cast<char>(parse_hex_prefix(line.text + i, 2));
  }
  return bytes;
}

std::vector<record_line> split_records(const std::string& output) {
  std::vector<record_line> lines;
  std::size_t begin = 0;
  while (begin < output.size()) {
    const std::size_t end = output.find("\r\n", begin);
    check(end != std::string::npos);
    check(output.find('\n', begin) == end + 1);
    lines.push_back({output.data() + begin, end - begin});
    begin = end + 2;
  }
  return lines;
}

std::uint32_t byte_at(const std::string& bytes, std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); }

unsigned byte_sum(const std::string& bytes) {
  unsigned sum = 0;
  for (char c : bytes) sum += static_cast<std::uint8_t>(c);
  return sum;
}

// Checks Intel HEX records; returns the data they carry.
std::string check_intel(const std::vector<record_line>& lines, std::uint32_t start_segment) {
  check(lines.size() >= 2);
  std::string data;
  std::uint32_t segment = start_segment;
  std::uint32_t expected_offset = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    check(lines[i].text[0] == ':');
    const std::string bytes = record_bytes(lines[i], 1);
    check(bytes.size() >= 5 && static_cast<std::uint8_t>(bytes[0]) + 5u == bytes.size());
    check((byte_sum(bytes) & 0xFF) == 0);
    const auto type = static_cast<std::uint8_t>(bytes[3]);
    const std::uint32_t address = byte_at(bytes, 1) << 8 | byte_at(bytes, 2);
    if (i == 0 || type == 2) {
      check(type == 2 && bytes[0] == 2 && address == 0);
      const std::uint32_t written = byte_at(bytes, 4) << 8 | byte_at(bytes, 5);
      if (i > 0) segment += 0x1000;
      check(written == (segment & 0xFFFF));
      expected_offset = 0;
    } else if (i + 1 == lines.size()) {
      check(std::string(lines[i].text, lines[i].length) == ":00000001FF");
    } else {
      check(type == 0 && bytes[0] >= 1 && bytes[0] <= 16 && address == expected_offset);
      expected_offset += static_cast<std::uint8_t>(bytes[0]);
      data += bytes.substr(4, bytes.size() - 5);
    }
  }
  return data;
}

// Checks S-records of one S-type; returns the data they carry.
std::string check_motorola(const std::vector<record_line>& lines, int s_type, std::uint32_t start) {
  check(lines.size() >= 2);
  check(std::string(lines[0].text, lines[0].length) == "S007000048455820F3");
  const std::size_t address_bytes = static_cast<std::size_t>(s_type) + 1;
  const std::uint32_t address_mask = s_type == 3 ? 0xFFFFFFFF : (1u << (8 * address_bytes)) - 1;
  std::string data;
  std::uint32_t address = start;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size();
    check(lines[i].text[0] == 'S' && lines[i].text[1] == static_cast<char>('0' + (last ? 10 - s_type : s_type)));
    const std::string bytes = record_bytes(lines[i], 2);
    check(static_cast<std::uint8_t>(bytes[0]) + 1u == bytes.size());
    check(((byte_sum(bytes.substr(0, bytes.size() - 1)) + static_cast<std::uint8_t>(bytes.back())) & 0xFF) == 0xFF);
    std::uint32_t written = 0;
    for (std::size_t b = 0; b < address_bytes; ++b) written = (written << 8) | static_cast<std::uint8_t>(bytes[1 + b]);
    check(written == (address & address_mask));
    const std::size_t count = bytes.size() - 2 - address_bytes;
    check(last ? count == 0 : count >= 1 && count <= 16);
    data += bytes.substr(1 + address_bytes, count);
    address += static_cast<std::uint32_t>(count);
  }
  return data;
}

void check_read_back(reader_function reader, const std::string& records, const std::string& input) {
  auto image = std::make_unique<image_buffer>();
  line_source source = make_memory_line_source(records.data(), records.size());
  std::string console;
  output_stream console_output = make_memory_output(console);
  const std::uint32_t extent = reader(source, *image, console_output);
  check(extent == input.size());
  check(std::string(reinterpret_cast<const char*>(image->bytes.data()), extent) == input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int format = data[0] % 4;
  const std::uint32_t start_choice = (static_cast<std::uint32_t>(data[1]) << 8) | data[2];
  const std::string input(reinterpret_cast<const char*>(data + 3), size - 3);
  // Starts up to a little beyond the end, in bytes or in segments.
  const std::uint32_t start = format == 0 ? start_choice % static_cast<std::uint32_t>(input.size() / 16 + 3)
                                          : start_choice % static_cast<std::uint32_t>(input.size() + 40);
  const std::size_t first_byte = format == 0 ? start * 16 : start;

  binary_source source = make_memory_binary_source(input.data(), input.size());
  std::string records;
  output_stream output = make_memory_output(records);
  const std::int16_t result =
      format == 0 ? write_intel_hex(source, output, driver_block_length, start)
                  : write_motorola_s(source, output, static_cast<std::int16_t>(format), driver_block_length, start);
  check(result == write_ok && flush_output(output));

  const auto lines = split_records(records);
  const std::string carried = format == 0 ? check_intel(lines, start) : check_motorola(lines, format, start);
  check(carried == (first_byte < input.size() ? input.substr(first_byte) : std::string()));

  if (start == 0 && input.size() <= image_size && format <= 1) {
    check_read_back(format == 0 ? read_intel : read_motorola_s1, records, input);
  }
  return 0;
}
