#include "text/number_text.h"

#include <charconv>
#include <cstdio>

namespace tarvo {
namespace {

template <typename T>
std::string shortest(T v) {
  char buf[64];  // twice the longest, "-2.2250738585072014e-308": to_chars cannot fail
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// One printf conversion of `v`, however long: a huge fixed value is never cut short.
std::string printed(const char* format, int precision, double v) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, format, precision, v);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof buf)
    return std::string(buf, static_cast<std::size_t>(n));
  std::string s(static_cast<std::size_t>(n), '\0');
  std::snprintf(s.data(), s.size() + 1, format, precision, v);
  return s;
}

}  // namespace

std::string fixedText(double v, int decimals) {
  return printed("%.*f", decimals, v);
}

std::string scientificText(double v, int decimals) {
  return printed("%.*E", decimals, v);
}

std::string generalText(double v, int digits) {
  return printed("%.*g", digits, v);
}

std::string shortestText(double v) {
  return shortest(v);
}

std::string shortestText(float v) {
  return shortest(v);
}

}  // namespace tarvo
