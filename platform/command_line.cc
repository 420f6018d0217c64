/*
 * Walks the arguments once, left to right, and sorts each into a positional, a known option or an
 * error. The first error ends the walk, and the options read before it stay in the result. A value
 * option that takes the next argument moves the loop index past it, so that argument is never
 * examined as an option.
 */
#include "platform/command_line.h"

#include <algorithm>

namespace tarvo {

ParsedOptions parseOptions(const std::vector<std::string>& args,
                           std::initializer_list<OptionSpec> specs, ParseRules rules) {
  ParsedOptions out;
  auto fail = [&](OptionError error, const std::string& arg, std::string name) {
    out.error = error;
    out.argument = arg;
    out.name = std::move(name);
    return out;
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (rules.positionals) {
      if (!optionsEnded && arg == "--") {
        optionsEnded = true;
        continue;
      }
      if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
        out.options.push_back({"", arg});
        continue;
      }
    }
    std::string name = arg;
    std::string value;
    bool attached = false;
    // Only a long option carries its value after '='.
    if (auto eq = arg.find('=');
        rules.attachedValues && arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      attached = true;
    }
    // Names must match whole; there are no abbreviations, and with attachedValues off "--port=a"
    // is looked up as it stands.
    auto spec = std::find_if(specs.begin(), specs.end(),
                             [&](const OptionSpec& s) { return s.name == name; });
    if (spec == specs.end()) {
      return fail(name.rfind("--", 0) == 0 ? OptionError::UnknownOption : OptionError::NotAnOption,
                  arg, name);
    }
    // Tests attached, not value, so "--quiet=" is refused although its value is empty, while
    // "--port=" passes with an empty value.
    if (!spec->takesValue && attached) return fail(OptionError::UnwantedValue, arg, name);
    if (spec->takesValue && !attached) {
      if (i + 1 >= args.size()) return fail(OptionError::MissingValue, arg, name);
      value = args[++i];
    }
    out.options.push_back({name, value});
  }
  return out;
}

}  // namespace tarvo
