/*
 * Turns magnetization vectors into plot coordinates by plain arithmetic, with no shared state, so
 * calls may come in any order. plotDirection and vectorOf undo each other up to rounding, and
 * equalAreaPoint takes the angles plotDirection yields. Angles pass between functions in degrees
 * and become radians only for the trigonometric calls.
 */
#include "plot/projection.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
}  // namespace

ZijderveldPoints zijderveldPoints(const PlotVector& m, ZijderveldConvention convention) {
  const double north = m[0], east = m[1], up = -m[2];
  if (convention == ZijderveldConvention::NorthUp) return {{east, north}, {east, up}};
  return {{north, -east}, {north, up}};
}

std::array<std::string, 4> zijderveldAxisNames(ZijderveldConvention convention, bool specimenAxes) {
  if (specimenAxes) {
    if (convention == ZijderveldConvention::NorthUp) return {"y", "-y", "x/-z", "-x/z"};
    return {"x", "-x", "-y/-z", "y/z"};
  }
  if (convention == ZijderveldConvention::NorthUp) return {"E", "W", "N/Up", "S/Down"};
  return {"N", "S", "W/Up", "E/Down"};
}

double equalAreaRadius(double incDeg) {
  // The absolute value folds the upper hemisphere onto the lower, so callers must show the sign
  // themselves, as by the fill. At 30 degrees the radius is sqrt(2)·sin(30°) = 0.707.
  return std::sqrt(2.0) * std::sin((90.0 - std::fabs(incDeg)) / 2.0 * kDeg);
}

PlotPoint equalAreaPoint(double decDeg, double incDeg) {
  double r = equalAreaRadius(incDeg);
  return {r * std::sin(decDeg * kDeg), r * std::cos(decDeg * kDeg)};
}

std::optional<PlotDirection> plotDirection(const PlotVector& m) {
  double horizontal = std::hypot(m[0], m[1]);
  double modulus = std::hypot(horizontal, m[2]);
  if (modulus == 0 || !std::isfinite(modulus)) return std::nullopt;
  double dec = std::atan2(m[1], m[0]) / kDeg;
  if (dec < 0) dec += 360.0;
  // A tiny negative angle plus 360 can round to exactly 360, which belongs at 0.
  if (dec >= 360.0) dec -= 360.0;
  return PlotDirection{dec, std::atan2(m[2], horizontal) / kDeg, modulus};
}

PlotVector vectorOf(double decDeg, double incDeg, double modulus) {
  double d = decDeg * kDeg, i = incDeg * kDeg;
  return {modulus * std::cos(i) * std::cos(d), modulus * std::cos(i) * std::sin(d),
          modulus * std::sin(i)};
}

AxisScale roundAxisScale(double extent, int ticks) {
  // The negated comparison also turns away NaN, which would pass a plain "extent <= 0".
  if (!(extent > 0) || !std::isfinite(extent) || ticks < 1) return {};
  double raw = extent / ticks;
  // An extent of 7 over 4 ticks gives raw 1.75 and decade 1; step 1 reaches only 4, step 2 reaches
  // 8.
  double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    double step = f * decade;
    // A relative margin, so 1.0 on a decade is not pushed to the next step by rounding.
    if (step * ticks >= extent * (1 - 1e-9)) return {step, step * ticks};
  }
  return {10 * decade, 10 * decade * ticks};
}

std::vector<double> intensityDecay(const std::vector<double>& moduli) {
  double top = 0;
  for (double m : moduli)
    if (std::isfinite(m)) top = std::max(top, m);
  std::vector<double> out;
  for (double m : moduli) out.push_back(top > 0 && std::isfinite(m) ? m / top : 0.0);
  return out;
}

}  // namespace tarvo
