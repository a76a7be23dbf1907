/*
 * Keeps a map of which input last wrote each stretch of the merged image, and tallies equal and
 * different bytes per pair of inputs as a later image is laid over it. start_merge must come
 * first, since it gives the first input's written runs to owner 0. Each merge_image call then
 * compares, reassigns and copies one written run at a time through lay_run.
 */
#include "merge.h"

#include <cstring>
#include <iterator>

namespace {

// Only the first byte counted sets the address; later ones just raise the count.
void count_byte(overlap_count& counted, full_address address) {
  if (counted.count++ == 0) counted.first = address;
}

// The bytes [start, end) of later against those that owner left in image.
void count_overlap(image_merge& merge, const image_buffer& image, const image_buffer& later, std::size_t owner,
                   std::size_t index, std::uint32_t start, std::uint32_t end) {
  overlap_count& same = merge.same[owner * merge.inputs + index];
  overlap_count& different = merge.different[owner * merge.inputs + index];
  for (std::uint32_t offset = start; offset < end; ++offset) {
    count_byte(image.bytes[offset] == later.bytes[offset] ? same : different, image.base + offset);
  }
}

// [start, end) now belongs to index: the runs it covers cut or gone.
void assign_owner(std::map<std::uint32_t, owned_run>& owners, std::uint32_t start, std::uint32_t end,
                  std::size_t index) {
  // Only the run that starts at or before start can reach in from the left. With [0,10) held and
  // [4,6) new, it is cut to [0,4) and its tail goes back as [6,10) under the old owner.
  auto after = owners.upper_bound(start);
  if (after != owners.begin()) {
    const auto before = std::prev(after);
    const owned_run held = before->second;
    if (held.end > start) {
      before->second.end = start;
      if (held.end > end) owners[end] = held;
      // A run that began exactly at start is empty after the cut, and its key is needed for the
      // new run.
      if (before->first == start) owners.erase(before);
    }
  }
  // Runs that start inside the new one go, except that the part of the last one beyond end is kept
  // under the key end.
  for (auto run = owners.lower_bound(start); run != owners.end() && run->first < end;) {
    if (run->second.end > end) {
      const owned_run tail = run->second;
      owners.erase(run);
      owners[end] = tail;
      break;
    }
    run = owners.erase(run);
  }
  owners[start] = {end, index};
}

void lay_run(image_merge& merge, image_buffer& image, const image_buffer& later, std::size_t index, std::uint32_t start,
             std::uint32_t end) {
  // Steps back one run, as the one starting before start may reach into it; if it does not, from <
  // to fails and nothing is counted.
  auto run = merge.owners.upper_bound(start);
  if (run != merge.owners.begin()) --run;
  for (; run != merge.owners.end() && run->first < end; ++run) {
    const std::uint32_t from = run->first > start ? run->first : start;
    const std::uint32_t to = run->second.end < end ? run->second.end : end;
    if (from < to) count_overlap(merge, image, later, run->second.owner, index, from, to);
  }
  // The count above has to be finished by now: it needs the old owners and the old bytes, which
  // these steps replace.
  assign_owner(merge.owners, start, end, index);
  std::memcpy(image.bytes.get() + start, later.bytes.get() + start, end - start);
  mark_written(image, start, end - start);
}

}  // namespace

void start_merge(image_merge& merge, const image_buffer& image, std::size_t inputs) {
  merge = image_merge{};
  merge.inputs = inputs;
  merge.different.resize(inputs * inputs);
  merge.same.resize(inputs * inputs);
  visit_written_runs(image, [&](std::uint64_t start, std::uint64_t end) {
    merge.owners[static_cast<std::uint32_t>(start)] = {static_cast<std::uint32_t>(end), 0};
  });
}

void merge_image(image_merge& merge, image_buffer& image, const image_buffer& later, std::size_t index) {
  visit_written_runs(later, [&](std::uint64_t start, std::uint64_t end) {
    lay_run(merge, image, later, index, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end));
  });
}
