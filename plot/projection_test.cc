/*
 * Checks the plot arithmetic against values worked by hand, mostly as tables of cases looped over
 * with a tolerance. The direction cases also go back through vectorOf, so the two conversions are
 * held to the same axes and signs. Exact comparison is used where the code just copies, negates or
 * divides small numbers.
 */
#include "plot/projection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvo {
namespace {

TEST(EqualArea, RadiusOfWorkedInclinations) {
  struct Case {
    // Negative inclinations must give the radius of their positive twins, and both verticals fall
    // on the centre.
    double inc, radius;
  } cases[] = {{0, 1.0}, {30, 0.7071068}, {60, 0.3660254}, {90, 0.0}, {-30, 0.7071068}, {-90, 0.0}};
  for (const Case& c : cases) EXPECT_NEAR(equalAreaRadius(c.inc), c.radius, 1e-6) << c.inc;
}

TEST(EqualArea, NorthUpEastRight) {
  // The three directions are north on the rim, east at inclination 30 and west in the upper
  // hemisphere; the last shows that the fold changes the radius but not the side.
  PlotPoint n = equalAreaPoint(0, 0), e = equalAreaPoint(90, 30), w = equalAreaPoint(270, -60);
  EXPECT_NEAR(n.h, 0, 1e-9);
  EXPECT_NEAR(n.v, 1, 1e-9);
  EXPECT_NEAR(e.h, 0.7071068, 1e-6);
  EXPECT_NEAR(e.v, 0, 1e-9);
  EXPECT_NEAR(w.h, -0.3660254, 1e-6);
}

TEST(Zijderveld, AxesOfBothConventions) {
  // 1 north, 2 east, 3 down.
  PlotVector m{1, 2, 3};
  ZijderveldPoints n = zijderveldPoints(m, ZijderveldConvention::NorthUp);
  EXPECT_EQ(n.horizontal.h, 2);  // east to the right
  EXPECT_EQ(n.horizontal.v, 1);  // north up
  EXPECT_EQ(n.vertical.h, 2);
  EXPECT_EQ(n.vertical.v, -3);  // down is down
  ZijderveldPoints w = zijderveldPoints(m, ZijderveldConvention::WestUp);
  EXPECT_EQ(w.horizontal.h, 1);   // north to the right
  EXPECT_EQ(w.horizontal.v, -2);  // west up, so east down
  EXPECT_EQ(w.vertical.h, 1);
  EXPECT_EQ(w.vertical.v, -3);
  EXPECT_EQ(zijderveldAxisNames(ZijderveldConvention::WestUp)[2], "W/Up");
}

TEST(PlotDirection, DeclinationInclinationModulusAndZero) {
  struct Case {
    PlotVector m;
    double dec, inc, modulus;
  } cases[] = {{{0, 0, 1}, 0, 90, 1},
               {{0, -1, 0}, 270, 0, 1},
               {{-1, 0, 0}, 180, 0, 1},
               {{1, 1, 0}, 45, 0, std::sqrt(2.0)},
               {{0, 3, -4}, 90, -53.130102, 5}};
  for (const Case& c : cases) {
    // The cases cover what atan2 makes awkward: a vertical vector with no horizontal part, and a
    // west one whose raw angle of -90 must become 270.
    auto d = plotDirection(c.m);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->dec, c.dec, 1e-6);
    EXPECT_NEAR(d->inc, c.inc, 1e-6);
    EXPECT_NEAR(d->modulus, c.modulus, 1e-9);
    PlotVector back = vectorOf(d->dec, d->inc, d->modulus);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c.m[i], 1e-9);
  }
  EXPECT_FALSE(plotDirection({0, 0, 0}));
}

TEST(AxisScale, RoundStepsCoverTheExtent) {
  struct Case {
    double extent, step, end;
  } cases[] = {{2, 0.5, 2}, {1, 0.25, 1}, {3.7, 1, 4}, {4.2e-4, 2e-4, 8e-4}, {1e-6, 2.5e-7, 1e-6}};
  // With 4 ticks, 4.2e-4 needs steps above 1.05e-4, so 1e-4 fails and 2e-4 is taken. The extents
  // 2, 1 and 1e-6 are met exactly and must not move up a step.
  for (const Case& c : cases) {
    AxisScale s = roundAxisScale(c.extent, 4);
    EXPECT_NEAR(s.step, c.step, c.step * 1e-9) << c.extent;
    EXPECT_NEAR(s.end, c.end, c.end * 1e-9) << c.extent;
  }
}

TEST(IntensityDecay, FractionOfTheLargest) {
  EXPECT_EQ(intensityDecay({2, 4, 1}), (std::vector<double>{0.5, 1, 0.25}));
  EXPECT_EQ(intensityDecay({0, 0}), (std::vector<double>{0, 0}));
}

}  // namespace
}  // namespace tarvo
