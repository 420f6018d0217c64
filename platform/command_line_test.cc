/*
 * Checks parseOptions through tables of argument lists, first under the default rules and then
 * with positionals collected. The options are copied into name and value pairs so that one
 * comparison covers names, values and order together. The error cases also check which name is
 * reported.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// One option with a value, one long flag and one short flag, under the default rules: no
// positionals, values allowed after '='.
ParsedOptions parse(const std::vector<std::string>& args) {
  return parseOptions(args, {{"--port", true}, {"--quiet"}, {"-h"}});
}

TEST(CommandLineParse, ValuesAttachedOrFollowingAndFlagsInOrder) {
  // Covers both ways of giving a value, a value that itself contains '=' (only the first one
  // splits), a repeated option, which is kept each time, and an empty value.
  ParsedOptions p =
      parse({"--port", "/dev/a", "--quiet", "--port=x=y", "-h", "--port", "--quiet", "--port="});
  ASSERT_EQ(p.error, OptionError::None) << p.argument;
  std::vector<std::pair<std::string, std::string>> got;
  for (const GivenOption& o : p.options) got.emplace_back(o.name, o.value);
  // The next argument is the value even when it looks like an option.
  std::vector<std::pair<std::string, std::string>> want = {{"--port", "/dev/a"},  {"--quiet", ""},
                                                           {"--port", "x=y"},     {"-h", ""},
                                                           {"--port", "--quiet"}, {"--port", ""}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(parse({}).options.empty());
}

TEST(CommandLineParse, RefusesWhatNoOptionTakes) {
  struct Case {
    std::vector<std::string> args;
    OptionError error;
    std::string name;
  };
  // Each list ends with the argument at fault, because the loop compares the reported argument
  // with args.back().
  const Case cases[] = {
      {{"--quiet", "stray"}, OptionError::NotAnOption, "stray"},
      {{"-x"}, OptionError::NotAnOption, "-x"},
      {{"-h=1"}, OptionError::NotAnOption, "-h=1"},  // short options carry no '=' value
      {{"--bogus"}, OptionError::UnknownOption, "--bogus"},
      {{"--port1=a"}, OptionError::UnknownOption, "--port1"},
      {{"--quiet", "--port"}, OptionError::MissingValue, "--port"},
      {{"--quiet=yes"}, OptionError::UnwantedValue, "--quiet"},
  };
  for (const Case& c : cases) {
    ParsedOptions p = parse(c.args);
    EXPECT_EQ(p.error, c.error) << c.args.back();
    EXPECT_EQ(p.name, c.name) << c.args.back();
    EXPECT_EQ(p.argument, c.args.back());
  }
}

// Uses a subcommand's rules: positionals on, attached values off.
TEST(CommandLineParse, PositionalsKeepTheirPlaceAmongTheOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> want;  // name "" for a positional
    OptionError error = OptionError::None;
    std::string name = {};
  };
  // Several error cases have a good argument before the fault or after it: the one before must
  // stay in the options, and the one after must not appear. In {"--port", "--", "--quiet"} the
  // "--" is consumed as the port's value, so it does not end the options and "--quiet" is still a
  // flag.
  const Case cases[] = {
      {{"out.csv", "--quiet", "a.tk4"}, {{"", "out.csv"}, {"--quiet", ""}, {"", "a.tk4"}}},
      {{"-", ""}, {{"", "-"}, {"", ""}}},  // "-" is standard output to a subcommand
      {{"--port", "-", "x"}, {{"--port", "-"}, {"", "x"}}},
      // "--" ends the options, once: whatever follows is positional.
      {{"--", "--quiet", "--", "-h"}, {{"", "--quiet"}, {"", "--"}, {"", "-h"}}},
      {{"--port", "--", "--quiet"}, {{"--port", "--"}, {"--quiet", ""}}},
      // Values only as the next argument: "--port=a" is no option's name.
      {{"a", "--port=a", "b"}, {{"", "a"}}, OptionError::UnknownOption, "--port=a"},
      {{"--quiet=yes"}, {}, OptionError::UnknownOption, "--quiet=yes"},
      {{"a", "-x"}, {{"", "a"}}, OptionError::NotAnOption, "-x"},
      {{"a", "--bogus", "b"}, {{"", "a"}}, OptionError::UnknownOption, "--bogus"},
      {{"a", "--port"}, {{"", "a"}}, OptionError::MissingValue, "--port"},
  };
  for (const Case& c : cases) {
    ParsedOptions p = parseOptions(c.args, {{"--port", true}, {"--quiet"}, {"-h"}},
                                   {.positionals = true, .attachedValues = false});
    std::vector<std::pair<std::string, std::string>> got;
    for (const GivenOption& o : p.options) got.emplace_back(o.name, o.value);
    // Every case needs at least one argument, since front() labels the failures.
    EXPECT_EQ(got, c.want) << c.args.front();
    EXPECT_EQ(p.error, c.error) << c.args.front();
    EXPECT_EQ(p.name, c.name) << c.args.front();
  }
  // Positionals alone keep "--name=VALUE".
  ParsedOptions p = parseOptions({"--port=a", "b"}, {{"--port", true}}, {.positionals = true});
  ASSERT_EQ(p.error, OptionError::None);
  // An assertion that stops the test, because the lines below index both entries.
  ASSERT_EQ(p.options.size(), 2u);
  EXPECT_EQ(p.options[0].value, "a");
  EXPECT_EQ(p.options[1].value, "b");
}

}  // namespace
}  // namespace tarvo
