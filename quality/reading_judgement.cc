/*
 * Finds the position that disagrees most with the mean vector, compares the figures with the
 * limits and decides whether that position is measured again. judgeReadings takes the departures
 * from positionDepartures and the other two figures from the reduction's result; its verdict then
 * goes to decideRemeasure together with the tries so far. Nothing is kept between calls, so the
 * caller holds the count of tries.
 */
#include "quality/reading_judgement.h"

#include <algorithm>
#include <cmath>

#include "text/number_text.h"

namespace tarvo {
namespace {

constexpr double kDegPerRad = 180.0 / 3.14159265358979323846;
constexpr char kDegreeSign = '\xF8';  // the PC code page's

// Which axes (0 X, 1 Y, 2 Z) the two slots of position k read, for a set of n positions.
std::array<int, 2> axesOf(int n, int k) {
  // Position numbers start at 1. The set of three reads X and Z, Y and Z, then X and Y; in the
  // other sets odd positions read X and Z, even ones Y and Z, and 5 and 6 both read X and Y.
  if (n == 3) {
    static constexpr std::array<std::array<int, 2>, 3> kAuto = {{{0, 2}, {1, 2}, {0, 1}}};
    return kAuto[k - 1];
  }
  if (k >= 5) return {0, 1};
  return k % 2 == 1 ? std::array<int, 2>{0, 2} : std::array<int, 2>{1, 2};
}

double angleDeg(const std::array<double, 3>& u, const std::array<double, 3>& v) {
  const double lu = std::hypot(u[0], u[1], u[2]), lv = std::hypot(v[0], v[1], v[2]);
  // A zero vector has no direction and would divide by zero: two of them count as agreeing, one
  // alone as 90 degrees off.
  if (lu == 0 || lv == 0) return lu == lv ? 0 : 90;
  const double c = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (lu * lv);
  // Rounding can push the cosine of nearly parallel vectors just past 1, where acos gives NaN.
  return std::acos(std::clamp(c, -1.0, 1.0)) * kDegPerRad;
}

}  // namespace

std::vector<double> positionDepartures(const PositionReadings& r, const MagnetizationResult& m) {
  const int n = m.N;
  if (n < 2 || n > 6) return {};
  // The axis means of the stored values, not of the shown ones: the offset correction
  // spreads one position's error over its opposite and the others, and would name the
  // wrong position.
  std::array<double, 3> sum{}, count{};
  // Position k keeps its two values in slots 2k - 1 and 2k, counted from 1. In a set of three,
  // each axis is read twice.
  for (int k = 1; k <= n; ++k) {
    const auto axes = axesOf(n, k);
    for (int j = 0; j < 2; ++j) {
      sum[axes[j]] += r.a(2 * k - 1 + j);
      count[axes[j]] += 1;
    }
  }
  std::array<double, 3> mean{};
  for (int i = 0; i < 3; ++i) mean[i] = count[i] ? sum[i] / count[i] : 0;
  std::vector<double> out;
  for (int k = 1; k <= n; ++k) {
    // The axis this position does not read stays at the mean, so only its own two values can tilt
    // the vector. With a mean of (0.75, 0.75, 10), position 1 reading X 0 and Z 10 gives (0, 0.75,
    // 10), about 4.3 degrees off.
    std::array<double, 3> own = mean;
    const auto axes = axesOf(n, k);
    own[axes[0]] = r.a(2 * k - 1);
    own[axes[1]] = r.a(2 * k);
    out.push_back(angleDeg(own, mean));
  }
  return out;
}

// The -1 for no angle lies below any limit the settings file accepts, so judgeReadings passes over
// it.
double estimateAngleDegrees(float angle) {
  if (angle == 999.0f || !std::isfinite(angle)) return -1;
  const double deg = angle * kDegPerRad;
  return deg < 0 ? deg + 180 : deg;
}

ReadingsVerdict judgeReadings(const PositionReadings& readings, const MagnetizationResult& result,
                              const QualitySettings& limits) {
  ReadingsVerdict v;
  v.departures = positionDepartures(readings, result);
  if (v.departures.empty()) return v;
  // On a tie the lowest position number is taken.
  const auto worst = std::max_element(v.departures.begin(), v.departures.end());
  v.worstPosition = static_cast<int>(worst - v.departures.begin()) + 1;
  const std::string repeat = "repeat position " + std::to_string(v.worstPosition) + " with its key";
  const double estimates = estimateAngleDegrees(result.angle);
  // A figure equal to its limit still passes. Precision and the estimates' angle belong to the
  // whole set, so their lines name the position departing most as the one to repeat.
  if (*worst > limits.maxDepartureDeg) {
    v.fault = ReadingFault::Departure;
    v.figure = *worst;
    v.limit = limits.maxDepartureDeg;
    v.line = "*** Position " + std::to_string(v.worstPosition) + " departs " +
             fixedText(*worst, 1) + kDegreeSign + " from the mean: repeat it with its key";
    v.why = "position departs " + fixedText(*worst, 1) + " deg from the mean (limit " +
            fixedText(v.limit, 1) + ")";
  } else if (result.precision > limits.maxPrecision) {
    v.fault = ReadingFault::Precision;
    v.figure = result.precision;
    v.limit = limits.maxPrecision;
    v.line = "*** Precision " + fixedText(result.precision, 1) + " % is above " +
             fixedText(v.limit, 1) + " %: " + repeat;
    v.why =
        "precision " + fixedText(result.precision, 1) + " % (limit " + fixedText(v.limit, 1) + ")";
  } else if (estimates > limits.maxEstimateDeg) {
    v.fault = ReadingFault::EstimateAngle;
    v.figure = estimates;
    v.limit = limits.maxEstimateDeg;
    v.line =
        "*** The two estimates differ by " + fixedText(estimates, 1) + kDegreeSign + ": " + repeat;
    v.why = "estimates differ by " + fixedText(estimates, 1) + " deg (limit " +
            fixedText(v.limit, 1) + ")";
  }
  return v;
}

RemeasureDecision decideRemeasure(const ReadingsVerdict& verdict, const std::array<int, 7>& tries,
                                  const QualitySettings& limits) {
  RemeasureDecision d;
  const int k = verdict.worstPosition;
  // The range check on k also keeps the index into tries within its seven entries.
  if (verdict.fault == ReadingFault::None || k < 1 || k > 6 || !limits.autoRemeasure) return d;
  // The first measurement counts as a try: with a limit of 3, one try so far leads to "try 2 of
  // 3", and three end it. A limit of 1 means no repeat at all.
  if (tries[k] >= limits.maxTries) {
    d.line = "*** Position " + std::to_string(k) + " measured " + std::to_string(tries[k]) +
             " times: the last try is kept";
    return d;
  }
  d.position = k;
  d.tryNumber = tries[k] + 1;
  d.line = "*** Position " + std::to_string(k) + " is measured again: try " +
           std::to_string(d.tryNumber) + " of " + std::to_string(limits.maxTries);
  return d;
}

}  // namespace tarvo
