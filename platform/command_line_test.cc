#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

ParsedOptions parse(const std::vector<std::string>& args) {
  return parseOptions(args, {{"--port", true}, {"--quiet"}, {"-h"}});
}

TEST(CommandLineParse, ValuesAttachedOrFollowingAndFlagsInOrder) {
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

}  // namespace
}  // namespace tarvo
