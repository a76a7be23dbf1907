/*
 * Handles prompts and the answers typed to them. Both asking functions print through the output
 * stream and then call read_answer, which reads a single line; they differ in what an empty answer
 * means, keeping the default or asking again.
 */
#include "console.h"

answer_status read_answer(std::FILE* in, std::string& answer) {
  answer.clear();
  // A CR of a CR LF line end may follow the longest answer.
  constexpr std::size_t most_kept = max_answer_length + 1;
  int c;
  while ((c = std::getc(in)) != EOF && c != '\n') {
    // The character that finds the buffer full is already consumed, and the rest of the line stays
    // unread in the stream.
    if (answer.size() == most_kept) return answer_status::too_long;
    answer.push_back(static_cast<char>(c));
  }
  // A last line without a line end still counts as an answer.
  if (c == EOF && answer.empty()) return answer_status::input_ended;
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  if (answer.size() > max_answer_length) return answer_status::too_long;
  return answer_status::answered;
}

std::string fill_in_default(const char* format, const std::string& shown) {
  std::string text(format);
  const std::size_t mark = text.find("%s");
  if (mark != std::string::npos) text.replace(mark, 2, shown);
  return text;
}

answer_status ask_with_default(output_stream& console, std::FILE* answers, const char* prompt_format,
                               std::string& setting) {
  print_text(console, fill_in_default(prompt_format, setting));
  std::string answer;
  const answer_status status = read_answer(answers, answer);
  // An answer that was too long also leaves the setting as it was.
  if (status == answer_status::answered && !answer.empty()) setting = answer;
  return status;
}

answer_status ask_until_answered(output_stream& console, std::FILE* answers, const char* prompt, std::string& answer) {
  answer_status status;
  do {
    print_text(console, prompt);
    status = read_answer(answers, answer);
  } while (status == answer_status::answered && answer.empty());
  return status;
}
