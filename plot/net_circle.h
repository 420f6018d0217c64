// A small circle on the equal-area net: the α95 circle around a mean, or at 90 degrees a
// plane's great circle around its pole.
#pragma once

#include <vector>

#include "plot/projection.h"

namespace tarvo {

// Runs of the circle's points on the unit net, each run on one hemisphere: drawn solid on
// the lower, dashed on the upper. `count` points around the whole circle.
struct NetArc {
  bool lower = true;
  std::vector<PlotPoint> points;
};
std::vector<NetArc> netCircle(const PlotVector& axis, double angleDeg, int count = 180);

}  // namespace tarvo
