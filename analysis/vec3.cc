/*
 * Converts vectors to declination and inclination in degrees and back, measures angles, and
 * diagonalises symmetric tensors. directionOf drops the length, so unitVector returns only the
 * unit vector along the original. The functions share just the degree factor and keep no state.
 */
#include "analysis/vec3.h"

#include <algorithm>
#include <numbers>

namespace tarvo {

namespace {
constexpr double kDeg = 180 / std::numbers::pi;
}

std::optional<Direction> directionOf(const Vec3& v) {
  double r = norm(v);
  // Written as a negation so that a NaN length is also turned away.
  if (!(r > 0)) return std::nullopt;
  double dec = std::atan2(v[1], v[0]) * kDeg;
  if (dec < 0) dec += 360;
  // A tiny negative angle such as -1e-20 plus 360 rounds to exactly 360, which must become 0.
  if (dec >= 360) dec -= 360;
  // Rounding can push the ratio just past 1, where asin gives NaN.
  return Direction{dec, std::asin(std::clamp(v[2] / r, -1.0, 1.0)) * kDeg};
}

Vec3 unitVector(const Direction& d) {
  double D = d.dec / kDeg, I = d.inc / kDeg;
  return {std::cos(I) * std::cos(D), std::cos(I) * std::sin(D), std::sin(I)};
}

double angleBetween(const Vec3& a, const Vec3& b) {
  // atan2 of the cross and dot products stays exact for small angles, where acos does not.
  return std::atan2(norm(cross(a, b)), dot(a, b)) * kDeg;
}

// Cyclic Jacobi rotations: for a 3 x 3 tensor a handful of sweeps reach the rounding.
Eigen3 symmetricEigen(const Sym3& t) {
  Sym3 a = t;
  Sym3 v{};
  for (int i = 0; i < 3; ++i) v[i][i] = 1;
  for (int sweep = 0; sweep < 64; ++sweep) {
    double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
    if (off <= 1e-30 * diag || off == 0) break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0) continue;
        double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        // The smaller root keeps the turn within 45 degrees; equal diagonals 2, 2 with
        // off-diagonal 1 give tt = 1 and become 1 and 3.
        double tt = (theta >= 0 ? 1 : -1) / (std::abs(theta) + std::sqrt(theta * theta + 1));
        double c = 1 / std::sqrt(tt * tt + 1), s = tt * c;
        for (int k = 0; k < 3; ++k) {
          double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        // Accumulates the same rotations, so column i of v stays paired with a[i][i].
        for (int k = 0; k < 3; ++k) {
          double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  std::array<int, 3> order = {0, 1, 2};
  std::sort(order.begin(), order.end(), [&](int i, int j) { return a[i][i] > a[j][j]; });
  Eigen3 e;
  for (int i = 0; i < 3; ++i) {
    int c = order[i];
    e.values[i] = a[c][c];
    e.vectors[i] = {v[0][c], v[1][c], v[2][c]};
  }
  return e;
}

}  // namespace tarvo
