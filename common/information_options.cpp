/*
 * Answers a lone help or version request on the given console and tells the caller whether it did.
 */
#include "information_options.h"

#include <cstring>
#include <string>

#include "platform.h"
#include "project_version.h"

bool answer_information_option(int argument_count, const char* const* arguments, const program_information& information,
                               output_stream& console) {
  // The count is tested first, so arguments[0] is read only when it is there.
  if (argument_count != 1 || names_existing_entry(arguments[0])) return false;
  const char* option = arguments[0];
  if (std::strcmp(option, help_option) == 0 || std::strcmp(option, short_help_option) == 0) {
    print_text(console, information.usage);
    return true;
  }
  if (std::strcmp(option, version_option) == 0) {
    print_text(console, std::string(information.name) + " " + project_version + "\n");
    return true;
  }
  return false;
}
