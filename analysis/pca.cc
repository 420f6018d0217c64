/*
 * Fits a line or a plane to a run of vectors through the eigenvectors of a summed 3 by 3 tensor.
 * fitSteps turns away short or degenerate runs by filling why and returning early, which keeps
 * zero out of the later divisions by point count, vector length and eigenvalue. The line kinds
 * share one path and differ in the centre given to tensorOf and in how the sign of the axis is
 * chosen. Successful fits leave through done, which sets axis and direction together.
 */
#include "analysis/pca.h"

#include <cmath>
#include <numbers>

namespace tarvo {

namespace {

constexpr double kDeg = 180 / std::numbers::pi;

Sym3 tensorOf(const std::vector<Vec3>& points, const Vec3& centre) {
  Sym3 t{};
  for (const Vec3& p : points) {
    Vec3 d = p - centre;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t[i][j] += d[i] * d[j];
  }
  return t;
}

Vec3 centreOf(const std::vector<Vec3>& points) {
  Vec3 c{};
  for (const Vec3& p : points) c = c + p;
  return (1.0 / static_cast<double>(points.size())) * c;
}

// Kirschvink's deviation of a line from the eigenvalues: atan(sqrt((l2 + l3) / l1)).
double lineMad(const Eigen3& e) {
  // Rounding can leave a tiny negative eigenvalue, which would make the root NaN, so it counts as
  // zero. The caller must have checked that values[0] is above zero.
  double rest = std::max(0.0, e.values[1]) + std::max(0.0, e.values[2]);
  return std::atan(std::sqrt(rest / e.values[0])) * kDeg;
}

Fit done(Fit f, const Vec3& axis) {
  f.axis = axis;
  f.direction = directionOf(axis).value_or(Direction{});
  return f;
}

}  // namespace

const char* fitKindName(FitKind k) {
  switch (k) {
    case FitKind::Line:
      return "line";
    case FitKind::Anchored:
      return "anchored";
    case FitKind::Origin:
      return "origin";
    case FitKind::Plane:
      return "plane";
  }
  return "line";
}

std::optional<FitKind> fitKindNamed(const std::string& name) {
  // Matching against fitKindName keeps the two in step, but a new kind must also be added to this
  // list or its name will not be read back.
  for (FitKind k : {FitKind::Line, FitKind::Anchored, FitKind::Origin, FitKind::Plane})
    if (name == fitKindName(k)) return k;
  return std::nullopt;
}

const char* fitMethodCode(FitKind k) {
  switch (k) {
    case FitKind::Line:
      return "DE-BFL";
    case FitKind::Anchored:
      return "DE-BFL-A";
    case FitKind::Origin:
      return "DE-BFL-O";
    case FitKind::Plane:
      return "DE-BFP";
  }
  return "DE-BFL";
}

int fewestSteps(FitKind k) {
  return k == FitKind::Plane ? 3 : 2;
}

Fit fitSteps(const std::vector<Vec3>& points, FitKind kind,
             const std::vector<std::string>& labels) {
  Fit f;
  f.kind = kind;
  f.n = static_cast<int>(points.size());
  if (f.n < fewestSteps(kind)) {
    f.why = std::string("a ") + (kind == FitKind::Plane ? "plane" : "line") + " takes at least " +
            std::to_string(fewestSteps(kind)) + " steps, the run has " + std::to_string(f.n);
    return f;
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    double r = norm(points[i]);
    std::string name = i < labels.size() ? labels[i] : "number " + std::to_string(i + 1);
    if (!std::isfinite(r) && r == r) {
      f.why = "step " + name + " is no finite vector";
      return f;
    }
    if (!(r > 0)) {
      f.why = "step " + name + " is a zero vector: it has no direction";
      return f;
    }
  }
  Vec3 mean = centreOf(points);

  if (kind == FitKind::Plane) {
    std::vector<Vec3> units;
    // Scaling to length 1 gives each step the same say in the plane, however strong or weak its
    // vector.
    for (const Vec3& p : points) units.push_back((1 / norm(p)) * p);
    Eigen3 e = symmetricEigen(tensorOf(units, Vec3{}));
    // Unit vectors along one line (either way) leave every plane through it a fit.
    if (e.values[1] <= 1e-12 * e.values[0]) {
      f.why = "the steps lie on one line: no single plane holds them";
      return f;
    }
    double l3 = std::max(0.0, e.values[2]);
    f.mad = std::atan(std::sqrt(l3 / e.values[1] + l3 / e.values[0])) * kDeg;
    Vec3 pole = e.vectors[2];
    // An eigenvector's sign is arbitrary, so the pole is flipped to the side of first x last. With
    // first (1,0,0) and last (-1,0.1,0) the product is (0,0,0.1), so the pole is (0,0,1).
    if (dot(cross(points.front(), points.back()), pole) < 0) pole = -1.0 * pole;
    return done(f, pole);
  }

  std::vector<Vec3> used = points;
  Vec3 centre = mean;
  if (kind == FitKind::Anchored) centre = Vec3{};
  if (kind == FitKind::Origin) {
    // The origin joins a copy, so f.n and mean still describe the measured steps alone. The centre
    // is then taken over n + 1 points, which pulls it towards the origin.
    used.push_back(Vec3{});
    centre = centreOf(used);
  }
  Eigen3 e = symmetricEigen(tensorOf(used, centre));
  // Identical points give a zero tensor about their centre, and lineMad would divide by its zero
  // eigenvalue.
  if (!(e.values[0] > 0)) {
    f.why = "the steps do not differ: no line runs through them";
    return f;
  }
  f.mad = lineMad(e);
  Vec3 axis = e.vectors[0];
  // Only a free line takes its sense from the order of the steps: first (3,3,2) and last (1,1,0)
  // give (2,2,2). The other two kinds look towards the mean, so reversing the run would not flip
  // them.
  Vec3 sense = kind == FitKind::Line ? points.front() - points.back() : mean;
  if (dot(axis, sense) < 0) axis = -1.0 * axis;
  if (kind == FitKind::Line) f.dang = angleBetween(axis, mean);
  return done(f, axis);
}

}  // namespace tarvo
