/*
 * Judges instrument constants against their own earlier values and words the age of the last
 * calibration. driftLimits reduces a history to a median, a spread and two limits; judgeDrift and
 * driftClause word a value against that result, and controlChart rebuilds it for each point.
 * Separately, utcSecondsOf parses a time into seconds, the unit calibrationAgeLine takes. Nothing
 * is kept between calls.
 */
#include "quality/drift.h"

#include <algorithm>
#include <cmath>

#include "text/number_text.h"

namespace tarvo {
namespace {

// Sorts its own copy, so the caller's order survives. The vector must hold at least one value;
// driftLimits returns before calling this with none.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last. For 1970-01-01, y becomes 1969,
  // era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is 719468, so the result is 0.
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<long long>(era) * 146097 + doe - 719468;
}

// Needs known limits: their spread is at least 1e-6, while unknown ones carry a spread of 0.
double spreadsOff(double value, const DriftLimits& d) {
  return (value - d.median) / d.spread;
}

// "6.121 is 100.0 spreads below the median 6.9"
std::string offTheMedian(double value, const DriftLimits& d) {
  const double spreads = spreadsOff(value, d);
  return generalText(value, 4) + " is " + fixedText(std::fabs(spreads), 1) + " spreads " +
         (spreads > 0 ? "above" : "below") + " the median " + generalText(d.median, 4);
}

std::string limitsText(const DriftLimits& d) {
  return " (limits " + generalText(d.low, 4) + " to " + generalText(d.high, 4) + ")";
}

}  // namespace

DriftLimits driftLimits(const std::vector<double>& history, const QualitySettings& limits) {
  DriftLimits d;
  const std::size_t take = std::min<std::size_t>(history.size(), limits.driftHistory);
  std::vector<double> last(history.end() - take, history.end());
  d.count = static_cast<int>(take);
  if (d.count < limits.driftMinHistory || last.empty()) return d;
  d.known = true;
  d.median = median(last);
  std::vector<double> dev;
  for (double x : last) dev.push_back(std::fabs(x - d.median));
  // The fixed 1e-6 matters when the median is 0 and nothing scatters: the other two terms are then
  // 0, and spreadsOff divides by this.
  d.spread = std::max({1.4826 * median(dev), 0.001 * std::fabs(d.median), 1e-6});
  d.low = d.median - limits.driftSpreads * d.spread;
  d.high = d.median + limits.driftSpreads * d.spread;
  return d;
}

DriftVerdict judgeDrift(const std::string& what, const std::string& of, double value,
                        const DriftLimits& d) {
  DriftVerdict v;
  // The line is filled here though flagged stays false, so a line with text does not by itself
  // mean drift.
  if (!d.known) {
    v.line = "*** No drift check of " + what + ": " + std::to_string(d.count) + " earlier " + of +
             " in the journal";
    return v;
  }
  v.known = true;
  v.spreads = spreadsOff(value, d);
  v.flagged = value < d.low || value > d.high;
  if (v.flagged)
    v.line = "*** " + what + " " + offTheMedian(value, d) + " of the last " +
             std::to_string(d.count) + " " + of + limitsText(d);
  return v;
}

std::string driftClause(const std::string& what, double value, const DriftLimits& d) {
  return what + " " + offTheMedian(value, d) + limitsText(d);
}

std::vector<ChartPoint> controlChart(const std::vector<std::string>& at,
                                     const std::vector<double>& values,
                                     const QualitySettings& limits) {
  std::vector<ChartPoint> out;
  std::vector<double> before;
  for (std::size_t i = 0; i < values.size(); ++i) {
    ChartPoint p;
    p.at = i < at.size() ? at[i] : "";
    p.value = values[i];
    p.limits = driftLimits(before, limits);
    p.flagged = p.limits.known && (p.value < p.limits.low || p.value > p.limits.high);
    out.push_back(p);
    // Added only after the point is judged, so no value shapes its own limits. Flagged values go
    // in too and count for later points.
    before.push_back(values[i]);
  }
  return out;
}

std::optional<double> utcSecondsOf(const std::string& t) {
  int y, mo, d, h, mi;
  double s;
  char z = 0;
  int used = 0;
  // %n is not among the 7 conversions counted; it gives the characters read, so text after the Z
  // is refused. A failed match leaves fields unset, so their ranges are tested only afterwards.
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%c%n", &y, &mo, &d, &h, &mi, &s, &z, &used) !=
          7 ||
      z != 'Z' || static_cast<std::size_t>(used) != t.size())
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s < 0 || s >= 61)
    return std::nullopt;
  return static_cast<double>(daysFromCivil(y, mo, d)) * 86400 + h * 3600 + mi * 60 + s;
}

std::string calibrationAgeLine(std::optional<double> lastUtc, double nowUtc,
                               const QualitySettings& limits) {
  if (!lastUtc) return "*** No calibration in the journal yet";
  const double days = (nowUtc - *lastUtc) / 86400;
  if (days <= limits.calibrationMaxAgeDays) return "";
  return "*** The last calibration is " + std::to_string(static_cast<long long>(days)) +
         " days old (limit " + generalText(limits.calibrationMaxAgeDays, 4) + ")";
}

}  // namespace tarvo
