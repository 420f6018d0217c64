// The small vector arithmetic of the fits: x north, y east, z down, doubles throughout.
#pragma once

#include <array>
#include <cmath>
#include <optional>

namespace tarvo {

using Vec3 = std::array<double, 3>;
using Sym3 = std::array<std::array<double, 3>, 3>;  // a symmetric 3 x 3 tensor

inline Vec3 operator+(const Vec3& a, const Vec3& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3 operator*(double k, const Vec3& a) {
  return {k * a[0], k * a[1], k * a[2]};
}
inline double dot(const Vec3& a, const Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline double norm(const Vec3& a) {
  return std::sqrt(dot(a, a));
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

struct Direction {
  double dec = 0, inc = 0;  // degrees: dec in [0, 360), inc in [-90, 90]
};

// Nullopt for a zero vector.
std::optional<Direction> directionOf(const Vec3& v);
Vec3 unitVector(const Direction& d);
// The angle between two non-zero vectors, degrees in [0, 180].
double angleBetween(const Vec3& a, const Vec3& b);

// Eigenvalues in descending order and their unit eigenvectors (columns as vectors[i]).
struct Eigen3 {
  std::array<double, 3> values{};
  std::array<Vec3, 3> vectors{};
};
Eigen3 symmetricEigen(const Sym3& t);

}  // namespace tarvo
