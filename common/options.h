// Options in front of the positional arguments, for both programs.
//
// Reading the arguments from the left, an argument is an option when it
// begins with "--" and no file-system entry of exactly that text exists (a
// file named "--pad" is still an input). Its name (the part before the
// first "=") must be a name of the program's table: any other "--word" in
// front of the input is refused as unknown. Options end at the first
// argument that is none; "--" (when nothing of that name exists) ends them
// and is dropped, and after it every argument is a name. What follows is
// positional, as without options, except that a name of the table among
// the positional arguments (a misplaced option) is refused too, and so is
// "--help" or "--version" beside other arguments. The first refusal from
// the left is the one told.
//
// Only "--name=value": an option that takes a value gets it after "=", a
// flag gets none. Every occurrence must be valid; of valid repeats the last
// counts. A program's table is data: one row an option, the name, whether
// it takes a value, and the function that puts the value into the
// program's settings.
#pragma once

#include <cstdint>
#include <span>
#include <string>

template <typename Settings>
struct option_row {
  const char* name;  // with its "--"
  bool takes_value;
  // Puts the value (empty for a flag) into settings; nullptr when it was
  // taken, otherwise what is wrong with it, for the message.
  const char* (*apply)(const std::string& value, Settings& settings);
};

struct option_scan {
  int options_taken = 0;  // arguments that were options (and a "--" that ended them)
  std::string refusal;    // empty, or the message line for the refused argument
};

// What is wrong with a use of a row, or nullptr: a flag given a value, a
// value missing or empty.
const char* find_form_problem(bool takes_value, const char* equals_sign);

// Where the value part ("=..." or the end) starts when argument is "--name"
// or "--name=...", else nullptr.
const char* find_value_start(const char* argument, const char* name);

// True when argument begins with "--" and names no file-system entry, so
// that it may be an option (or the "--" that ends them).
bool looks_like_option(const char* argument);

// The one line on standard error that refuses an argument.
std::string format_refusal(const char* program_name, const char* argument, const char* problem);
// The line that refuses an argument of no option's name; names lists them.
std::string format_unknown_option(const char* program_name, const char* argument, const std::string& names);
// The line that refuses an option among the positional arguments.
std::string format_misplaced_option(const char* program_name, const char* argument);

// True for "--help" and "--version", which stand alone or not at all.
bool is_information_option(const char* argument);

// A flag's apply function: turns on the setting that the member pointers
// reach from the settings, one after the other (the settings' own flag, or
// a flag of a part of them).
template <typename Settings, auto... members>
const char* turn_on(const std::string&, Settings& settings) {
  (settings.*....*members) = true;
  return nullptr;
}

template <typename Settings>
const option_row<Settings>* find_option_row(std::span<const option_row<Settings>> table, const char* argument,
                                            const char*& value_start) {
  for (const auto& row : table) {
    value_start = find_value_start(argument, row.name);
    if (value_start != nullptr) return &row;
  }
  return nullptr;
}

// The table's names, ", " between them, for the unknown-option line.
template <typename Settings>
std::string list_option_names(std::span<const option_row<Settings>> table) {
  std::string names;
  for (const auto& row : table) names += (names.empty() ? "" : ", ") + std::string(row.name);
  return names;
}

// The refusal of the first option among the positional arguments, or "".
template <typename Settings>
std::string find_misplaced_option(int argument_count, const char* const* arguments, int first_positional,
                                  std::span<const option_row<Settings>> table, const char* program_name) {
  for (int i = first_positional; i < argument_count; ++i) {
    const char* argument = arguments[i];
    if (!looks_like_option(argument)) continue;
    if (is_information_option(argument)) {
      return format_unknown_option(program_name, argument, list_option_names(table));
    }
    const char* value_start = nullptr;
    if (find_option_row(table, argument, value_start) != nullptr)
      return format_misplaced_option(program_name, argument);
  }
  return "";
}

// Takes the options from the front of the arguments into settings.
template <typename Settings>
option_scan scan_options(int argument_count, const char* const* arguments, std::span<const option_row<Settings>> table,
                         const char* program_name, Settings& settings) {
  option_scan scan;
  for (; scan.options_taken < argument_count; ++scan.options_taken) {
    const char* argument = arguments[scan.options_taken];
    if (!looks_like_option(argument)) break;
    if (argument[2] == '\0') {  // "--", naming nothing: every argument after it is a name
      ++scan.options_taken;
      return scan;
    }
    const char* value_start = nullptr;
    const option_row<Settings>* row = find_option_row(table, argument, value_start);
    if (row == nullptr) {
      scan.refusal = format_unknown_option(program_name, argument, list_option_names(table));
      return scan;
    }
    const char* problem = find_form_problem(row->takes_value, value_start);
    if (problem == nullptr) problem = row->apply(*value_start == '=' ? value_start + 1 : "", settings);
    if (problem != nullptr) {
      scan.refusal = format_refusal(program_name, argument, problem);
      return scan;
    }
  }
  scan.refusal = find_misplaced_option(argument_count, arguments, scan.options_taken, table, program_name);
  return scan;
}

// Number texts of option values. An address or a length: 1 to 8 hex
// digits, "0x" or "0X" allowed in front, nothing else.
bool parse_hex_value(const std::string& text, std::uint32_t& value);

// Whether text begins with "0x" or "0X", the prefix that parse_hex_value
// and the start offset of image-to-hex pass over.
bool has_hex_prefix(const std::string& text);
// A count: decimal digits only (leading zeros allowed), from low to high.
bool parse_decimal_value(const std::string& text, std::uint32_t low, std::uint32_t high, std::uint32_t& value);
