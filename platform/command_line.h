// The options of a program's command line, split from their values, for tarvo, its
// subcommands and tk4sim alike. Pure: each program turns what it finds, and what it refuses,
// into its own words.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

struct OptionSpec {
  std::string_view name;  // "--com1", "-h"
  bool takesValue = false;
};

// One option as given: a value option takes "--name=VALUE" or "--name VALUE" (the next
// argument, whatever it looks like). The value may be empty; whether it may is the
// program's to say. A positional argument (see ParseRules) has an empty name and itself as
// the value, in its place among the options.
struct GivenOption {
  std::string name;
  std::string value;
};

enum class OptionError {
  None,
  NotAnOption,    // an argument that does not start with "--" and is no option's name
                  // (with positionals: one that starts with '-', "-" aside)
  UnknownOption,  // "--name" that no option has
  MissingValue,   // a value option at the end of the line
  UnwantedValue,  // "--flag=VALUE" for an option that takes none
};

struct ParsedOptions {
  std::vector<GivenOption> options;  // in the order given, up to the first error
  OptionError error = OptionError::None;
  std::string argument;  // the argument at fault, as given
  std::string name;      // its option name: the argument up to any '='
};

// The defaults take options only. A subcommand that takes FILEs and folders collects them too,
// and keeps its values to the next argument.
struct ParseRules {
  // Arguments that are no option are positional: "" and "-" (standard output, to a
  // subcommand) among them, and every argument after a "--".
  bool positionals = false;
  // "--name=VALUE"; when off, such an argument is no option's name.
  bool attachedValues = true;
};

// `args` without the program name.
ParsedOptions parseOptions(const std::vector<std::string>& args,
                           std::initializer_list<OptionSpec> specs, ParseRules rules = {});

}  // namespace tarvo
