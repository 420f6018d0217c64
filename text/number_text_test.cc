/*
 * Compares the number-to-text functions with exact expected strings in one table, covering ties, a
 * huge value, non-finite values and both the float and double overloads.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvo {
namespace {

TEST(NumberText, EachFormAsPrintfWritesIt) {
  // 2.25 is exact in binary and so a true tie, while 2.35 is stored slightly above the half and
  // rounds up. With 3 digits, 100 stays fixed (exponent 2), but 1000 becomes "1e+03" because its
  // exponent reaches the precision.
  struct Case {
    std::string text, expected;
  } cases[] = {
      {fixedText(2.25, 1), "2.2"},  // an exact half goes to the even digit
      {fixedText(2.35, 1), "2.4"},
      {fixedText(-0.004, 2), "-0.00"},
      {fixedText(7, 0), "7"},
      {fixedText(1e40, 1), "10000000000000000303786028427003666890752.0"},
      {scientificText(1234, 3), "1.234E+03"},
      {scientificText(-2.5e-7, 1), "-2.5E-07"},
      {scientificText(0, 3), "0.000E+00"},
      {generalText(0.5), "0.5"},
      {generalText(1234567), "1.23457e+06"},
      {generalText(0.0001234, 3), "0.000123"},
      {generalText(0.1, 17), "0.10000000000000001"},
      {generalText(100, 3), "100"},
      {generalText(1000, 3), "1e+03"},
      {generalText(NAN), "nan"},
      {fixedText(-INFINITY, 2), "-inf"},
      {shortestText(0.1), "0.1"},
      {shortestText(0.1f), "0.1"},  // as a float, not as the double it widens to
      {shortestText(static_cast<double>(0.1f)), "0.10000000149011612"},
      {shortestText(-0.0), "-0"},
      {shortestText(1e21), "1e+21"},
      {shortestText(123456.0), "123456"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace tarvo
