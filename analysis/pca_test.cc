#include "analysis/pca.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarvo {
namespace {

struct Step {
  double level;
  Vec3 v;
};

// The published specimen: AF level, intensity, Dec, Inc in the specimen system.
std::vector<Step> worked() {
  std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/tests/data/analysis/eba24a.txt");
  std::vector<Step> out;
  std::string name;
  double level, intensity, dec, inc;
  while (in >> name >> level >> intensity >> dec >> inc)
    out.push_back({level, intensity * unitVector({dec, inc})});
  return out;
}

// The steps 2.5 to 70 mT.
std::vector<Vec3> workedRun() {
  std::vector<Vec3> run;
  for (const Step& s : worked())
    if (s.level >= 2.5 && s.level <= 70) run.push_back(s.v);
  return run;
}

TEST(Pca, WorkedSpecimenToThePrintedDecimals) {
  std::vector<Vec3> run = workedRun();
  ASSERT_EQ(run.size(), 10u);
  struct Case {
    FitKind kind;
    double dec, inc, mad;
    std::optional<double> dang;
  };
  for (const Case& c : {Case{FitKind::Line, 334.906, 51.510, 8.754, 19.258},
                        Case{FitKind::Anchored, 315.615, 43.216, 8.728, std::nullopt},
                        Case{FitKind::Origin, 328.201, 49.268, 11.231, std::nullopt},
                        Case{FitKind::Plane, 2.455, -36.394, 10.053, std::nullopt}}) {
    SCOPED_TRACE(fitKindName(c.kind));
    Fit f = fitSteps(run, c.kind);
    ASSERT_TRUE(f.ok()) << f.why;
    EXPECT_EQ(f.n, 10);
    EXPECT_NEAR(f.direction.dec, c.dec, 0.0005);
    EXPECT_NEAR(f.direction.inc, c.inc, 0.0005);
    EXPECT_NEAR(f.mad, c.mad, 0.0005);
    ASSERT_EQ(f.dang.has_value(), c.dang.has_value());
    if (c.dang) {
      EXPECT_NEAR(*f.dang, *c.dang, 0.0005);
    }
  }
}

TEST(Pca, HandCase) {
  std::vector<Vec3> pts = {{3, 3, 2}, {2, 2, 1}, {1, 1, 0}};
  Fit free = fitSteps(pts, FitKind::Line);
  EXPECT_NEAR(free.direction.dec, 45, 1e-9);
  EXPECT_NEAR(free.direction.inc, 35.264, 0.0005);
  EXPECT_NEAR(free.mad, 0, 1e-6);
  Fit anchored = fitSteps(pts, FitKind::Anchored);
  EXPECT_NEAR(anchored.direction.dec, 45, 1e-9);
  EXPECT_NEAR(anchored.direction.inc, 22.266, 0.0005);
  EXPECT_NEAR(anchored.mad, 6.06, 0.005);
}

// Series built from known components: a soft one removed first, then a hard one that goes
// to the origin.
TEST(Pca, SyntheticSeriesGiveTheirComponents) {
  Vec3 hard = unitVector({20, 40});
  Vec3 soft = unitVector({200, -10});
  std::vector<Vec3> single, twoPart;
  for (double f : {1.0, 0.8, 0.6, 0.4, 0.2}) single.push_back(3 * f * hard);
  // The soft part goes in the first three steps, the hard one after.
  for (double s : {1.0, 0.5, 0.0}) twoPart.push_back(2 * s * soft + 4 * hard);
  for (double h : {0.6, 0.3, 0.1}) twoPart.push_back(4 * h * hard);

  for (FitKind k : {FitKind::Line, FitKind::Anchored, FitKind::Origin}) {
    SCOPED_TRACE(fitKindName(k));
    Fit f = fitSteps(single, k);
    EXPECT_NEAR(f.mad, 0, 1e-6);
    EXPECT_NEAR(angleBetween(f.axis, hard), 0, 1e-6);
  }
  Fit line = fitSteps(single, FitKind::Line);
  EXPECT_NEAR(*line.dang, 0, 1e-6);

  // The soft component points the way it was removed: from the last step towards the first.
  std::vector<Vec3> softRun(twoPart.begin(), twoPart.begin() + 3);
  Fit s = fitSteps(softRun, FitKind::Line);
  EXPECT_NEAR(angleBetween(s.axis, soft), 0, 1e-6);
  EXPECT_NEAR(s.mad, 0, 1e-6);
  EXPECT_GT(*s.dang, 30);  // it does not go to the origin
  std::vector<Vec3> hardRun(twoPart.begin() + 2, twoPart.end());
  Fit h = fitSteps(hardRun, FitKind::Anchored);
  EXPECT_NEAR(angleBetween(h.axis, hard), 0, 1e-6);

  // Vectors on the great circle whose pole is (0, 0, 1), the horizontal.
  std::vector<Vec3> circle = {{1, 0, 0}, {0.5, 0.8, 0}, {-0.2, 2, 0}, {-1, 0.1, 0}};
  Fit p = fitSteps(circle, FitKind::Plane);
  EXPECT_NEAR(p.mad, 0, 1e-6);
  EXPECT_NEAR(p.direction.inc, 90, 1e-6);  // first, last, pole right-handed: down
}

TEST(Pca, BadRunsSayWhy) {
  struct Case {
    std::vector<Vec3> pts;
    FitKind kind;
    const char* why;
  };
  for (const Case& c : {
           Case{{{1, 0, 0}}, FitKind::Line, "a line takes at least 2 steps, the run has 1"},
           Case{{{1, 0, 0}, {0, 1, 0}}, FitKind::Plane, "a plane takes at least 3 steps"},
           Case{{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, FitKind::Line, "step AF10 is a zero vector"},
           Case{{{1, 1, 0}, {2, 2, 0}, {-1, -1, 0}}, FitKind::Plane, "the steps lie on one line"},
           Case{{{1, 1, 0}, {1, 1, 0}}, FitKind::Line, "the steps do not differ"},
       }) {
    Fit f = fitSteps(c.pts, c.kind, {"NRM", "AF10", "AF20"});
    EXPECT_FALSE(f.ok());
    EXPECT_NE(f.why.find(c.why), std::string::npos) << f.why;
  }
}

}  // namespace
}  // namespace tarvo
