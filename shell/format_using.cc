/*
 * Renders numbers, strings and column moves through a template in the style of BASIC's PRINT
 * USING. formatUsing walks the items, gets the next field from nextField, and emits what
 * renderField makes of the item together with the literal text around the field. Column moves use
 * up no field and act on a running column count. When items outnumber fields, the template is
 * scanned again from its start.
 */
#include "shell/format_using.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace tarvo {

namespace {

struct Field {
  enum Kind { Number, WholeString, FixedString } kind = Number;
  // Half-open: end is the first position after the field, where literal text resumes.
  size_t begin = 0, end = 0;  // template span
  bool plus = false;          // sign always printed
  int integerPositions = 0;   // "#" before the point ("+" not counted)
  bool point = false;
  int decimals = 0;
  bool exponential = false;
  int width = 0;  // fixed string width
};

// The next field at or after `from`, if any.
std::optional<Field> nextField(std::string_view t, size_t from) {
  for (size_t i = from; i < t.size(); ++i) {
    char c = t[i];
    if (c == '&') return Field{Field::WholeString, i, i + 1};
    if (c == '\\') {
      size_t j = i + 1;
      while (j < t.size() && t[j] == ' ') ++j;
      if (j < t.size() && t[j] == '\\') {
        Field f{Field::FixedString, i, j + 1};
        // Both backslashes count, so a pair with eight spaces between them gives a width of 10.
        f.width = static_cast<int>(j - i + 1);
        return f;
      }
      // A backslash without a partner is literal text, and the scan goes on behind it.
      continue;
    }
    // A plus belongs to a field only directly before "#": in "E+#" the E is literal and "+#" is
    // the field.
    bool plus = c == '+' && i + 1 < t.size() && t[i + 1] == '#';
    if (c != '#' && !plus) continue;
    Field f;
    f.begin = i;
    f.plus = plus;
    size_t j = plus ? i + 1 : i;
    while (j < t.size() && t[j] == '#') ++j, ++f.integerPositions;
    if (j < t.size() && t[j] == '.') {
      f.point = true;
      ++j;
      while (j < t.size() && t[j] == '#') ++j, ++f.decimals;
    }
    // Fewer than four carets stay literal. j never exceeds t.size(), so substr yields a short or
    // empty view and does not throw.
    if (t.substr(j, 4) == "^^^^") {
      f.exponential = true;
      j += 4;
    }
    f.end = j;
    return f;
  }
  return std::nullopt;
}

// |value| rounded to `decimals`, half away from zero on the exact binary value, as
// integer digits and decimal digits.
void roundedDigits(double magnitude, int decimals, std::string& integer, std::string& fraction) {
  // The exact expansion of a single (widened) needs at most 150 decimals.
  char buf[512];
  // Even the largest double fits: 309 integer digits, the point and 160 decimals make 470
  // characters.
  std::snprintf(buf, sizeof buf, "%.160f", magnitude);
  std::string s(buf);
  size_t dot = s.find('.');
  std::string digits = s.substr(0, dot) + s.substr(dot + 1, decimals);
  // The first dropped digit decides: 0.125 with two decimals keeps "012", sees 5 and becomes
  // "013".
  bool up = s[dot + 1 + decimals] >= '5';
  if (up) {
    int k = static_cast<int>(digits.size()) - 1;
    while (k >= 0 && digits[k] == '9') digits[k--] = '0';
    if (k >= 0) {
      ++digits[k];
    } else {
      // The carry ran through every digit: 9.96 with one decimal goes from "99" to "00" to "100",
      // which splits into "10" and "0".
      digits.insert(digits.begin(), '1');
    }
  }
  integer = digits.substr(0, digits.size() - decimals);
  fraction = digits.substr(digits.size() - decimals);
  size_t nz = integer.find_first_not_of('0');
  // Zero before the point comes back as an empty string; renderNumber puts a single 0 in its
  // place.
  integer = nz == std::string::npos ? "" : integer.substr(nz);
}

std::string renderExponential(const Field& f, double v) {
  // One position before the point is the sign's unless "+" stands for it.
  int leading = f.plus ? f.integerPositions : f.integerPositions - 1;
  if (leading < 1) leading = 1;
  int significant = leading + f.decimals;
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(v));
  std::string s(buf);
  size_t e = s.find('e');
  std::string digits;
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits.push_back(s[i]);
  int exponent = std::atoi(s.c_str() + e + 1);
  // printf puts one digit before the point, so each further leading digit lowers the exponent:
  // 1234 in "###.##^^^^" has two leading digits and turns from 1.234e+03 into " 12.34E+02". Zero
  // keeps exponent 0.
  if (v != 0) exponent -= leading - 1;
  std::string out;
  char sign = v < 0 ? '-' : (f.plus ? '+' : ' ');
  out.push_back(sign);
  out += digits.substr(0, leading);
  if (f.point) out += "." + digits.substr(leading);
  char expText[16];
  std::snprintf(expText, sizeof expText, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + expText;
}

std::string renderNumber(const Field& f, double v) {
  if (!std::isfinite(v)) {
    // No template can show a non-finite value; mark it like an overflow.
    return std::string("%") + (std::isnan(v) ? "NaN" : (v < 0 ? "-Inf" : "Inf"));
  }
  if (f.exponential) return renderExponential(f, v);
  std::string integer, fraction;
  roundedDigits(std::fabs(v), f.decimals, integer, fraction);
  // The sign comes from the unrounded value, so -0.001 in "##.##" prints as "-0.00".
  bool negative = v < 0;
  if (integer.empty() && f.integerPositions > 0) integer = "0";
  std::string sign = f.plus ? (negative ? "-" : "+") : (negative ? "-" : "");
  std::string body = sign + integer;
  if (f.point) body += "." + fraction;
  // Without "+", a minus uses up one "#" position: -1.5 in "##.##" needs exactly 2, while -12.5
  // needs 3 and comes out in full behind a "%".
  int needed = static_cast<int>(integer.size()) + (!f.plus && negative ? 1 : 0);
  if (needed > f.integerPositions) return "%" + body;
  return std::string(f.integerPositions - needed, ' ') + body;
}

std::string shortestNumber(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return (v >= 0 ? " " : "") + std::string(buf);
}

// The item must not be a UsingTab, on which std::get would throw; formatUsing deals with those
// before calling. A string meeting a number field is returned as it is, without fitting.
std::string renderField(const Field& f, const UsingItem& item) {
  if (f.kind == Field::Number) {
    if (const double* v = std::get_if<double>(&item)) return renderNumber(f, *v);
    return std::get<std::string>(item);
  }
  std::string s = std::holds_alternative<double>(item) ? shortestNumber(std::get<double>(item))
                                                       : std::get<std::string>(item);
  if (f.kind == Field::WholeString) return s;
  // Cuts a longer string and pads a shorter one with blanks.
  s.resize(static_cast<size_t>(f.width), ' ');
  return s;
}

}  // namespace

std::string formatUsing(std::string_view tmpl, const std::vector<UsingItem>& items,
                        int startColumn) {
  std::string out;
  int column = startColumn;
  auto emit = [&](std::string_view text) {
    for (char c : text) {
      out.push_back(c);
      // Columns count from 1, and a line break returns to 1.
      column = c == '\n' ? 1 : column + 1;
    }
  };
  size_t pos = 0;  // template position: the next literal text to print
  bool started = false;
  for (const UsingItem& item : items) {
    if (const UsingTab* tab = std::get_if<UsingTab>(&item)) {
      if (column > tab->column) emit("\n");
      while (column < tab->column) emit(" ");
      continue;
    }
    std::optional<Field> f = nextField(tmpl, pos);
    // Scanning again makes sense only after a field has been found; otherwise the whole template
    // has already been searched in vain.
    if (!f && started) {
      // More items than fields: the template is used again from its start.
      pos = 0;
      f = nextField(tmpl, 0);
    }
    if (!f) break;  // a template without fields takes no items
    emit(tmpl.substr(pos, f->begin - pos));
    emit(renderField(*f, item));
    started = true;
    // The literal text after a field goes out with this item, so a following UsingTab measures
    // from behind it. pos then rests on the next field, and text before a field is emitted only at
    // the start of the template.
    std::optional<Field> following = nextField(tmpl, f->end);
    size_t literalEnd = following ? following->begin : tmpl.size();
    emit(tmpl.substr(f->end, literalEnd - f->end));
    pos = literalEnd;
  }
  // The bare template is printed only when there are no items: "ab" with one number gives an empty
  // string.
  if (!started && items.empty()) emit(tmpl);
  return out;
}

}  // namespace tarvo
