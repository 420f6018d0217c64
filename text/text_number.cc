#include "text/text_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tarvo {
namespace {

// A decimal number scanned from the start of a text, rewritten in the form from_chars
// reads (no "+", exponent letter "e"), so the locale never matters.
struct Scanned {
  size_t end = 0;       // first character not taken
  bool digits = false;  // the mantissa holds at least one digit
  bool negative = false;
  std::string text;  // unsigned mantissa and exponent
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

Scanned scanNumber(std::string_view s, size_t i) {
  Scanned r;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) r.negative = s[i++] == '-';
  while (i < s.size() && isDigit(s[i])) r.text += s[i++], r.digits = true;
  if (i < s.size() && s[i] == '.') {
    r.text += s[i++];
    while (i < s.size() && isDigit(s[i])) r.text += s[i++], r.digits = true;
  }
  r.end = i;
  if (!r.digits) return r;
  // An exponent counts only with at least one digit; otherwise it is not part of the number.
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    size_t j = i + 1;
    std::string exp = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
    size_t firstDigit = j;
    while (j < s.size() && isDigit(s[j])) exp += s[j++];
    if (j > firstDigit) {
      r.text += exp;
      r.end = j;
    }
  }
  return r;
}

// Whether a scanned number (known not to be zero) is at least 1 in magnitude, read from
// its digits and exponent alone, so it works beyond any floating range.
bool atLeastOne(const std::string& text) {
  size_t e = text.find('e');
  std::string_view mantissa = std::string_view(text).substr(0, e);
  size_t dot = mantissa.find('.');
  size_t intLen = dot == std::string_view::npos ? mantissa.size() : dot;
  std::string digits = std::string(mantissa.substr(0, intLen));
  if (dot != std::string_view::npos) digits += mantissa.substr(dot + 1);
  size_t first = digits.find_first_not_of('0');
  long magnitude = static_cast<long>(intLen) - static_cast<long>(first) - 1;
  if (e != std::string::npos) {
    size_t i = e + 1;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    long exp = 0;
    for (; i < text.size() && exp < 100000; ++i) exp = exp * 10 + (text[i] - '0');
    magnitude += negative ? -exp : exp;
  }
  return magnitude >= 0;
}

// The scanned number as a float; nullopt when it lies beyond the float range. Values too
// small for a float read as 0.
std::optional<float> valueOf(const Scanned& n) {
  float v = 0;
  const char* first = n.text.data();
  const char* last = first + n.text.size();
  auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (atLeastOne(n.text)) return std::nullopt;
    v = 0;
  } else if (ec != std::errc() || ptr != last) {
    return std::nullopt;
  }
  return n.negative ? -v : v;
}

}  // namespace

float textToNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  Scanned n = scanNumber(text, i);
  if (!n.digits) return 0;
  std::optional<float> v = valueOf(n);
  // A number beyond the float range saturates rather than turning into an infinity.
  if (!v)
    return n.negative ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
  return *v;
}

std::string_view unreadTextAfterNumber(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t i = 0;
  while (i < text.size() && blank(text[i])) ++i;
  Scanned n = scanNumber(text, i);
  std::string_view rest = text.substr(n.digits ? n.end : i);
  while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
  return rest;
}

std::optional<float> parseTypedNumber(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  if (b == e) return 0.0f;
  std::string_view body = text.substr(b, e - b);
  Scanned n = scanNumber(body, 0);
  if (!n.digits || n.end != body.size()) return std::nullopt;
  return valueOf(n);
}

}  // namespace tarvo
