/*
 * Checks formatUsing against exact expected strings, since blanks, signs and overflow marks are
 * all part of the result. A table covers number, exponent and string fields, including reuse of a
 * template. Separate tests cover column moves and templates with broken or absent fields.
 */
#include "shell/format_using.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvo {
namespace {

struct Row {
  const char* tmpl;
  std::vector<UsingItem> items;
  const char* expected;
};

TEST(FormatUsing, TemplatesOfTheProgram) {
  // The f suffix matters: 1.235f widens to slightly more than 1.235, so it rounds up to 1.24 on
  // its exact binary value.
  const Row rows[] = {
      {"##.##", {-1.5}, "-1.50"},
      {"##.##", {-12.5}, "%-12.50"},
      {"##.##", {0.5}, " 0.50"},
      {"##.##", {123.456}, "%123.46"},
      {"+##.##", {2.4f}, " +2.40"},
      {"+##.##", {-0.9f}, " -0.90"},
      {"E+#", {-2.0}, "E-2"},
      {"E+#", {12.0}, "E%+12"},
      {"\\        \\", {std::string("ABCDEFGHIJKL")}, "ABCDEFGHIJ"},
      {"\\        \\", {std::string("S12")}, "S12       "},
      {"\\      \\", {std::string("")}, "        "},
      {"###.##", {1.235f}, "  1.24"},
      {"####", {-4.0}, "  -4"},
      {"###", {12.0}, " 12"},
      {"##. P# +##.## +##.## E+#", {3.0, 2.0, 1.5f, -0.25f, -3.0}, " 3. P2  +1.50  -0.25 E-3"},
      {"Vol:##.##", {10.8f}, "Vol:10.80"},
      {"Prec###.#&", {0.863f, std::string("\xF8")}, "Prec  0.9\xF8"},
      {" ##.#####^^^^", {0.000123456f}, "  1.23456E-04"},
      {"##.#####^^^^", {-2.5}, "-2.50000E+00"},
      {"##.#####^^^^", {0.0}, " 0.00000E+00"},
      {"##.#####^^^^", {6.8f}, " 6.80000E+00"},
      {"##.#####^^^^", {-38.19f}, "-3.81900E+01"},
      {"###.##", {10.8f}, " 10.80"},
      {"SPEC.S. (Dec,Inc)   #######    #######",
       {359.6f, -12.6f},
       "SPEC.S. (Dec,Inc)       360        -13"},
      {"First Tecto   &&  ###  ###  ###  ###",
       {std::string("B"), std::string(" "), 30.0, 40.0, 0.0, 0.0},
       "First Tecto   B    30   40    0    0"},
      {"#", {0.125}, "0"},
      {"#.##", {0.125}, "0.13"},  // an exact tie rounds away from zero
  };
  // The template is added to the message because every row shares this one expectation.
  for (const Row& r : rows) EXPECT_EQ(formatUsing(r.tmpl, r.items), r.expected) << r.tmpl;
}

TEST(FormatUsing, ColumnMoveActsAfterTheLiteralTextOfTheEarlierItem) {
  // The first item and its literals fill columns 1 to 4, so 25 blanks lead from column 5 to column
  // 30.
  EXPECT_EQ(formatUsing("  # &", {1.0, UsingTab{30}, std::string("COM")}),
            "  1 " + std::string(25, ' ') + "COM");
  // A move to a column already passed starts a new line.
  EXPECT_EQ(formatUsing("###&", {5.0, UsingTab{2}, std::string("x")}, 10), "  5\n x");
}

TEST(FormatUsing, ConfigurationLineLayout) {
  std::string line = formatUsing(" ##.#####^^^^ ##.#####^^^^ &",
                                 {6.8f, -38.19f, UsingTab{30}, std::string("Gain")});
  EXPECT_EQ(line, "  6.80000E+00 -3.81900E+01   Gain");
  // find counts from 0, so index 29 is column 30, the target of the UsingTab.
  EXPECT_EQ(line.find("Gain"), 29u);
}

TEST(FormatUsing, ArbitraryTemplatesNeverFail) {
  // These results are discarded: the loop passes as long as no call throws or crashes. The values
  // include an overflowing -2e30 and a tiny 1e-30, and four items force short templates to be
  // reused.
  for (const char* t : {"", "&&&&", "\\", "\\ ", "+", "+.", ".#", "^^^^", "#^^^", "##.##^^^^"}) {
    (void)formatUsing(t, {1.5, std::string("ab"), -2e30, 1e-30});
    (void)formatUsing(t, {});
  }
  EXPECT_EQ(formatUsing("ab", {}), "ab");
  EXPECT_EQ(formatUsing("###", {std::nan("")}), "%NaN");
}

}  // namespace
}  // namespace tarvo
