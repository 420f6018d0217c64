/*
 * Turns an operator's note into a treatment kind and level, and that into a label. The note is
 * stripped of blanks and tabs and upper-cased, then tried as natural remanence, as an alternating
 * field and as heating; a prefix counts only when a complete number and at most the matching unit
 * follow it. What fits none of these is Unknown, and its label is the note itself.
 */
#include "instrument/treatment_step.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tarvo {
namespace {

std::string upperTrimmed(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t')
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// A level and nothing after it but the unit the step allows.
bool readLevel(std::string_view s, std::string_view unit, double& level) {
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.')) return false;
  std::string digits(s);
  std::size_t end = 0;
  while (end < digits.size() &&
         (std::isdigit(static_cast<unsigned char>(digits[end])) || digits[end] == '.'))
    ++end;
  std::string_view rest = s.substr(end);
  if (!rest.empty() && rest != unit) return false;
  double v = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + end, v);
  // from_chars stops at the second point of "1.2.3", so the pointer test is what rejects such a
  // level.
  if (ec != std::errc() || ptr != digits.data() + end || !std::isfinite(v)) return false;
  level = v;
  return true;
}

}  // namespace

TreatmentStep parseTreatmentStep(std::string_view note) {
  const std::string s = upperTrimmed(note);
  if (s == "NRM" || s == "0") return {Treatment::None, 0};
  // A prefix that is too short merely fails: "A" leaves "F20" of "AF20", which does not begin with
  // a digit or a point.
  for (std::string_view prefix : {"AF", "AD", "A"}) {
    double level = 0;
    if (startsWith(s, prefix) && readLevel(std::string_view(s).substr(prefix.size()), "MT", level))
      return {Treatment::AlternatingField, level};
  }
  for (std::string_view prefix : {"TD", "T"}) {
    double level = 0;
    if (startsWith(s, prefix) && readLevel(std::string_view(s).substr(prefix.size()), "C", level))
      return {Treatment::Thermal, level};
  }
  return {Treatment::Unknown, 0};
}

std::string describeTreatment(const TreatmentStep& step, std::string_view note) {
  char buf[48];
  switch (step.kind) {
    case Treatment::None:
      return "NRM";
    case Treatment::AlternatingField:
      std::snprintf(buf, sizeof buf, "AF %g mT", step.level);
      return buf;
    case Treatment::Thermal:
      std::snprintf(buf, sizeof buf, "T %g C", step.level);
      return buf;
    case Treatment::Unknown:
      break;
  }
  return std::string(note);
}

}  // namespace tarvo
