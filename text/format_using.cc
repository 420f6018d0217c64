#include "text/format_using.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "text/number_text.h"

namespace tarvo {
namespace {

// ---------------------------------------------------------------------------------------------
// Template elements.

enum class Kind { Literal, Number, WholeString, FixedString };

struct Element {
  Kind kind = Kind::Literal;
  std::string text;          // Literal: the text
  bool plus = false;         // Number: leading "+"
  int intPositions = 0;      // Number: "#" before the point
  bool point = false;        // Number: a point is printed
  int decimals = 0;          // Number: "#" after the point
  bool exponential = false;  // Number: "^^^^"
  int width = 0;             // FixedString: characters taken
};

// Reads a numeric field starting at `i` ("#" or "+#"); returns false when there is none.
bool readNumberField(std::string_view t, size_t& i, Element& e) {
  size_t j = i;
  bool plus = false;
  if (t[j] == '+') {
    if (j + 1 >= t.size() || t[j + 1] != '#') return false;
    plus = true;
    ++j;
  }
  if (t[j] != '#') return false;
  e = Element{};
  e.kind = Kind::Number;
  e.plus = plus;
  while (j < t.size() && t[j] == '#') ++e.intPositions, ++j;
  if (j < t.size() && t[j] == '.') {
    e.point = true;
    ++j;
    while (j < t.size() && t[j] == '#') ++e.decimals, ++j;
  }
  if (t.substr(j, 4) == "^^^^") {
    e.exponential = true;
    j += 4;
  }
  i = j;
  return true;
}

// Reads "\", blanks, "\" starting at `i`; returns false when the backslash opens no field.
bool readFixedStringField(std::string_view t, size_t& i, Element& e) {
  size_t j = i + 1;
  while (j < t.size() && t[j] == ' ') ++j;
  if (j >= t.size() || t[j] != '\\') return false;
  e = Element{};
  e.kind = Kind::FixedString;
  e.width = static_cast<int>(j - i + 1);
  i = j + 1;
  return true;
}

std::vector<Element> parseTemplate(std::string_view t) {
  std::vector<Element> out;
  std::string literal;
  auto flush = [&] {
    if (literal.empty()) return;
    Element e;
    e.text = literal;
    out.push_back(e);
    literal.clear();
  };
  size_t i = 0;
  while (i < t.size()) {
    Element e;
    bool field = false;
    if (t[i] == '#' || t[i] == '+') {
      field = readNumberField(t, i, e);
    } else if (t[i] == '&') {
      e.kind = Kind::WholeString;
      ++i;
      field = true;
    } else if (t[i] == '\\') {
      field = readFixedStringField(t, i, e);
    }
    if (field) {
      flush();
      out.push_back(e);
    } else {
      literal += t[i++];
    }
  }
  flush();
  return out;
}

// ---------------------------------------------------------------------------------------------
// Decimal arithmetic on digit strings. A single shows at most seven significant digits,
// zeros beyond them. A fixed field rounds once, on the single scaled to its decimals (see
// roundFixed); rounding the seven-digit text again would move 229.992477 (text 229.9925)
// to 229.993. Halves round away from zero.

// The single an item stands for; beyond the single's range, an infinity of its sign.
float asSingle(double v) {
  if (std::fabs(v) > std::numeric_limits<float>::max()) {
    float inf = std::numeric_limits<float>::infinity();
    return v > 0 ? inf : -inf;
  }
  return static_cast<float>(v);
}

// A finite, non-negative value in decimal: `digits` with the decimal point after the first
// `intLen` of them.
struct Decimal {
  std::string digits;
  int intLen = 0;
};

Decimal exactDecimal(double a) {
  int e2 = 0;
  std::frexp(a, &e2);
  // a = m * 2^(e2 - 53) with an integer m, so 53 - e2 fraction digits are always enough.
  int fraction = std::max(0, 53 - e2);
  std::string buf(static_cast<size_t>(fraction) + 330, '\0');
  int n = std::snprintf(buf.data(), buf.size(), "%.*f", fraction, a);
  buf.resize(static_cast<size_t>(n));
  Decimal d;
  size_t dot = buf.find('.');
  d.intLen = static_cast<int>(dot == std::string::npos ? buf.size() : dot);
  d.digits = buf.substr(0, static_cast<size_t>(d.intLen));
  if (dot != std::string::npos) d.digits += buf.substr(dot + 1);
  return d;
}

// Keeps the first `keep` digits of `digits` (`keep` may be 0), rounding half upwards on the
// digit that follows; a carry out of the first digit prepends a "1" (returned as true).
bool roundDigits(std::string& digits, int keep) {
  bool up = keep < static_cast<int>(digits.size()) && digits[static_cast<size_t>(keep)] >= '5';
  digits.resize(static_cast<size_t>(keep), '0');
  if (!up) return false;
  for (int k = keep - 1; k >= 0; --k) {
    char& c = digits[static_cast<size_t>(k)];
    if (c != '9') {
      ++c;
      return false;
    }
    c = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

// |value| taken as a single, to seven significant digits; zeros stand beyond them.
Decimal sevenDigits(double value) {
  Decimal d = exactDecimal(std::fabs(static_cast<double>(asSingle(value))));
  size_t first = d.digits.find_first_not_of('0');
  if (first == std::string::npos) return d;
  int keep = static_cast<int>(first) + 7;
  // A carry out of the first digit shifts the point one place right.
  if (roundDigits(d.digits, keep)) ++d.intLen;
  // Keep the integer digits the value has, then only zeros.
  if (static_cast<int>(d.digits.size()) < d.intLen) {
    d.digits.resize(static_cast<size_t>(d.intLen), '0');
  }
  return d;
}

// |value| times 10^decimals as the single arithmetic gives it: one rounding of the exact
// product to the nearest single (the double product is exact for up to 12 decimals), then
// halves away from zero. Empty when the result has more than seven digits.
std::optional<long> scaledWhole(double value, int decimals) {
  if (decimals > 12) return std::nullopt;
  double scale = 1;
  for (int k = 0; k < decimals; ++k) scale *= 10;
  float scaled = static_cast<float>(std::fabs(static_cast<double>(asSingle(value))) * scale);
  double whole = std::round(static_cast<double>(scaled));
  if (!(whole < 1e7)) return std::nullopt;
  return static_cast<long>(whole);
}

// |value| rounded to `decimals` places: integer digits (at least "0") and fraction digits.
void roundFixed(double value, int decimals, std::string& intPart, std::string& fracPart) {
  std::string all;
  int intLen = 0;
  if (std::optional<long> whole = scaledWhole(value, decimals)) {
    all = std::to_string(*whole);
    if (static_cast<int>(all.size()) <= decimals) {
      all.insert(0, static_cast<size_t>(decimals + 1) - all.size(), '0');
    }
    intLen = static_cast<int>(all.size()) - decimals;
  } else {
    // The field asks for more digits than a single has: its seven, then zeros.
    Decimal d = sevenDigits(value);
    all = d.digits;
    intLen = d.intLen;
    if (roundDigits(all, intLen + decimals)) ++intLen;
  }
  intPart = all.substr(0, static_cast<size_t>(intLen));
  fracPart = all.substr(static_cast<size_t>(intLen));
  size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
}

// A negative value keeps its minus even where it rounds to zero ("-0.00"), as files written
// before have it; a negative zero has none.
bool isNegative(double v) {
  return asSingle(v) < 0;
}

std::string renderNonFinite(const Element& e, double v) {
  std::string word = std::isnan(v) ? "NaN" : (v < 0 ? "-Inf" : (e.plus ? "+Inf" : "Inf"));
  return "%" + word;
}

std::string renderExponential(const Element& e, double v) {
  int before = e.plus ? e.intPositions : e.intPositions - 1;
  int significant = before + e.decimals;
  std::string digits(static_cast<size_t>(std::max(significant, 0)), '0');
  int exponent = 0;
  if (v != 0 && significant > 0) {
    Decimal d = sevenDigits(v);
    size_t first = d.digits.find_first_not_of('0');
    digits = d.digits.substr(first);
    // Value = 0.digits x 10^(intLen - first); the mantissa keeps `before` digits ahead.
    exponent = d.intLen - static_cast<int>(first) - before;
    if (roundDigits(digits, significant)) {
      digits.pop_back();
      ++exponent;
    }
  }
  bool negative = isNegative(v);
  std::string out;
  if (e.plus) {
    out += negative ? '-' : '+';
  } else {
    out += negative ? '-' : ' ';
  }
  out += digits.substr(0, static_cast<size_t>(std::max(before, 0)));
  if (e.point) out += '.';
  out += digits.substr(static_cast<size_t>(std::max(before, 0)));
  char exp[16];
  std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out + exp;
}

std::string renderNumber(const Element& e, double v) {
  // Beyond a single's range the value is an infinity, as the single it stands for.
  if (!std::isfinite(asSingle(v))) return renderNonFinite(e, v);
  if (e.exponential) return renderExponential(e, v);
  std::string intPart, fracPart;
  roundFixed(v, e.decimals, intPart, fracPart);
  bool negative = isNegative(v);
  std::string sign = e.plus ? (negative ? "-" : "+") : (negative ? "-" : "");
  std::string tail = e.point ? "." + fracPart : "";
  // The sign of a plain field needs one of its positions; a "+" brings its own.
  int available = e.intPositions + static_cast<int>(e.plus);
  int needed = static_cast<int>(sign.size() + intPart.size());
  if (needed > available) return "%" + sign + intPart + tail;
  return std::string(static_cast<size_t>(available - needed), ' ') + sign + intPart + tail;
}

// A number given to a string field: its plain printed form.
std::string plainNumber(double v) {
  return (v < 0 ? "" : " ") + generalText(v, 7);
}

std::string renderField(const Element& e, const UsingItem& item) {
  if (e.kind == Kind::Number) {
    if (const double* v = std::get_if<double>(&item)) return renderNumber(e, *v);
    return std::get<std::string>(item);
  }
  std::string s = std::holds_alternative<double>(item) ? plainNumber(std::get<double>(item))
                                                       : std::get<std::string>(item);
  if (e.kind == Kind::WholeString) return s;
  s.resize(static_cast<size_t>(e.width), ' ');
  return s;
}

// Output text with the column it has reached.
struct Output {
  std::string text;
  int column;

  void add(const std::string& s) {
    for (char c : s) {
      text += c;
      column = c == '\n' ? 1 : column + 1;
    }
  }
  void tab(int target) {
    if (target < 1) target = 1;
    if (column > target) add("\n");
    add(std::string(static_cast<size_t>(target - column), ' '));
  }
};

}  // namespace

std::string formatUsing(std::string_view tmpl, const std::vector<UsingItem>& items,
                        int startColumn) {
  std::vector<Element> elements = parseTemplate(tmpl);
  Output out{{}, startColumn};
  bool hasField = false;
  for (const Element& e : elements) hasField = hasField || e.kind != Kind::Literal;
  if (!hasField) {
    for (const UsingItem& item : items) {
      if (const UsingTab* t = std::get_if<UsingTab>(&item)) out.tab(t->column);
    }
    out.add(std::string(tmpl));
    return out.text;
  }
  // Walk the template once per round of items; more items than fields start it again.
  size_t next = 0;  // element to be printed next
  auto literalsUpToField = [&] {
    while (next < elements.size() && elements[next].kind == Kind::Literal) {
      out.add(elements[next++].text);
    }
  };
  bool started = false;
  for (const UsingItem& item : items) {
    if (const UsingTab* t = std::get_if<UsingTab>(&item)) {
      out.tab(t->column);
      continue;
    }
    if (!started || next >= elements.size()) {
      next = 0;
      literalsUpToField();
      started = true;
    }
    out.add(renderField(elements[next++], item));
    literalsUpToField();
  }
  if (!started) literalsUpToField();
  return out.text;
}

}  // namespace tarvo
