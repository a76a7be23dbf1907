// Microbenchmarks of the hot paths: the codec, one record of each writer,
// one line of each reader, and the line source.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "formats.h"
#include "hex_field.h"
#include "image.h"
#include "readers.h"

namespace {

void parse_hex32_of_eight_digits(benchmark::State& state) {
  const char text[] = "89ABcdef";
  for (auto _ : state) benchmark::DoNotOptimize(parse_hex32(text));
}
BENCHMARK(parse_hex32_of_eight_digits);

void parse_hex_pair_of_a_data_byte(benchmark::State& state) {
  const char text[] = "A7";
  for (auto _ : state) benchmark::DoNotOptimize(parse_hex_pair(text));
}
BENCHMARK(parse_hex_pair_of_a_data_byte);

// The digits of a 32-bit address, as the writers put them: byte by byte.
void put_hex_bytes_of_an_address(benchmark::State& state) {
  char out[8];
  std::uint32_t value = 0x12345678;
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) put_hex_byte(static_cast<std::uint8_t>(value >> (24 - 8 * i)), out + 2 * i);
    ++value;
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(put_hex_bytes_of_an_address);

// Converts one 64 KB block per iteration, so the time per record is the
// time shown divided by 4096.
void write_records_of_64k(benchmark::State& state, int format) {
  const std::string input(65536, '\x5A');
  std::string output;
  output.reserve(300000);
  for (auto _ : state) {
    output.clear();
    binary_source source = make_memory_binary_source(input.data(), input.size());
    output_stream out = make_memory_output(output);
    const auto result = output_formats[static_cast<std::size_t>(format)].write(source, out, record_plan{}, 0);
    flush_output(out);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK_CAPTURE(write_records_of_64k, intel, 0);
BENCHMARK_CAPTURE(write_records_of_64k, s1, 1);
BENCHMARK_CAPTURE(write_records_of_64k, s3, 3);

// Reads 4096 lines of a format (by its letter in the format table) per
// iteration into one image.
void read_4096_lines(benchmark::State& state, char letter, const std::string& line) {
  const hex_format& format = *find_format(letter);
  std::string text;
  for (int i = 0; i < 4096; ++i) text += line;
  auto reading = std::make_unique<image_reading>();
  for (auto _ : state) {
    line_source input = make_memory_line_source(text.data(), text.size());
    benchmark::DoNotOptimize(read_in_window(input, format, window_request{}, fill_zero, *reading));
  }
  state.SetItemsProcessed(state.iterations() * 4096);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(read_4096_lines, intel, 'I', ":1012340000112233445566778899AABBCCDDEEFF00\r\n");
BENCHMARK_CAPTURE(read_4096_lines, motorola_s1, 'M', "S113123400112233445566778899AABBCCDDEEFF00\r\n");
BENCHMARK_CAPTURE(read_4096_lines, tektronix, 'T', "/12341000001122334455667788AABBCCDDEEFF0000\r\n");
BENCHMARK_CAPTURE(read_4096_lines, ti_tagged, 'X', "91234B0011B2233B4455B6677B8899BAABBBCCDDBEEFF7F1A2F\r\n");
BENCHMARK_CAPTURE(read_4096_lines, straight, 'S', "A5\r\n");
BENCHMARK_CAPTURE(read_4096_lines, zk40, 'D', "1234: 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF %\r\n");

// Each fast path of the shared parsing jobs beside the plain rule it
// stands for, on the inputs records usually hold.
const std::string record_line = ":1012340000112233445566778899AABBCCDDEEFF00\r\n";
const line_text record{record_line.data(), record_line.size(), 1};

void field_of_four_digits(benchmark::State& state, bool fast) {
  std::size_t offset = 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fast ? parse_line_field(record, offset, 4) : parse_line_field_plain(record, offset, 4));
    offset = offset == 3 ? 9 : 3;
  }
}
BENCHMARK_CAPTURE(field_of_four_digits, fast, true);
BENCHMARK_CAPTURE(field_of_four_digits, plain, false);

void data_pair(benchmark::State& state, bool fast) {
  std::size_t offset = 9;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fast ? parse_line_pair(record, offset) : parse_line_field_plain(record, offset, 2));
    offset = offset == 39 ? 9 : offset + 2;
  }
}
BENCHMARK_CAPTURE(data_pair, fast, true);
BENCHMARK_CAPTURE(data_pair, plain, false);

// A record of 16 pairs, as in the 100 MiB jobs, stored with its checks.
void run_of_16_pairs(benchmark::State& state, bool fast) {
  auto image = std::make_unique<image_buffer>();
  allocate_image(*image, 0, image_size, fill_zero);
  std::uint32_t address = 0;
  for (auto _ : state) {
    const pair_run run =
        fast ? store_pair_run(*image, address, record, 9, 16) : store_pair_run_plain(*image, address, record, 9, 16);
    benchmark::DoNotOptimize(run);
    address = (address + 16) & 0xFFFF;
  }
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK_CAPTURE(run_of_16_pairs, fast, true);
BENCHMARK_CAPTURE(run_of_16_pairs, plain, false);

// The words of a TI tagged line: two pair look-ups each against the
// four-digit parse.
void words_of_a_tagged_line(benchmark::State& state, bool fast) {
  const std::string line = "B2672BA71EB8189B9BB4BF29DB8927B25A4BD029B1934B0619B5CE5B2640B588AB7C15";
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (std::size_t at = 1; at + 4 <= line.size(); at += 5) {
      sum += fast ? parse_four_digits(line.data() + at) : parse_four_digits_plain(line.data() + at);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK_CAPTURE(words_of_a_tagged_line, fast, true);
BENCHMARK_CAPTURE(words_of_a_tagged_line, plain, false);

// A TI tagged line checksum over the 70 characters before a 7 tag.
void line_checksum_of_70_characters(benchmark::State& state, bool fast) {
  const std::string line = "B2672BA71EB8189B9BB4BF29DB8927B25A4BD029B1934B0619B5CE5B2640B588AB7C157";
  for (auto _ : state) {
    benchmark::DoNotOptimize(fast ? sum_character_codes(line.data(), line.size())
                                  : sum_character_codes_plain(line.data(), line.size()));
  }
}
BENCHMARK_CAPTURE(line_checksum_of_70_characters, fast, true);
BENCHMARK_CAPTURE(line_checksum_of_70_characters, plain, false);

void line_source_of_45_character_lines(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 4096; ++i) text += ":1012340000112233445566778899AABBCCDDEEFF00\r\n";
  for (auto _ : state) {
    line_source input = make_memory_line_source(text.data(), text.size());
    line_text line;
    std::size_t total = 0;
    while (read_line(input, line)) total += line.length;
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(line_source_of_45_character_lines);

// The search for a line end over a 45-character record, fast and plain.
void line_end_search(benchmark::State& state, bool fast) {
  const char* text = record_line.data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fast ? find_cr_or_lf(text, record_line.size())
                                  : find_cr_or_lf_plain(text, record_line.size()));
  }
}
BENCHMARK_CAPTURE(line_end_search, fast, true);
BENCHMARK_CAPTURE(line_end_search, plain, false);

}  // namespace

BENCHMARK_MAIN();
