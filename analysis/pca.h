// Principal component fits of a run of demagnetization steps (Kirschvink 1980): lines free,
// anchored to the origin or with the origin as a point, and planes (great circles) of the
// steps' unit vectors, each with its maximum angular deviation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/vec3.h"

namespace tarvo {

enum class FitKind { Line, Anchored, Origin, Plane };

const char* fitKindName(FitKind k);  // "line", "anchored", "origin", "plane"
std::optional<FitKind> fitKindNamed(const std::string& name);
// The archive's method code of a fit: DE-BFL, DE-BFL-A, DE-BFL-O, DE-BFP.
const char* fitMethodCode(FitKind k);

struct Fit {
  std::string why;  // empty when the fit was made; else why none can be
  FitKind kind = FitKind::Line;
  int n = 0;    // steps in the run (the origin not counted)
  Vec3 axis{};  // unit: the line's direction, or a plane's pole
  Direction direction;
  double mad = 0;              // degrees
  std::optional<double> dang;  // degrees, a free line's only: its angle to the centre of mass
  bool ok() const { return why.empty(); }
};

// The fewest steps a fit of the kind takes: 2 for a line, 3 for a plane.
int fewestSteps(FitKind k);

// A fit of `points` (the steps' vectors, in the order measured). A free line is centred on
// the centre of mass and points from the last step towards the first: the way the removed
// component pointed. An anchored line is the principal axis of the uncentred tensor, a line
// with the origin the centred fit of the n + 1 points; both point towards the steps' centre
// of mass. A plane's pole is the least axis of the unit vectors' uncentred tensor, on the
// side that makes first, last and pole right-handed. `labels` name the steps in messages
// (their notes); by their place in the run when empty.
Fit fitSteps(const std::vector<Vec3>& points, FitKind kind,
             const std::vector<std::string>& labels = {});

}  // namespace tarvo
