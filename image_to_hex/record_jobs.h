// The records of a conversion, made in jobs on two threads.
//
// A job is a run of whole records: the bytes of a stretch of the input and
// the text of their records. The input is read a job at a time, in order,
// and the texts are written in the same order, so the output is the same
// stream of bytes as from one thread, to a pipe or a device as to a file.
// Between its turn to read and its turn to write a thread formats its job,
// while the other thread reads, or writes, its own: each job's text is
// written by the thread that made it, from the cache it was made in.
//
// A format provides its writing state and four functions, found by the
// type of that state:
//   Job open_job(const State&)            the next job: where it starts and
//                                         the bytes it asks for (job.wanted)
//   std::int16_t close_job(State&, Job&, std::size_t count)
//                                         the state after count bytes were
//                                         read for it; write_ok or
//                                         address_space_exceeded
//   std::size_t format_job(const Job&, const std::uint8_t* bytes, char* text)
//                                         its records into text (at most
//                                         most_job_text bytes); its length
//   std::size_t job_text_length(const Job&)  that length, from the count
//                                         alone (a closed form)
// and writes what comes before the jobs and after them itself.
//
// Into a new file of the run's own (output_stream.at_offsets) a thread
// writes its job's text at the offset that the lengths before it give, as
// soon as it is made, without waiting for the jobs before it; the file
// holds the same bytes once every job is written. Elsewhere (a pipe, a
// device, a file written in place) the texts go out in turn.
//
// The second thread starts with the second job, so an input of one job
// (up to 64 KB) is converted on one thread. Failures are those of one
// thread: the texts reach the output in order up to the first write that
// fails, and a failed write wins over a failed read or an address past
// 4 GiB in a later job, as it does when the records are written one by one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform.h"
#include "writers.h"

// The input of a job, and the most text a job may make.
constexpr std::size_t most_job_bytes = 64 * 1024;
constexpr std::size_t most_job_text = 512 * 1024;
// The longest record, for the count of records a job may hold: an S3
// record's head and tail (16 characters) around the data digits, and two
// address records of 17 characters in front of a job's records.
constexpr std::size_t most_record_overhead = 16;
constexpr std::size_t most_job_address_records = 2 * 17;

// The records of record_length bytes that a job takes.
constexpr std::size_t job_records(std::size_t record_length) {
  const std::size_t by_bytes = most_job_bytes / record_length;
  const std::size_t by_text = (most_job_text - most_job_address_records) / (2 * record_length + most_record_overhead);
  return by_bytes < by_text ? by_bytes : by_text;
}

template <typename State, typename Job>
struct job_turns {
  State& state;
  binary_source& input;
  output_stream& output;
  std::mutex lock;
  std::condition_variable changed;
  bool reading = false;            // a thread holds the turn to read
  std::uint64_t opened = 0;        // jobs given out, in input order
  std::uint64_t next_write = 0;    // the job whose text goes out next
  bool at_offsets = false;         // texts written at their offsets, not in turn
  std::uint64_t text_end = 0;      // the offset after the texts of the jobs given out
  int system_error = 0;            // why the first failed write at an offset failed
  bool input_ended = false;        // the last job has been given out
  std::int16_t ending = write_ok;  // how the input ended: write_ok, read_failed or address_space_exceeded
  bool write_failed = false;
};

// Writes a job's text at its offset, without waiting for the jobs before
// it; true while this thread goes on. Takes the lock back.
template <typename State, typename Job>
bool write_job_at_offset(job_turns<State, Job>& turns, std::unique_lock<std::mutex>& held, const char* text,
                         std::size_t length, std::uint64_t offset, bool last) {
  output_stream part = make_fd_output(turns.output.fd);
  const bool written = write_whole_at(part, text, length, offset);
  held.lock();
  if (!written && !turns.write_failed) {
    turns.write_failed = true;
    turns.system_error = part.system_error;
    turns.changed.notify_all();
  }
  return !last && !turns.write_failed;
}

// Writes a job's text when its turn comes; true while this thread goes on.
// Takes the lock back.
template <typename State, typename Job>
bool write_job_in_turn(job_turns<State, Job>& turns, std::unique_lock<std::mutex>& held, std::uint64_t number,
                       const char* text, std::size_t length, bool last) {
  held.lock();
  turns.changed.wait(held, [&turns, number] { return turns.next_write == number || turns.write_failed; });
  if (turns.write_failed) return false;
  held.unlock();
  const bool written = write_whole(turns.output, text, length);
  held.lock();
  turns.write_failed = !written;
  ++turns.next_write;
  turns.changed.notify_all();
  return !last;
}

// A thread's share of the work: jobs until the input ends, a write fails,
// or (for the first call) most_jobs are done.
template <typename State, typename Job>
void run_jobs(job_turns<State, Job>& turns, std::uint64_t most_jobs) {
  auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(most_job_bytes);
  auto text = std::make_unique_for_overwrite<char[]>(most_job_text);
  std::unique_lock<std::mutex> held(turns.lock);
  for (std::uint64_t done = 0; done < most_jobs; ++done) {
    turns.changed.wait(held, [&turns] { return !turns.reading || turns.input_ended || turns.write_failed; });
    if (turns.input_ended || turns.write_failed) return;
    turns.reading = true;
    const std::uint64_t number = turns.opened++;
    Job job = open_job(turns.state);
    held.unlock();
    const std::size_t count = read_binary(turns.input, bytes.get(), job.wanted);
    held.lock();
    const std::int16_t closed = close_job(turns.state, job, count);
    const std::uint64_t offset = turns.text_end;
    if (closed == write_ok) turns.text_end += job_text_length(job);
    const bool last = count < job.wanted || closed != write_ok;
    if (last) {
      turns.input_ended = true;
      turns.ending = closed != write_ok ? closed : (turns.input.read_error ? std::int16_t{read_failed} : closed);
    }
    turns.reading = false;
    turns.changed.notify_all();
    held.unlock();
    const std::size_t length = closed == write_ok ? format_job(job, bytes.get(), text.get()) : 0;
    const bool going_on = turns.at_offsets ? write_job_at_offset(turns, held, text.get(), length, offset, last)
                                           : write_job_in_turn(turns, held, number, text.get(), length, last);
    if (!going_on) return;
  }
}

// After the texts written at offsets: the failure goes to the output, or
// the output goes on after the texts.
inline bool end_texts_at_offsets(output_stream& output, bool write_failed, int system_error, std::uint64_t text_end) {
  if (!write_failed && seek_to(output.fd, text_end) == seek_result::positioned) {
    output.written = text_end;
    return true;
  }
  output.failed = true;
  output.system_error = write_failed ? system_error : last_system_error();
  return false;
}

template <typename State, typename Job>
void run_helper_jobs(job_turns<State, Job>& turns) {
  keep_ending_signals_from_this_thread();
  run_jobs(turns, UINT64_MAX);
}

// The records of every job, after what stands in the output's buffer:
// write_ok when the input ended and every text went out, otherwise the
// writers' result for the failure.
template <typename Job, typename State>
std::int16_t write_record_jobs(binary_source& input, output_stream& output, State& state) {
  if (!flush_output(output)) return write_short;
  job_turns<State, Job> turns{state, input, output, {}, {}};
  turns.at_offsets = output.at_offsets && output.fd >= 0 && writes_at_offsets();
  turns.text_end = output.written;
  run_jobs(turns, 1);
  if (!turns.input_ended && !turns.write_failed) {
    std::thread helper;
    try {  // the standard library's only way to say that no thread can be made: then one thread does all
      helper = std::thread(run_helper_jobs<State, Job>, std::ref(turns));
    } catch (const std::system_error&) {
    }
    run_jobs(turns, UINT64_MAX);
    if (helper.joinable()) helper.join();
  }
  if (turns.at_offsets)
    return end_texts_at_offsets(output, turns.write_failed, turns.system_error, turns.text_end)
               ? turns.ending
               : std::int16_t{write_short};
  if (turns.write_failed) return write_short;
  return turns.ending;
}
