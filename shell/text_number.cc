#include "shell/text_number.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace tarvo {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the decimal number at the start of `text` (sign, digits, point, exponent), or
// 0 when the text does not begin with one. An exponent letter not followed by digits is not
// part of the number.
size_t numberLength(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    size_t expDigits = 0;
    while (j < text.size() && isDigit(text[j])) ++j, ++expDigits;
    if (expDigits > 0) i = j;
  }
  return i;
}

// The value of a number text as a single; nullopt when it lies outside the single range.
std::optional<float> valueOf(std::string_view number) {
  std::string s(number);
  for (char& c : s)
    if (c == 'd' || c == 'D') c = 'e';
  double v = std::strtod(s.c_str(), nullptr);
  float f = static_cast<float>(v);
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

}  // namespace

float textToNumber(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n'))
    ++start;
  std::string_view rest = text.substr(start);
  size_t n = numberLength(rest);
  if (n == 0) return 0;
  // A number too large for a single reads as 0 rather than as an infinity that would
  // poison every figure computed from it.
  return valueOf(rest.substr(0, n)).value_or(0.0f);
}

std::optional<float> parseTypedNumber(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  std::string_view t = text.substr(b, e - b);
  if (t.empty()) return 0.0f;
  if (numberLength(t) != t.size()) return std::nullopt;
  return valueOf(t);
}

}  // namespace tarvo
