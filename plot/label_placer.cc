#include "plot/label_placer.h"

namespace tarvo {

bool LabelPlacer::free(const LabelBox& b) const {
  for (const LabelBox& t : taken_)
    if (b.overlaps(t)) return false;
  return true;
}

PlacedLabel LabelPlacer::place(double x, double y, const std::string& label) {
  const double w = charWidth_ * static_cast<double>(label.size()), h = lineHeight_;
  // Right above, right below, left above, left below, then straight above and below, at
  // growing distances: steps that crowd one spot get their labels fanned out around it.
  auto at = [&](int ring, int which) {
    const double d = 6 + 10 * ring;
    struct {
      double dx, dy;
      bool right;
    } const spots[] = {{d, -d + 3, true},        {d, d + h - 3, true},
                       {-d, -d + 3, false},      {-d, d + h - 3, false},
                       {d, 3 + h / 2 - 3, true}, {-d, 3 + h / 2 - 3, false}};
    const auto& s = spots[which];
    double ax = x + s.dx, ay = y + s.dy;
    LabelBox box{s.right ? ax : ax - w, ay - h, w, h};
    return PlacedLabel{ax, ay, s.right ? "start" : "end", box, true};
  };
  for (int ring = 0; ring < 4; ++ring)
    for (int which = 0; which < 6; ++which) {
      PlacedLabel p = at(ring, which);
      if (free(p.box)) {
        taken_.push_back(p.box);
        return p;
      }
    }
  PlacedLabel p = at(0, 0);
  p.clear = false;
  taken_.push_back(p.box);
  return p;
}

}  // namespace tarvo
