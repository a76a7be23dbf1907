#include "console.h"

#include <cstdlib>
#include <cstring>
#include <sys/types.h>

bool read_answer(std::FILE* in, std::string& answer) {
  char* line = nullptr;
  std::size_t capacity = 0;
  const ssize_t length = ::getline(&line, &capacity, in);
  if (length < 0) {
    std::free(line);
    answer.clear();
    return false;
  }
  answer.assign(line, static_cast<std::size_t>(length));
  std::free(line);
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return true;
}

std::string fill_in_default(const char* format, const std::string& shown) {
  std::string text(format);
  const std::size_t mark = text.find("%s");
  if (mark != std::string::npos) text.replace(mark, 2, shown);
  return text;
}

bool ask_with_default(output_stream& console, std::FILE* answers, const char* prompt_format, std::string& setting) {
  print_text(console, fill_in_default(prompt_format, setting));
  std::string answer;
  if (!read_answer(answers, answer)) return false;
  if (!answer.empty()) setting = answer;
  return true;
}

bool ask_until_answered(output_stream& console, std::FILE* answers, const char* prompt, std::string& answer) {
  do {
    print_text(console, prompt);
    if (!read_answer(answers, answer)) return false;
  } while (answer.empty());
  return true;
}
