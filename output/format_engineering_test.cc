/*
 * Checks formatEngineering with four significant digits: chosen values against their exact text,
 * random finite values against the rules of the notation, and the non-finite words. All three
 * tests rely on the same width of ten characters.
 */
#include "output/format_engineering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace tarvo {
namespace {

// Several values sit where rounding carries into a new digit. 0.999996 scales to 9999.96 and
// rounds to 10000, which makes the mantissa 1000 with exponent -3; it is then divided by 1000 and
// the exponent raised to 0, giving " 1.000E+00".
TEST(FormatEngineering, FourSignificantDigits) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, " 0.000E+00"},
      {0.0015f, " 1.500E-03"},
      {-2.5e4f, "-25.00E+03"},
      {1.23456e5f, " 123.5E+03"},
      {0.999996f, " 1.000E+00"},
      {999.96f, " 1.000E+03"},
      {9.99996f, " 10.00E+00"},
      {12.3456f, " 12.35E+00"},
      {-0.00042f, "-420.0E-06"},
      {0.05f, " 50.00E-03"},
      {1.2345f, " 1.235E+00"},
      {1000.0f, " 1.000E+03"},
      {1e-3f, " 1.000E-03"},
      {-0.0f, " 0.000E+00"},
      {std::numeric_limits<float>::max(), " 340.3E+36"},
      {std::numeric_limits<float>::denorm_min(), " 1.401E-45"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatEngineering(c.value, 4), c.text) << c.value;
}

// Random bit patterns, not random values, spread the samples over the whole exponent range,
// denormals and both signs included. The fixed seed makes a failure repeatable.
TEST(FormatEngineering, EveryFiniteSingleGivesTenCharacters) {
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    uint32_t b = bits(rng);
    float v;
    std::memcpy(&v, &b, sizeof v);
    if (!std::isfinite(v)) continue;
    std::string t = formatEngineering(v, 4);
    ASSERT_EQ(t.size(), 10u) << v << " -> " << t;
    EXPECT_EQ(t[6], 'E') << t;
    // Column 7 holds the exponent's sign, just after the "E".
    int exponent = std::atoi(t.c_str() + 7);
    EXPECT_EQ(exponent % 3, 0) << t;
    // The text reads back as the value to four significant digits.
    double back = std::atof(t.c_str());
    if (v != 0) {
      // Rounding to four digits is off by at most 0.5 in 1000, or 5e-4, so 1e-3 leaves room for
      // it. Zero is left out because the ratio would divide by it.
      EXPECT_NEAR(back / v, 1.0, 1e-3) << v << " -> " << t;
    }
  }
}

TEST(FormatEngineering, NonFiniteValuesKeepTheWidth) {
  EXPECT_EQ(formatEngineering(std::nanf(""), 4), "       NaN");
  EXPECT_EQ(formatEngineering(std::numeric_limits<float>::infinity(), 4), "       Inf");
  EXPECT_EQ(formatEngineering(-std::numeric_limits<float>::infinity(), 4), "      -Inf");
}

}  // namespace
}  // namespace tarvo
