#include "output/format_engineering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvo {
namespace {

// A single holds about seven decimal digits; more mantissa digits would only be noise.
constexpr int kSignificant = 7;

// `v` as its shortest text with at most seven significant digits, read back.
double roundToSeven(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*g", kSignificant, v);
  return std::strtod(buf, nullptr);
}

// Exact powers of ten for the small exponents used here.
double scaleByPowerOfTen(double v, int k) {
  double p = 1;
  for (int i = 0; i < std::abs(k); ++i) p *= 10;
  return k >= 0 ? v * p : v / p;
}

// The decimal exponent of the leading digit, taken from the decimal text itself so that
// an exact power of ten never lands one decade low.
int leadingExponent(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*e", kSignificant - 1, v);
  return std::atoi(std::strchr(buf, 'e') + 1);
}

std::string mantissaText(double v, bool negative, int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*g", kSignificant, v);
  std::string text = std::string(negative ? "-" : " ") + buf;
  if (text.find('.') == std::string::npos) text += '.';
  if (static_cast<int>(text.size()) < n + 2) text.resize(static_cast<size_t>(n + 2), '0');
  return text;
}

std::string exponentText(int e3) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%02d", e3 < 0 ? '-' : '+', std::abs(e3));
  return buf;
}

}  // namespace

std::string formatEngineering(float value, int n) {
  n = std::max(n, 1);
  if (!std::isfinite(value)) {
    std::string word = std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf");
    return std::string(static_cast<size_t>(n + 6) - word.size(), ' ') + word;
  }
  double v = roundToSeven(value);
  if (v == 0) return mantissaText(0, false, n) + "E+00";
  bool negative = v < 0;
  v = std::fabs(v);
  int digits = std::min(n, kSignificant);
  int e = leadingExponent(v);
  v = std::floor(roundToSeven(scaleByPowerOfTen(v, digits - e - 1)) + 0.5);
  int e3 = static_cast<int>(std::floor(e / 3.0)) * 3;
  int d = e - e3;
  v = roundToSeven(scaleByPowerOfTen(v, d - digits + 1));
  if (v >= 1000) {
    v = roundToSeven(v / 1000);
    e3 += 3;
  }
  return mantissaText(v, negative, n) + "E" + exponentText(e3);
}

}  // namespace tarvo
