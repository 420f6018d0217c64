#include "plot/net_circle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvo {
namespace {

// A vertical pole's great circle is the primitive; a horizontal one's a diameter across the
// net, half on each hemisphere; a small circle about the down direction has the radius of
// its inclination.
TEST(NetCircle, GreatAndSmallCirclesLieWhereTheirAxisPutsThem) {
  for (const NetArc& arc : netCircle({0, 0, 1}, 90))
    for (const PlotPoint& p : arc.points) EXPECT_NEAR(std::hypot(p.h, p.v), 1, 1e-9);

  std::vector<NetArc> ns = netCircle({0, 1, 0}, 90);  // pole east: the N-S plane
  bool lower = false, upper = false;
  for (const NetArc& arc : ns) {
    (arc.lower ? lower : upper) = true;
    for (const PlotPoint& p : arc.points) EXPECT_NEAR(p.h, 0, 1e-9);
  }
  EXPECT_TRUE(lower && upper);

  const double r = equalAreaRadius(80);
  std::vector<NetArc> small = netCircle({0, 0, 1}, 10);
  ASSERT_EQ(small.size(), 1u);
  EXPECT_TRUE(small[0].lower);
  for (const PlotPoint& p : small[0].points) EXPECT_NEAR(std::hypot(p.h, p.v), r, 1e-9);
  EXPECT_TRUE(netCircle({0, 0, 0}, 10).empty());
}

}  // namespace
}  // namespace tarvo
