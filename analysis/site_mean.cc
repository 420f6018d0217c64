/*
 * Averages directions into a site mean with its precision and 95 % cone. fisherMean and
 * combinedMean check their input, build a resultant from unit vectors and hand it to finish, which
 * fills in the results they share. combinedMean first has to choose a point on each great circle,
 * and since each choice depends on the others it repeats until they settle. Counts are set before
 * the checks, so a refused mean still reports them next to why.
 */
#include "analysis/site_mean.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvo {

namespace {

constexpr double kDeg = 180 / std::numbers::pi;

Vec3 unit(const Vec3& v) {
  return (1 / norm(v)) * v;
}

// The point of the great circle of `pole` nearest to `toward`.
Vec3 nearestOnCircle(const Vec3& pole, const Vec3& toward) {
  // Taking away the part along the pole leaves the part in the circle's plane, which needs a pole
  // of length 1. For pole (0,0,1), (3,4,12) becomes (3,4,0) and then (0.6,0.8,0). The pole's sign
  // makes no difference.
  Vec3 p = toward - dot(toward, pole) * pole;
  return norm(p) > 0 ? unit(p) : unit(cross(pole, Vec3{0, 0, 1}));
}

void finish(SiteMean& m, const Vec3& sum, double kNumerator, double kDenominator, double nPrime) {
  m.r = norm(sum);
  if (!(m.r > 0)) {
    m.why = "the directions cancel: their resultant is zero";
    return;
  }
  m.axis = unit(sum);
  m.direction = directionOf(m.axis).value_or(Direction{});
  // When the directions agree, the denominator is zero or rounding noise; k then stays unset and
  // the cone is 0.
  if (kDenominator > 1e-12 * m.r) {
    m.k = kNumerator / kDenominator;
    double c = 1 - (nPrime - 1) / (*m.k * m.r) * (std::pow(1 / 0.05, 1 / (nPrime - 1)) - 1);
    // Scattered input can push c below -1, where acos has no value. Two directions at right angles
    // give R = 1.414, k = 1.71 and c = -6.9, so alpha95 becomes 180.
    m.alpha95 = std::acos(std::clamp(c, -1.0, 1.0)) * kDeg;
  } else {
    m.alpha95 = 0;
  }
}

bool anyZero(const std::vector<Vec3>& v) {
  return std::any_of(v.begin(), v.end(), [](const Vec3& x) { return !(norm(x) > 0); });
}

}  // namespace

SiteMean fisherMean(const std::vector<Vec3>& directions) {
  SiteMean m;
  m.n = m.lines = static_cast<int>(directions.size());
  if (m.n < 2) {
    m.why = "a mean takes at least 2 specimens, the site has " + std::to_string(m.n);
    return m;
  }
  if (anyZero(directions)) {
    m.why = "a direction is a zero vector";
    return m;
  }
  Vec3 sum{};
  for (const Vec3& d : directions) sum = sum + unit(d);
  double n = m.n;
  finish(m, sum, n - 1, n - norm(sum), n);
  return m;
}

SiteMean combinedMean(const std::vector<Vec3>& lines, const std::vector<Vec3>& poles) {
  if (poles.empty()) return fisherMean(lines);
  SiteMean m;
  m.lines = static_cast<int>(lines.size());
  m.planes = static_cast<int>(poles.size());
  m.n = m.lines + m.planes;
  if (m.n < 2) {
    m.why = "a mean takes at least 2 specimens, the site has " + std::to_string(m.n);
    return m;
  }
  if (lines.empty()) {
    m.why = "great circles alone give no mean here: the site needs at least one line";
    return m;
  }
  if (anyZero(lines) || anyZero(poles)) {
    m.why = "a direction or pole is a zero vector";
    return m;
  }
  Vec3 lineSum{};
  for (const Vec3& d : lines) lineSum = lineSum + unit(d);
  std::vector<Vec3> unitPoles;
  for (const Vec3& p : poles) unitPoles.push_back(unit(p));
  if (!(norm(lineSum) > 0)) {
    m.why = "the lines cancel: their resultant is zero";
    return m;
  }
  std::vector<Vec3> points;
  // The lines' resultant gives the starting points, which is why it must not be zero.
  for (const Vec3& p : unitPoles) points.push_back(nearestOnCircle(p, lineSum));
  for (int pass = 0; pass < 1000; ++pass) {
    double moved = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      Vec3 rest = lineSum;
      for (std::size_t j = 0; j < points.size(); ++j)
        if (j != i) rest = rest + points[j];
      // The point is replaced at once, so later circles in the same pass already see it. Its own
      // old position is left out of rest, or it would hold itself back.
      Vec3 next = nearestOnCircle(unitPoles[i], rest);
      moved = std::max(moved, angleBetween(next, points[i]));
      points[i] = next;
    }
    // The pass ends the search when no point moved by 1e-9 degrees or more; after 1000 passes the
    // latest points are used as they are.
    if (moved < 1e-9) break;
  }
  Vec3 sum = lineSum;
  for (const Vec3& p : points) sum = sum + p;
  double M = m.lines, N = m.planes;
  finish(m, sum, 2 * M + N - 2, 2 * (M + N - norm(sum)), M + N / 2);
  return m;
}

}  // namespace tarvo
