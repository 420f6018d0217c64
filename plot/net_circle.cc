/*
 * Walks around a circle at a fixed angle from the axis and projects each direction onto the net,
 * starting a new run whenever the hemisphere changes. A zero axis or fewer than three points gives
 * no runs.
 */
#include "plot/net_circle.h"

#include <cmath>

namespace tarvo {

namespace {
constexpr double kDeg = 3.14159265358979323846 / 180.0;
}

std::vector<NetArc> netCircle(const PlotVector& axis, double angleDeg, int count) {
  std::vector<NetArc> arcs;
  double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (len == 0 || count < 3) return arcs;
  // The cross product below needs a reference well away from the axis, or its length would be near
  // 0. A vertical axis (0, 0, 1) therefore takes x, which gives u = (0, 1, 0) and w = (-1, 0, 0).
  PlotVector a{axis[0] / len, axis[1] / len, axis[2] / len};
  // Two unit vectors square to the axis and to each other.
  PlotVector ref = std::fabs(a[2]) < 0.9 ? PlotVector{0, 0, 1} : PlotVector{1, 0, 0};
  PlotVector u{a[1] * ref[2] - a[2] * ref[1], a[2] * ref[0] - a[0] * ref[2],
               a[0] * ref[1] - a[1] * ref[0]};
  double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (double& c : u) c /= ul;
  PlotVector w{a[1] * u[2] - a[2] * u[1], a[2] * u[0] - a[0] * u[2], a[0] * u[1] - a[1] * u[0]};
  const double ca = std::cos(angleDeg * kDeg), sa = std::sin(angleDeg * kDeg);
  // One step more than count returns to the start and closes the circle.
  for (int i = 0; i <= count; ++i) {
    double t = 360.0 * i / count * kDeg;
    PlotVector v;
    for (int k = 0; k < 3; ++k) v[k] = ca * a[k] + sa * (std::cos(t) * u[k] + std::sin(t) * w[k]);
    std::optional<PlotDirection> d = plotDirection(v);
    if (!d) continue;
    bool lower = d->inc >= 0;
    PlotPoint p = equalAreaPoint(d->dec, d->inc);
    if (arcs.empty() || arcs.back().lower != lower) {
      // A run starts where the last ended, so the circle has no gap at the primitive.
      NetArc arc{lower, {}};
      if (!arcs.empty()) arc.points.push_back(arcs.back().points.back());
      arcs.push_back(arc);
    }
    arcs.back().points.push_back(p);
  }
  return arcs;
}

}  // namespace tarvo
