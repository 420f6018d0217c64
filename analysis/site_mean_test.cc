#include "analysis/site_mean.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tarvo {
namespace {

TEST(SiteMean, FisherMeanOfTheWorkedSpecimensSteps) {
  std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/tests/data/analysis/eba24a.txt");
  std::vector<Vec3> units;
  std::string name;
  double level, intensity, dec, inc;
  while (in >> name >> level >> intensity >> dec >> inc)
    if (level >= 2.5 && level <= 70) units.push_back(unitVector({dec, inc}));
  SiteMean m = fisherMean(units);
  ASSERT_TRUE(m.ok()) << m.why;
  EXPECT_EQ(m.n, 10);
  EXPECT_NEAR(m.direction.dec, 307.179, 0.0005);
  EXPECT_NEAR(m.direction.inc, 37.717, 0.0005);
  EXPECT_NEAR(*m.alpha95, 6.043, 0.0005);
  EXPECT_NEAR(m.r, 9.861, 0.0005);
  EXPECT_NEAR(*m.k, 9.0 / (10 - m.r), 1e-9);
}

TEST(SiteMean, KnownDirectionsAroundAMean) {
  // Four directions 10 degrees from (0, 60), at right angles around it: the mean is exact.
  Vec3 mean = unitVector({0, 60});
  Vec3 e = unitVector({90, 0}), n = cross(e, mean);
  double s = std::sin(10 * M_PI / 180), c = std::cos(10 * M_PI / 180);
  std::vector<Vec3> dirs = {c * mean + s * e, c * mean - s * e, c * mean + s * n, c * mean - s * n};
  SiteMean m = fisherMean(dirs);
  EXPECT_NEAR(angleBetween(m.axis, mean), 0, 1e-9);
  EXPECT_NEAR(m.r, 4 * c, 1e-12);

  // Two of them replaced by great circles through the mean: the combined mean stays, and
  // each circle contributes its point nearest the mean, the mean itself.
  std::vector<Vec3> poles = {cross(mean, e), cross(mean, n)};
  SiteMean both = combinedMean({dirs[0], dirs[1]}, poles);
  ASSERT_TRUE(both.ok()) << both.why;
  EXPECT_EQ(both.lines, 2);
  EXPECT_EQ(both.planes, 2);
  EXPECT_NEAR(angleBetween(both.axis, mean), 0, 1e-6);
  EXPECT_NEAR(both.r, 2 * c + 2, 1e-6);
  EXPECT_NEAR(*both.k, (2 * 2 + 2 - 2) / (2 * (2 + 2 - both.r)), 1e-9);
}

TEST(SiteMean, TooFewSayWhy) {
  EXPECT_NE(fisherMean({{1, 0, 0}}).why.find("at least 2 specimens, the site has 1"),
            std::string::npos);
  EXPECT_FALSE(combinedMean({}, {{0, 0, 1}, {0, 1, 0}}).ok());
  EXPECT_FALSE(fisherMean({{1, 0, 0}, {0, 0, 0}}).ok());
  EXPECT_FALSE(fisherMean({{1, 0, 0}, {-1, 0, 0}}).ok());
}

}  // namespace
}  // namespace tarvo
