/*
 * Routes a run's texts to standard output or standard error and makes names fit to appear there.
 * The message functions branch on run.quiet: without it the text goes out untouched, with it
 * make_quiet_line strips the text before it follows the program's name. System reasons go to the
 * error stream in both modes, with names passed through quote_name_for_line. remember_quiet_run
 * has to come before end_run_without_memory, which builds its own run_console from the stored
 * flag.
 */
#include "run_console.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "exit_status.h"
#include "hex_field.h"
#include "platform.h"

namespace {

constexpr char bell_character = '\a';

}  // namespace

void print_progress(run_console& run, const char* text) {
  if (!run.quiet) print_text(run.console, text);
}

std::string make_quiet_line(const char* text) {
  std::string line;
  // Bells go first, so a line end that stood next to one is trimmed as well; line ends inside the
  // text stay.
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c != bell_character) line += *c;
  }
  std::size_t first = 0;
  while (first < line.size() && is_line_end(line[first])) ++first;
  std::size_t last = line.size();
  while (last > first && is_line_end(line[last - 1])) --last;
  return line.substr(first, last - first);
}

void print_message(run_console& run, const char* text) {
  if (!run.quiet) {
    print_text(run.console, text);
    return;
  }
  print_text(run.errors, std::string(run.program_name) + ": " + make_quiet_line(text) + "\n");
}

void print_reading_message(run_console& run, const std::string& input_name, const char* text) {
  if (!run.quiet) {
    print_text(run.console, text);
    return;
  }
  print_text(run.errors, std::string(run.program_name) + ": " + input_name + ": " + make_quiet_line(text) + "\n");
}

namespace {

// Set once a run knows its options; read only by end_run_without_memory.
bool quiet_run = false;

}  // namespace

void remember_quiet_run(bool quiet) { quiet_run = quiet; }

void end_run_without_memory(const char* program_name, const char* message) {
  remove_pending_temporary();  // a failed run leaves no partial output
  output_stream console = make_fd_output(standard_output_fd);
  output_stream errors = make_fd_output(standard_error_fd);
  run_console run{console, errors, program_name, quiet_run};
  print_message(run, message);
  // Runs no destructors and no atexit handlers, so whatever must be tidied up has to be done
  // above.
  std::_Exit(exit_failure);
}

void print_system_reason(run_console& run, const std::string& name, int error_code) {
  if (error_code == 0) return;  // the failure was no system call's
  print_text(run.errors, std::string(run.program_name) + ": " + quote_name_for_line(name) + ": " +
                             describe_system_error(error_code) + "\n");
}

namespace {

// The length of the printable UTF-8 character at text[at] (no control
// character, C1 controls included, no overlong form, no surrogate); 0 when
// the byte there starts none.
std::size_t printable_length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return first >= 0x20 && first != 0x7F ? 1 : 0;
  // Bytes 0x80 to 0xC1 start no character: they are continuation bytes or could only begin an
  // overlong form.
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
  if (length == 0 || first > 0xF4 || at + length > text.size()) return 0;
  // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  std::uint32_t code = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Indexed by length, the smallest code that needs that many bytes: E0 80 AF decodes to 0x2F,
  // below 0x800, and is refused as overlong.
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool valid = code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  return valid && (code < 0x80 || code > 0x9F) ? length : 0;
}

// One byte inside $'...': the shell's letter escapes, else three octal digits.
void append_escaped(std::string& quoted, unsigned char byte) {
  constexpr char letters[] = "abtnvfr";  // \a is 7, up to \r at 13
  if (byte >= 7 && byte <= 13) {
    quoted += '\\';
    quoted += letters[byte - 7];
  } else {
    // Always three digits, so 0x1B becomes \033 and a digit after it cannot be taken into the
    // escape.
    quoted += '\\';
    quoted += static_cast<char>('0' + (byte >> 6));
    quoted += static_cast<char>('0' + ((byte >> 3) & 7));
    quoted += static_cast<char>('0' + (byte & 7));
  }
}

bool needs_quotes(const std::string& name) {
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = printable_length(name, at);
    if (length == 0) return true;
    at += length;
  }
  return false;
}

}  // namespace

std::string quote_name_for_line(const std::string& name) {
  if (!needs_quotes(name)) return name;
  std::string quoted = printable_length(name, 0) == 0 ? "''" : "";  // as coreutils begins such a name
  for (std::size_t at = 0; at < name.size();) {
    std::size_t length = printable_length(name, at);
    if (length != 0) {
      quoted += '\'';
      for (; length != 0; length = at < name.size() ? printable_length(name, at) : 0) {
        const std::string character = name.substr(at, length);
        // A single quote cannot stand inside single quotes, so the string is closed, an escaped
        // quote added and the string reopened. A printable name with an apostrophe never gets
        // here.
        quoted += character == "'" ? "'\\''" : character;
        at += length;
      }
      quoted += '\'';
    } else {
      quoted += "$'";
      for (; at < name.size() && printable_length(name, at) == 0; ++at) {
        append_escaped(quoted, static_cast<unsigned char>(name[at]));
      }
      quoted += '\'';
    }
  }
  return quoted;
}
