// Microbenchmarks of the hot paths: the codec, one record of each writer,
// one line of each reader, and the line source.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "hex_field.h"
#include "image.h"
#include "readers.h"
#include "formats.h"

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

void format_hex32_of_an_address(benchmark::State& state) {
  char out[hex32_text_size];
  std::uint32_t value = 0x12345678;
  for (auto _ : state) {
    format_hex32(value++, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(format_hex32_of_an_address);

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
    const auto result = output_formats[static_cast<std::size_t>(format)].write(source, out, driver_block_length, 0);
    flush_output(out);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * 4096);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK_CAPTURE(write_records_of_64k, intel, 0);
BENCHMARK_CAPTURE(write_records_of_64k, s1, 1);
BENCHMARK_CAPTURE(write_records_of_64k, s3, 3);

// Reads 4096 lines of a format per iteration into one image.
void read_4096_lines(benchmark::State& state, reader_function reader, const std::string& line) {
  std::string text;
  for (int i = 0; i < 4096; ++i) text += line;
  auto image = std::make_unique<image_buffer>();
  std::string console;
  for (auto _ : state) {
    console.clear();
    line_source input = make_memory_line_source(text.data(), text.size());
    output_stream console_output = make_memory_output(console);
    benchmark::DoNotOptimize(reader(input, *image, console_output));
  }
  state.SetItemsProcessed(state.iterations() * 4096);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_CAPTURE(read_4096_lines, intel, read_intel, ":1012340000112233445566778899AABBCCDDEEFF00\r\n");
BENCHMARK_CAPTURE(read_4096_lines, motorola_s1, read_motorola_s1, "S113123400112233445566778899AABBCCDDEEFF00\r\n");
BENCHMARK_CAPTURE(read_4096_lines, tektronix, read_tektronix, "/12341000001122334455667788AABBCCDDEEFF0000\r\n");
BENCHMARK_CAPTURE(read_4096_lines, ti_tagged, read_ti_tagged,
                  "91234B0011B2233B4455B6677B8899BAABBBCCDDBEEFF7F1A2F\r\n");
BENCHMARK_CAPTURE(read_4096_lines, straight, read_straight, "A5\r\n");
BENCHMARK_CAPTURE(read_4096_lines, zk40, read_zk40, "1234: 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF %\r\n");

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

}  // namespace

BENCHMARK_MAIN();
