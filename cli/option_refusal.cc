/*
 * Turns the error a command-line parse ended with into one line of text for the user.
 */
#include "cli/option_refusal.h"

namespace tarvo {

std::string optionRefusal(const ParsedOptions& parsed) {
  switch (parsed.error) {
    case OptionError::None:
      return "";
    case OptionError::MissingValue:
      return parsed.name + " needs a value";
    case OptionError::UnwantedValue:
      return parsed.name + " takes no value";
    case OptionError::UnknownOption:
    case OptionError::NotAnOption:
      break;
  }
  // With `--bogus=x` the argument differs from the name; with plain `--bogus` they are equal.
  return parsed.argument != parsed.name ? parsed.name + " takes no value"
                                        : "unknown option \"" + parsed.argument + "\"";
}

}  // namespace tarvo
