#include "text/format_using.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvo {
namespace {

// The program hands single-precision values over, widened exactly.
double f(float v) {
  return static_cast<double>(v);
}

struct Case {
  const char* tmpl;
  std::vector<UsingItem> items;
  const char* expected;
};

void expectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(formatUsing(c.tmpl, c.items), c.expected) << "template \"" << c.tmpl << '"';
  }
}

TEST(FormatUsing, FixedPointFieldsSignsAndOverflow) {
  expectAll({
      {"##.##", {f(-1.5f)}, "-1.50"},
      {"##.##", {f(-12.5f)}, "%-12.50"},  // the minus needs a position of its own
      {"##.##", {f(0.5f)}, " 0.50"},
      {"##.##", {f(123.456f)}, "%123.46"},
      {"##.##", {f(99.996f)}, "%100.00"},  // rounding carries into a digit too many
      {"+##.##", {f(2.4f)}, " +2.40"},
      {"+##.##", {f(-0.9f)}, " -0.90"},
      {"+##.##", {f(-12.5f)}, "-12.50"},  // a "+" field keeps its sign position
      {"E+#", {f(-2.0f)}, "E-2"},
      {"E+#", {f(12.0f)}, "E%+12"},
      {"E+#", {0.0}, "E+0"},
      {"####", {f(-4.0f)}, "  -4"},
      {"###.##", {f(-0.25f)}, " -0.25"},
      {"##.", {f(5.0f)}, " 5."},
      {"Vol:##.##", {f(10.8f)}, "Vol:10.80"},
      {" Gain ###.### Phase +###.##", {f(6.8f), f(-38.19f)}, " Gain   6.800 Phase  -38.19"},
      {"##. P# +##.## +##.## E+#",
       {f(3), f(2), f(1.5f), f(-0.25f), f(-3)},
       " 3. P2  +1.50  -0.25 E-3"},
      {"Prec###.#&", {f(2.44f), std::string("%")}, "Prec  2.4%"},
      {"SPEC.ANGLES                      ####  ####",
       {f(120), f(30)},
       "SPEC.ANGLES                       120    30"},
      {"MEAN   #####.##   #####.##   #####.## ",
       {f(1.5f), f(-0.25f), f(12.345f)},
       "MEAN       1.50      -0.25      12.35 "},
      {"SPEC.S. (Dec,Inc)   #######    #######",
       {f(359.6f), f(-89.5f)},
       "SPEC.S. (Dec,Inc)       360        -90"},
      {"##.##", {f(1e30f)}, "%1000000000000000000000000000000.00"},  // seven digits, then zeros
  });
}

// A field rounds once: the single times 10^decimals, rounded to the nearest single, then
// to a whole number with halves away from zero. The scaling is what makes 1.255 (stored as
// 1.25499999...) show 1.26; rounding its seven-digit text 229.9925 instead would round twice.
// Beyond seven significant digits only zeros stand.
TEST(FormatUsing, RoundsTheScaledSingleOnce) {
  expectAll({
      {"##.##", {f(1.255f)}, " 1.26"},             // x100 gives the single 125.5
      {"##.##", {f(2.675f)}, " 2.68"},             // 2.67499995...
      {"##.##", {f(31.845f)}, "31.85"},            // 31.8449993...
      {"##.##", {f(1.005f)}, " 1.01"},             // 1.00499999...
      {"###.###", {f(229.992477f)}, "229.992"},    // 229992.484375; its text reads 229.9925
      {"###.###", {f(957.592468f)}, "957.592"},    // 957592.4375
      {"###.###", {f(252.885452f)}, "252.885"},    // 252885.453125
      {"###.###", {f(999.99945f)}, "999.999"},     // 999999.4375, not a carry to 1000
      {"##.##", {f(-8.985f)}, "-8.98"},            // -898.499939
      {"####.#", {f(-10949.7471f)}, "%-10949.7"},  // -109497.46875
      {"##.##", {f(-9.995f)}, "%-10.00"},          // -9.99499988...; the minus wants a position
      {"+##.##", {f(-9.995f)}, "-10.00"},          // a "+" field has room for it
      {"######.##", {f(839707.2f)}, "839707.20"},  // 839707.1875: the eighth digit is 0
      {"#########", {f(99999992.0f)}, " 99999990"},
      {"############", {f(1e11f)}, "100000000000"},  // 99999997952: the carry adds a digit
      {"##.##", {1.125}, " 1.13"},                   // exact half: a printf would give 1.12
      {"##.##", {-1.125}, "-1.13"},
      {"###", {2.5}, "  3"},
      {"###", {-2.5}, " -3"},
      {"###", {0.5}, "  1"},
      {"###", {f(0.49999997f)}, "  0"},  // reads 0.5000000, but is below the half
      {"###", {f(0.4999996f)}, "  0"},
      {"##.#####^^^^", {f(2.345675f)}, " 2.34568E+00"},   // 2.34567499...
      {"##.#####^^^^", {f(-3.141595f)}, "-3.14160E+00"},  // -3.14159488...
  });
}

TEST(FormatUsing, NegativeValuesRoundingToZeroKeepTheirMinus) {
  expectAll({
      {"##.##", {f(-0.004f)}, "-0.00"},
      {"+##.##", {f(-0.004f)}, " -0.00"},
      {"####", {f(-0.4f)}, "  -0"},
      {"#", {f(-0.4f)}, "%-0"},          // the minus needs a position the field lacks
      {"###.##", {f(-0.0f)}, "  0.00"},  // a negative zero is zero
      {"##.#####^^^^", {f(-0.0f)}, " 0.00000E+00"},
  });
}

TEST(FormatUsing, ExponentialForm) {
  expectAll({
      {"##.#####^^^^", {f(0.000123456f)}, " 1.23456E-04"},
      {"##.#####^^^^", {f(-2.5f)}, "-2.50000E+00"},
      {"##.#####^^^^", {0.0}, " 0.00000E+00"},
      {"##.#####^^^^", {f(6.8f)}, " 6.80000E+00"},
      {"##.#####^^^^", {f(-38.19f)}, "-3.81900E+01"},
      {"##.#####^^^^", {f(9.999996f)}, " 1.00000E+01"},  // the carry moves the exponent
      {"##.#####^^^^", {f(3.4e38f)}, " 3.40000E+38"},
      {"##.#####^^^^", {f(1.4e-45f)}, " 1.40130E-45"},
      {" ##.#####^^^^ ##.#####^^^^ &",
       {f(1), 0.0, std::string("X")},
       "  1.00000E+00  0.00000E+00 X"},
  });
}

TEST(FormatUsing, StringFields) {
  expectAll({
      {"\\        \\", {std::string("ABCDEFGHIJKL")}, "ABCDEFGHIJ"},
      {"\\        \\", {std::string("S12")}, "S12       "},
      {"\\      \\", {std::string("")}, "        "},
      {"First Tecto   &&  ###  ###  ###  ###",
       {std::string("B"), std::string(" "), f(30), f(40), f(0), f(0)},
       "First Tecto   B    30   40    0    0"},
      {"a\\b", {}, "a\\b"},  // a lone backslash is literal text
  });
}

TEST(FormatUsing, ColumnMovesActAfterTheLiteralThatFollowsTheEarlierItem) {
  std::string label = "Serial";
  EXPECT_EQ(formatUsing("  # &", {f(1), UsingTab{30}, label}),
            "  1 " + std::string(25, ' ') + label);
  // Started further right, the same move is already passed: a new line, then column 30.
  EXPECT_EQ(formatUsing("  # &", {f(1), UsingTab{30}, label}, 50),
            "  1 \n" + std::string(29, ' ') + label);
  // A move to the column the output stands at adds nothing.
  EXPECT_EQ(formatUsing("### &", {f(1), UsingTab{5}, label}), "  1 " + label);
  std::string line = formatUsing(" ##.#####^^^^ ##.#####^^^^ &", {f(1), f(0), UsingTab{30}, label});
  EXPECT_EQ(line.find(label), 29u);
  EXPECT_EQ(line.substr(26, 3), "   ");
}

TEST(FormatUsing, ItemsBeyondTheFieldsStartTheTemplateAgain) {
  EXPECT_EQ(formatUsing(" ###", {f(1), f(22), f(333)}), "   1  22 333");
  // Fewer items: output stops at the next field.
  EXPECT_EQ(formatUsing("A# B# C", {f(1)}), "A1 B");
}

TEST(FormatUsing, NonFiniteValuesGiveADefinedText) {
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(formatUsing("##.##", {std::nan("")}), "%NaN");
  EXPECT_EQ(formatUsing("+##.##", {inf}), "%+Inf");
  EXPECT_EQ(formatUsing("##.#####^^^^", {-inf}), "%-Inf");
  EXPECT_EQ(formatUsing("##.##", {-1e39}), "%-Inf");  // too large for a single
}

}  // namespace
}  // namespace tarvo
