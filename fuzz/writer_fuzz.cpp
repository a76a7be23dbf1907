// Fuzz target for the writers: the first byte picks the format (Intel HEX,
// S1, S2, S3), whether the input stands just below the end of an address
// width and whether options follow, the next two a start (which may lie
// beyond the end). With options, the next four bytes give the record
// length (1 to 250), linear records only, and a load address near the end
// of an address width. The rest is the binary input. Every record is
// checked against the plain rules: its digits are those the plain digit
// rule writes for its bytes, CR LF, its exact length, its format's
// checksum, its address, its length by the plain rule of record lengths
// (the record length, but for the last and for an Intel record that ends
// where its address would wrap), and the data of all records is the input
// from the start on. From start
// 0 an input of at most 64 KB must also read back, through the project's
// own Intel and S1 readers, byte for byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "formats.h"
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

// The bytes of the record after its mark, from its digit pairs; its digits
// must be those the plain rule writes for them (two uppercase digits a
// byte, byte by byte), whichever route the writer took.
std::string record_bytes(const record_line& line, std::size_t first_digit) {
  check((line.length - first_digit) % 2 == 0);
  std::string bytes;
  for (std::size_t i = first_digit; i < line.length; i += 2) {
    check(hex_digit_value(line.text[i]) != no_hex_digit && hex_digit_value(line.text[i + 1]) != no_hex_digit);
    bytes += static_cast<char>(parse_hex_prefix(line.text + i, 2));
  }
  std::string plain(2 * bytes.size(), '#');
  put_data_digits_plain(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), plain.data());
  check(plain == std::string(line.text + first_digit, line.length - first_digit));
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

// What the records are checked against: the first segment and the load
// address of the first byte, the record length, linear records only.
struct expected_layout {
  std::uint32_t first_segment;
  std::uint64_t first_load;
  std::size_t record_length;
  bool linear_only;
  bool load_given;  // the S end record then holds the load address
};

// The plain rule of record lengths: a data record holds the record length,
// or less only as the last one or (Intel) where its address would wrap.
struct length_rule {
  std::size_t record_length;
  bool short_seen = false;

  void check_record(std::size_t count, bool ends_at_wrap) {
    check(!short_seen && count >= 1 && count <= record_length);
    if (count < record_length && !ends_at_wrap) short_seen = true;
  }
};

// Checks Intel HEX records: each data record's load address (segment x 16
// or linear upper bits, plus its address) is the load address of its first
// byte and no record reaches past its 64 KB; segment records follow each
// other 0x1000 apart while the segment fits in 16 bits; linear addressing
// opens with a segment record of 0 (none with linear records only), then
// stays; every address record but the opening ones is followed by data.
// complete: an end-of-file record closes the file. Returns the data they
// carry.
std::string check_intel(const std::vector<record_line>& lines, const expected_layout& layout, bool complete) {
  check(lines.size() >= (complete ? 2u : 1u));
  std::string data;
  bool linear = false;
  const std::uint32_t start_segment = layout.first_segment;
  std::uint32_t segment = start_segment;
  std::uint64_t base = 0;  // load address of record address 0
  std::uint64_t offset = layout.first_load;
  length_rule lengths{layout.record_length};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    check(lines[i].text[0] == ':');
    const std::string bytes = record_bytes(lines[i], 1);
    check(bytes.size() >= 5 && static_cast<std::uint8_t>(bytes[0]) + 5u == bytes.size());
    check((byte_sum(bytes) & 0xFF) == 0);
    const auto type = static_cast<std::uint8_t>(bytes[3]);
    const std::uint32_t address = byte_at(bytes, 1) << 8 | byte_at(bytes, 2);
    const bool next_is_linear = i + 1 < lines.size() && lines[i + 1].text[8] == '4';
    const bool opening = i <= 1 || i + 1 == lines.size();
    if (complete && i + 1 == lines.size()) {
      check(std::string(lines[i].text, lines[i].length) == ":00000001FF");
      continue;
    }
    if (type == 0) {
      const auto count = static_cast<std::uint8_t>(bytes[0]);
      check(base + address == offset && address + count <= 0x10000);
      lengths.check_record(count, address + count == 0x10000);
      offset += count;
      data += bytes.substr(4, bytes.size() - 5);
      continue;
    }
    check(bytes[0] == 2 && address == 0 && bytes.size() == 7 && (type == 4 || !linear));
    check(type == 4 || !layout.linear_only);
    const std::uint32_t word = byte_at(bytes, 4) << 8 | byte_at(bytes, 5);
    if (type == 2 && next_is_linear) {  // opens linear addressing
      check(word == 0 && (i == 0 ? start_segment > 0xFFFF : segment + 0x1000 > 0xFFFF));
    } else if (type == 2) {
      check(i == 0 ? start_segment <= 0xFFFF && word == start_segment : word == segment + 0x1000);
      segment = word;
      base = std::uint64_t{word} * 16;
      check(base == (i == 0 ? offset & ~std::uint64_t{0xF} : offset));  // a load address starts in the segment
    } else {
      check(type == 4 && (linear || (i == 0 && layout.linear_only) || (i >= 1 && lines[i - 1].text[8] == '2')));
      check(word == offset >> 16 && (i + 1 == lines.size() || !complete || lines[i + 1].text[8] == '0' || opening));
      base = std::uint64_t{word} << 16;
    }
    if (type == 4) linear = true;
  }
  return data;
}

// Checks S-records: each data record is of the narrowest type, at least
// s_type, whose field holds its address, which is the file offset of its
// first byte; the end record is of the widest data record's type and holds
// the offset reached in that width, or, with a load address, that address
// (widened where it needs a wider type). Returns the data they carry.
std::string check_motorola(const std::vector<record_line>& lines, int s_type, const expected_layout& layout,
                           bool complete) {
  check(lines.size() >= (complete ? 2u : 1u));
  check(std::string(lines[0].text, lines[0].length) == "S007000048455820F3");
  std::string data;
  std::uint64_t address = layout.first_load;
  length_rule lengths{layout.record_length};
  int widest = s_type;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const bool last = complete && i + 1 == lines.size();
    const std::uint64_t named = last && layout.load_given ? layout.first_load : address;
    const int named_type = std::max(s_type, named > 0xFFFFFF ? 3 : (named > 0xFFFF ? 2 : 1));
    const int type = last ? std::max(widest, layout.load_given ? named_type : widest) : named_type;
    widest = std::max(widest, type);
    check(lines[i].text[0] == 'S' && lines[i].text[1] == static_cast<char>('0' + (last ? 10 - type : type)));
    const std::size_t address_bytes = static_cast<std::size_t>(type) + 1;
    const std::string bytes = record_bytes(lines[i], 2);
    check(static_cast<std::uint8_t>(bytes[0]) + 1u == bytes.size());
    check(((byte_sum(bytes.substr(0, bytes.size() - 1)) + static_cast<std::uint8_t>(bytes.back())) & 0xFF) == 0xFF);
    std::uint64_t written = 0;
    for (std::size_t b = 0; b < address_bytes; ++b) written = (written << 8) | static_cast<std::uint8_t>(bytes[1 + b]);
    check(written == (named & ((std::uint64_t{1} << (8 * address_bytes)) - 1)));
    const std::size_t count = bytes.size() - 2 - address_bytes;
    if (last) {
      check(count == 0);
    } else {
      lengths.check_record(count, false);
    }
    data += bytes.substr(1 + address_bytes, count);
    address += count;
  }
  return data;
}

void check_read_back(reader_function reader, const std::string& records, const std::string& input) {
  auto reading = std::make_unique<image_reading>();
  line_source source = make_memory_line_source(records.data(), records.size());
  const hex_format& format = *find_format(reader == read_intel ? 'I' : 'M');
  check(read_in_window(source, format, window_request{}, fill_zero, *reading));
  const std::uint32_t extent = reading->extent;
  const read_notes& notes = reading->notes;
  check(extent == input.size());
  check(notes.wrong_checksums.count == 0 && notes.bad_fields.count == 0);
  check(std::string(reinterpret_cast<const char*>(reading->image.bytes.get()), extent) == input);
}

// Starts that put the ends of the address widths within reach of a short
// input, for a writer whose input already stands at the start: just below
// 2^32 and below a 64 KB boundary in linear Intel HEX, and just below
// 0x10000, 0x1000000 and 2^32 for S-records.
std::uint32_t start_near_an_end(int format, std::uint32_t choice) {
  if (format == 0) return ((choice & 0x100) != 0 ? 0x0FFFFF00u : 0x00FFFF00u) | (choice & 0xFF);
  static constexpr std::uint64_t ends[] = {0x10000, 0x1000000, std::uint64_t{1} << 32, 0x10000};
  return static_cast<std::uint32_t>(ends[(choice >> 12) & 3] - 1 - (choice & 0xFFF));
}

// Load addresses just below the ends that matter: 0x10000 and 0x1000000
// (S-record widths, 64 KB boundaries of linear records), 1 MiB (the last
// segments that fit) and 2^32.
std::uint32_t load_near_an_end(std::uint32_t choice) {
  static constexpr std::uint64_t ends[] = {0x10000, 0x1000000, 0x100000, std::uint64_t{1} << 32};
  return static_cast<std::uint32_t>(ends[(choice >> 12) & 3] - 1 - (choice & 0xFFF));
}

constexpr std::size_t plain_header = 3;    // format byte, start choice
constexpr std::size_t options_header = 7;  // then record length, flags, load choice

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < plain_header) return 0;
  const output_format& format = output_formats[data[0] % output_formats.size()];
  const bool intel = format.start_is_segment;
  const bool near_an_end = (data[0] & 0x80) != 0;
  const bool with_options = (data[0] & 0x20) != 0;
  if (with_options && size < options_header) return 0;
  const std::uint32_t start_choice = (static_cast<std::uint32_t>(data[1]) << 8) | data[2];
  record_plan plan;
  if (with_options) {
    plan.record_length = 1 + data[3] % static_cast<std::size_t>(max_block_length);
    plan.linear = (data[4] & 1) != 0;
    plan.load_given = (data[4] & 2) != 0;
    plan.load_address = load_near_an_end((static_cast<std::uint32_t>(data[5]) << 8) | data[6]);
  }
  const std::size_t header = with_options ? options_header : plain_header;
  const std::string input(reinterpret_cast<const char*>(data + header), size - header);
  binary_source source = make_memory_binary_source(input.data(), input.size());
  std::string records;
  output_stream output = make_memory_output(records);

  std::uint32_t start;
  std::int16_t result;
  std::string converted;  // the input from the start on
  if (near_an_end) {
    start = start_near_an_end(format.number, start_choice);
    result = intel ? write_intel_records(source, output, plan, start)
                   : write_s_records(source, output, format.number, plan, start);
    converted = input;
  } else {
    // Starts up to a little beyond the end, in bytes or in segments.
    start = intel ? start_choice % static_cast<std::uint32_t>(input.size() / 16 + 3)
                  : start_choice % static_cast<std::uint32_t>(input.size() + 40);
    result = format.write(source, output, plan, start);
    const std::uint64_t first_byte = intel ? start * 16 : start;
    converted = first_byte < input.size() ? input.substr(static_cast<std::size_t>(first_byte)) : std::string();
  }
  const std::uint64_t offset_load = intel ? static_cast<std::uint32_t>(start * 16) : start;
  const expected_layout layout = {plan.load_given ? plan.load_address / 16 : start,
                                  plan.load_given ? plan.load_address : offset_load, plan.record_length,
                                  plan.linear && intel, plan.load_given};
  const std::uint64_t room = (std::uint64_t{1} << 32) - layout.first_load;
  check((result == address_space_exceeded) == (converted.size() > room));
  check(result == write_ok || result == address_space_exceeded);
  const std::string expected =
      converted.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(room, converted.size())));
  check(flush_output(output));

  const bool complete = result == write_ok;
  const auto lines = split_records(records);
  const std::string carried =
      intel ? check_intel(lines, layout, complete) : check_motorola(lines, format.number, layout, complete);
  check(carried == expected);

  if (!near_an_end && !with_options && start == 0 && input.size() <= image_size && format.number <= 1) {
    check_read_back(intel ? read_intel : read_motorola_s1, records, input);
  }
  return 0;
}
