#include "plot/label_placer.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Steps crowding one spot (the last ones of a specimen, near the origin) each get a label of
// their own, none over another nor over a point.
TEST(LabelPlacer, LabelsOfCrowdedPointsCoverNoLabelNorPoint) {
  struct Point {
    double x, y;
  };
  const std::vector<Point> pts = {{100, 100}, {101, 100}, {100, 102}, {103, 101},
                                  {99, 99},   {102, 98},  {160, 40},  {100, 108}};
  LabelPlacer placer;
  for (const Point& p : pts) placer.blockPoint(p.x, p.y);
  std::vector<PlacedLabel> placed;
  for (std::size_t i = 0; i < pts.size(); ++i)
    placed.push_back(placer.place(pts[i].x, pts[i].y, "A" + std::to_string(10 * i)));
  for (std::size_t i = 0; i < placed.size(); ++i) {
    EXPECT_TRUE(placed[i].clear) << i;
    for (std::size_t j = i + 1; j < placed.size(); ++j)
      EXPECT_FALSE(placed[i].box.overlaps(placed[j].box)) << i << " and " << j;
    for (const Point& p : pts) EXPECT_FALSE(placed[i].box.overlaps({p.x - 4, p.y - 4, 8, 8})) << i;
  }
  // The first stands right above its point, nearest.
  EXPECT_EQ(std::string(placed[0].anchor), "start");
  EXPECT_DOUBLE_EQ(placed[0].x, 106);
}

TEST(LabelPlacer, WhenEveryPlaceIsTakenTheLabelStillStands) {
  LabelPlacer placer;
  placer.block({-1000, -1000, 2000, 2000});
  PlacedLabel p = placer.place(0, 0, "NRM");
  EXPECT_FALSE(p.clear);
  EXPECT_DOUBLE_EQ(p.x, 6);
}

}  // namespace
}  // namespace tarvo
