// Where the step labels of a plot go so that none covers another label or a point: each
// takes the first free place around its point, nearest first.
#pragma once

#include <string>
#include <vector>

namespace tarvo {

struct LabelBox {
  double x, y, w, h;  // left, top, width, height in the plot's units (y downward)
  bool overlaps(const LabelBox& o) const {
    return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
};

struct PlacedLabel {
  double x, y;         // the text's anchor point and baseline
  const char* anchor;  // "start" or "end"
  LabelBox box;
  bool clear;  // false when every place was taken and it stands over another
};

class LabelPlacer {
 public:
  // The width of a character and the height of a line of the labels' font.
  LabelPlacer(double charWidth = 5.5, double lineHeight = 9)
      : charWidth_(charWidth), lineHeight_(lineHeight) {}
  // Something a label must not cover: a point's marker, an axis name.
  void block(const LabelBox& box) { taken_.push_back(box); }
  void blockPoint(double x, double y, double radius = 4) {
    block({x - radius, y - radius, 2 * radius, 2 * radius});
  }
  // The place of `label` beside the point (x, y), at rings further out when the near ones
  // are taken; the first near place when all are.
  PlacedLabel place(double x, double y, const std::string& label);

 private:
  bool free(const LabelBox& b) const;
  double charWidth_, lineHeight_;
  std::vector<LabelBox> taken_;
};

}  // namespace tarvo
