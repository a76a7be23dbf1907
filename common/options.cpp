/*
 * Supplies the parts of option scanning that don't depend on a settings type: recognising options,
 * wording refusals and parsing numbers. The scan matches an argument with find_value_start, and
 * find_form_problem then judges the returned pointer before any value is applied. The number
 * parsers store a result only on success, so refused text leaves the caller's value unchanged.
 */
#include "options.h"

#include <cstring>

#include "hex_field.h"
#include "information_options.h"
#include "platform.h"

namespace {

constexpr char option_prefix[] = "--";
constexpr std::size_t most_hex_digits = 8;

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const char* find_form_problem(bool takes_value, const char* equals_sign) {
  if (!takes_value) return *equals_sign == '\0' ? nullptr : "takes no value";
  // The first test keeps equals_sign[1] from being read past the terminator.
  if (*equals_sign == '\0' || equals_sign[1] == '\0') return "needs a value after '='";
  return nullptr;
}

const char* find_value_start(const char* argument, const char* name) {
  const std::size_t length = std::strlen(name);
  if (std::strncmp(argument, name, length) != 0) return nullptr;
  const char* rest = argument + length;
  // For the name "--pad", "--pad=3" returns "=3" and "--pad" its terminator, while "--padding" is
  // no match.
  return *rest == '\0' || *rest == '=' ? rest : nullptr;
}

bool looks_like_option(const char* argument) {
  // The array's size counts its terminator, hence the minus one.
  return std::strncmp(argument, option_prefix, sizeof option_prefix - 1) == 0 && !names_existing_entry(argument);
}

std::string format_refusal(const char* program_name, const char* argument, const char* problem) {
  return std::string(program_name) + ": '" + argument + "': " + problem + "\n";
}

std::string format_unknown_option(const char* program_name, const char* argument, const std::string& names) {
  return std::string(program_name) + ": unknown option '" + argument + "'; the options are: " + names + "\n";
}

std::string format_misplaced_option(const char* program_name, const char* argument) {
  return std::string(program_name) + ": options go before the input name: '" + argument + "'\n";
}

bool is_information_option(const char* argument) {
  return std::strcmp(argument, help_option) == 0 || std::strcmp(argument, version_option) == 0;
}

bool has_hex_prefix(const std::string& text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

bool parse_hex_value(const std::string& text, std::uint32_t& value) {
  const std::string digits = text.substr(has_hex_prefix(text) ? 2 : 0);
  // Eight digits fill 32 bits exactly, so the shifts below lose nothing; "0x" alone is refused as
  // empty.
  if (digits.empty() || digits.size() > most_hex_digits) return false;
  std::uint32_t parsed = 0;
  for (const char c : digits) {
    const std::uint8_t digit = hex_digit_value(c);
    if (digit == no_hex_digit) return false;
    parsed = parsed << 4 | digit;
  }
  value = parsed;
  return true;
}

bool parse_decimal_value(const std::string& text, std::uint32_t low, std::uint32_t high, std::uint32_t& value) {
  if (text.empty()) return false;
  std::uint64_t parsed = 0;
  for (const char c : text) {
    if (!is_decimal_digit(c)) return false;
    parsed = parsed * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after every digit keeps parsed within 64 bits, however long the text is.
    if (parsed > high) return false;
  }
  if (parsed < low) return false;
  value = static_cast<std::uint32_t>(parsed);
  return true;
}
