// Runs of whole records alike: the records that tools write one after
// another, all of one shape, count and line end, taken by the SSSE3 route
// in a loop of their own. What the loop keeps from record to record (the
// place in the input, the line number, the extent, the data addresses, the
// written offsets) stays in locals, written back once when the run ends:
// every record's store into the image could otherwise be any of them, and
// each would be read back from memory after it.
//
// A run ends before the first record it does not take as the whole-record
// step would (another shape, count or line end, a character that is no hex
// digit, a record outside the window or that wraps in its segment, the end
// of the characters at hand): the reader's own steps take that one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reading.h"
#include "record_fields.h"

// What holds for every record of a run: the reader's state, which only
// records of other types change.
struct whole_run_rule {
  full_address store_base = 0;  // added to a record's address where it is stored (Intel's upper address, with a window)
  full_address note_base = 0;   // added to it where its full addresses are noted (Intel's upper address)
  full_address address_end = ~full_address{0};  // a record's address + count passes it never (Intel's 02 segment)
  bool notes_addresses = false;                 // each record's full addresses are noted
  bool counts_extended_stores = false;  // each record's stores are counted (Intel's upper address, without a window)
  std::uint8_t checksum_sum = 0;        // what the pairs of a record with a right checksum add up to, modulo 256
};

#if defined(WHOLE_RECORDS_SSSE3)

namespace whole_record_run {

// The offsets a run has written and not yet marked in the image: records
// one after another, each where the one before ended, make one stretch,
// marked at once (as bits or as a run, as the image keeps them), with its
// data addresses and extent, when a record starts elsewhere or the run
// ends.
struct written_stretch {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

template <image_window window>
[[gnu::noinline]] inline void mark_stretch(image_buffer& image, const written_stretch& stretch) {
  if (stretch.end == stretch.start) return;
  mark_written<window>(image, stretch.start, stretch.end - stretch.start);
  image.kept -= stretch.end - stretch.start;  // the run counts its stores once it ends
}

// Whether text begins with first and, unless second is '\0', second: two
// characters compared at once (x86 is little-endian).
[[gnu::always_inline]] inline bool begins_with(const char* text, char first, char second) {
  if (second == '\0') return text[0] == first;
  std::uint16_t pair;
  std::memcpy(&pair, text, sizeof pair);
  return pair ==
         (static_cast<std::uint16_t>(static_cast<unsigned char>(second)) << 8 | static_cast<unsigned char>(first));
}

// The kernels that join a run's records: sixteen characters a step with
// SSSE3, thirty-two with AVX2. Each is built for its processor, so the
// run loop below is built into a function for each (flattened), never
// inlined by force into code built without it.
struct ssse3_joiner {
  static constexpr std::size_t step = 16;  // characters
  template <whole_record_shape shape, std::uint32_t count>
  [[gnu::target("ssse3")]] static record_field_tables::joined_whole_record<count> join(const char* pairs) {
    return record_field_tables::join_whole_record_run_ssse3<shape, count>(pairs);
  }
};

struct avx2_joiner {
  static constexpr std::size_t step = 32;
  template <whole_record_shape shape, std::uint32_t count>
  [[gnu::target("avx2")]] static record_field_tables::joined_whole_record<count> join(const char* pairs) {
    return record_field_tables::join_whole_record_run_avx2<shape, count>(pairs);
  }
};

// Takes the records of the run of the shape, count and line end at the
// input's place.
template <whole_record_shape shape, image_window window, std::uint32_t count, std::size_t line_end, class joiner>
inline void take_run(line_source& input, const whole_run_rule& rule, image_reading& reading, record_tracker& tracker) {
  using namespace record_field_tables;
  constexpr std::size_t reach = find_whole_record_reach(shape, count);
  constexpr std::size_t length = reach + line_end;
  constexpr std::size_t read_reach = shape.count_offset + find_joined_characters(shape, count, joiner::step);
  constexpr std::size_t needed = read_reach > length ? read_reach : length;
  constexpr char line_end_start = line_end == 1 ? '\n' : '\r';
  constexpr char line_end_next = line_end == 1 ? '\0' : '\n';
  image_buffer& image = reading.image;
  // Locals, none of them reachable through the stores into the image.
  const whole_run_rule rules = rule;
  std::uint8_t* const bytes = image.bytes.get();
  const full_address image_base = image.base;
  const std::uint32_t image_length = image.size;
  // The records whose characters, and those the steps read past them, are all at hand.
  const std::size_t room = input.end - input.start;
  const std::size_t at_hand = room >= needed ? (room - needed) / length + 1 : 0;
  const char* const first = input.data + input.start;
  const char* const stop = first + at_hand * length;
  const std::uint64_t first_number = input.next_line_number;
  const char* text = first;
  std::uint64_t number = first_number;
  written_stretch written;
  std::int64_t extent_reach = tracker.reach;
  std::uint64_t extent_line = tracker.extent_line;
  full_address lowest = tracker.lowest;
  full_address data_end = tracker.data_end;
  // What each record of a stretch would note, noted once for all of them:
  // the full addresses of its data (a stretch's offsets are contiguous, so
  // are its addresses), and the extent (its reach grows record by record,
  // so its last record, number - 1, is the one that raised it last).
  const full_address note_shift = rules.note_base - rules.store_base + image_base;
  const auto settle_stretch = [&] {
    if (written.end == written.start) return;
    mark_stretch<window>(image, written);
    if (rules.notes_addresses) {
      lowest = written.start + note_shift < lowest ? written.start + note_shift : lowest;
      data_end = written.end + note_shift > data_end ? written.end + note_shift : data_end;
    }
    const auto stretch_reach = static_cast<std::int64_t>(written.end + image_base);
    if (stretch_reach > extent_reach) {
      extent_reach = stretch_reach;
      extent_line = number - 1;
    }
  };
  for (; text != stop; text += length, ++number) {
    if (!begins_with(text, shape.start, shape.type) || !begins_with(text + reach, line_end_start, line_end_next)) break;
    const joined_whole_record<count> record = joiner::template join<shape, count>(text + shape.count_offset);
    if (!record.framed) break;
    if (full_address{record.address} + count > rules.address_end) break;
    const full_address placed = rules.store_base + record.address;
    const full_address offset = placed - image_base;  // wraps to a huge value below the base
    if (window == image_window::none ? placed + count > image_size
                                     : offset >= image_length || count > image_length - offset) {
      break;
    }
    if (offset != written.end) {
      settle_stretch();
      written.start = static_cast<std::uint32_t>(offset);
    }
    written.end = static_cast<std::uint32_t>(offset + count);
    for (std::uint32_t k = 0; k < count / 16; ++k) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + offset + 16 * k), record.data[k]);
    }
    if ((record.sum & 0xFF) != rules.checksum_sum) count_line(reading.notes.wrong_checksums, number);
  }
  // Every record taken stored count bytes.
  const std::uint64_t stores = (number - first_number) * count;
  input.start += static_cast<std::size_t>(text - first);
  input.next_line_number = number;
  settle_stretch();
  image.kept += stores;
  if (rules.counts_extended_stores) reading.notes.extended_address_stores += stores;
  tracker.reach = extent_reach;
  tracker.extent_line = extent_line;
  tracker.lowest = lowest;
  tracker.data_end = data_end;
}

// Takes the run of whole records of the shape at the input's place, if one
// starts there: its count and line end are those of its first record.
template <whole_record_shape shape, image_window window, class joiner>
inline void take_whole_record_run(line_source& input, const whole_run_rule& rule, image_reading& reading,
                                  record_tracker& tracker) {
  if (reading.image.excluding) return;
  whole_record first;
  if (!record_field_tables::frame_whole_record<shape>(input.data + input.start, input.end - input.start, first)) {
    return;
  }
  const bool lf = first.length == find_whole_record_reach(shape, first.count) + 1;
  if (first.count == short_whole_record) {
    lf ? take_run<shape, window, short_whole_record, 1, joiner>(input, rule, reading, tracker)
       : take_run<shape, window, short_whole_record, 2, joiner>(input, rule, reading, tracker);
  } else {
    lf ? take_run<shape, window, long_whole_record, 1, joiner>(input, rule, reading, tracker)
       : take_run<shape, window, long_whole_record, 2, joiner>(input, rule, reading, tracker);
  }
}

}  // namespace whole_record_run

template <whole_record_shape shape, image_window window>
[[gnu::target("ssse3"), gnu::noinline, gnu::flatten]] inline void take_whole_record_run_ssse3(
    line_source& input, const whole_run_rule& rule, image_reading& reading, record_tracker& tracker) {
  whole_record_run::take_whole_record_run<shape, window, whole_record_run::ssse3_joiner>(input, rule, reading, tracker);
}

template <whole_record_shape shape, image_window window>
[[gnu::target("avx2"), gnu::noinline, gnu::flatten]] inline void take_whole_record_run_avx2(line_source& input,
                                                                                            const whole_run_rule& rule,
                                                                                            image_reading& reading,
                                                                                            record_tracker& tracker) {
  whole_record_run::take_whole_record_run<shape, window, whole_record_run::avx2_joiner>(input, rule, reading, tracker);
}

// The run at hand by the route's kernel: AVX2 where the route says the
// processor has it.
template <whole_record_shape shape, image_window window>
[[gnu::target("ssse3")]] inline void take_whole_record_run_by_route(line_source& input, const whole_run_rule& rule,
                                                                    image_reading& reading, record_tracker& tracker) {
  if (reading.route == record_route::whole_records_avx2) {
    take_whole_record_run_avx2<shape, window>(input, rule, reading, tracker);
  } else {
    take_whole_record_run_ssse3<shape, window>(input, rule, reading, tracker);
  }
}

#endif
