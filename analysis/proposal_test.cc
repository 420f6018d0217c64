/*
 * Checks the stop decision and the series figures on vectors whose answers can be worked out by
 * hand. Most series here are sums of two fixed components, hard and soft, so the line a fit should
 * find is known beforehand. The proposal tests run with the default limits: MAD 5, DANG 10, 3
 * steps to propose, 4 to stop and 5 % remaining. A change of those defaults changes the expected
 * texts as well.
 */
#include "analysis/proposal.h"

#include <gtest/gtest.h>

#include "analysis/demag_series.h"

namespace tarvo {
namespace {

// The two directions are 150 degrees apart, so the components partly cancel: the first vector of
// series, 2 * soft + 4 * hard, has length 2.48 and not 6.
Vec3 hard = unitVector({20, 40});
Vec3 soft = unitVector({200, -10});

// NRM, then the soft part gone by the third step, then the hard one decaying by `tail`.
std::vector<Vec3> series(std::vector<double> tail) {
  // The first tail value should be 1.0, so that the step from the second vector to the third
  // removes soft alone.
  std::vector<Vec3> v;
  for (double s : {1.0, 0.5}) v.push_back(2 * s * soft + 4 * hard);
  for (double h : tail) v.push_back(4 * h * hard);
  return v;
}

TEST(Proposal, TheLastStepsToTheOriginAreProposed) {
  std::vector<Vec3> v = series({1.0, 0.7, 0.5, 0.3});
  std::optional<Proposal> p = proposeComponent(v);
  ASSERT_TRUE(p);
  // Index 2 is the first vector without any soft part; the longer runs from 0 and 1 bend there and
  // must fail the limits.
  EXPECT_EQ(p->first, 2);
  EXPECT_EQ(p->fit.n, 4);
  EXPECT_NEAR(angleBetween(p->fit.axis, hard), 0, 1e-6);
  StopVerdict stop = stopVerdict(v);
  EXPECT_EQ(stop.reason, StopReason::OnLineToOrigin);
  EXPECT_EQ(stop.text,
            "No further step: the last 4 steps lie on a line to the origin (MAD 0.0, "
            "DANG 0.0 degrees)");

  // Three steps on the line: proposed, but not yet enough to stop.
  StopVerdict three = stopVerdict(series({1.0, 0.7, 0.5}));
  // Three steps reach fewestSteps but not stopSteps. The last vector has length 4 * 0.5 = 2, and 2
  // / 2.48 is the 80.7 % in the text.
  EXPECT_EQ(three.reason, StopReason::NotYet);
  EXPECT_EQ(three.proposal->fit.n, 3);
  EXPECT_EQ(three.text,
            "A further step is needed: 80.7 % of the NRM remains, the line to the "
            "origin has 3 of 4 steps");
}

TEST(Proposal, NoneWhileTheLastStepsMissTheOrigin) {
  // A line that keeps a constant offset: straight, but not towards the origin.
  Vec3 offset = 3 * soft;
  // The MAD is 0 for these runs, so DANG alone has to turn them down: it is about 82 degrees for
  // all four steps and 98 for the last three, against a limit of 10.
  std::vector<Vec3> v;
  for (double h : {1.0, 0.8, 0.6, 0.4}) v.push_back(offset + 4 * h * hard);
  EXPECT_FALSE(proposeComponent(v));
  StopVerdict stop = stopVerdict(v);
  EXPECT_EQ(stop.reason, StopReason::NotYet);
  EXPECT_NE(stop.text.find("no line to the origin yet"), std::string::npos) << stop.text;
}

TEST(Proposal, LittleRemainingStops) {
  // 0.4 / 10 is 4 %, below the limit of 5 %. The steps lie at right angles to each other, so the
  // verdict cannot come from a line.
  std::vector<Vec3> v = {{10, 0, 0}, {0, 5, 0}, {0, 0, 0.4}};
  StopVerdict stop = stopVerdict(v);
  EXPECT_EQ(stop.reason, StopReason::LittleRemains);
  EXPECT_EQ(stop.text, "No further step: 4.0 % of the NRM remains (below 5.0 %)");
}

TEST(DemagSeries, VdsRemainingAndTheTreatmentAxis) {
  std::vector<Vec3> v = {{4, 0, 0}, {4, 3, 0}, {0, 0, 1}};
  std::vector<double> vds = vdsCurve(v);
  ASSERT_EQ(vds.size(), 3u);
  EXPECT_NEAR(vds[2], 1, 1e-12);
  // The step from (4,3,0) to (0,0,1) is (-4,-3,1), of length sqrt(26), added to the last vector's
  // own length of 1.
  EXPECT_NEAR(vds[1], 1 + std::sqrt(16 + 9 + 1), 1e-12);
  EXPECT_NEAR(vds[0], vds[1] + 3, 1e-12);
  EXPECT_NEAR(*remainingFraction(v), 0.25, 1e-12);
  EXPECT_FALSE(remainingFraction({{0, 0, 0}, {1, 0, 0}}));

  EXPECT_EQ(treatmentAxisValue(parseTreatmentStep("NRM")), 0.0);
  EXPECT_EQ(treatmentAxisValue(parseTreatmentStep("AF20")), 20.0);
  EXPECT_EQ(treatmentAxisValue(parseTreatmentStep("T350")), 350.0);
  EXPECT_FALSE(treatmentAxisValue(parseTreatmentStep("X5")));
  EXPECT_EQ(treatmentAxisUnit({parseTreatmentStep("NRM"), parseTreatmentStep("AF5")}), "mT");
  EXPECT_EQ(treatmentAxisUnit({parseTreatmentStep("T100")}), "C");
  EXPECT_EQ(treatmentAxisUnit({parseTreatmentStep("T100"), parseTreatmentStep("AF5")}), "");

  // The steps are out of order on purpose of the check: the least value is in the middle, and it
  // is the NRM's 0, not the 10 of the weakest field.
  TreatmentRange af = treatmentRange(
      {parseTreatmentStep("AF40"), parseTreatmentStep("NRM"), parseTreatmentStep("AF10")});
  EXPECT_EQ(af.unit, "mT");
  EXPECT_EQ(af.min, 0.0);
  EXPECT_EQ(af.max, 40.0);
  // Mixed: no unit, so no range a reader would take in the wrong one.
  TreatmentRange mixed = treatmentRange({parseTreatmentStep("AF10"), parseTreatmentStep("T100")});
  EXPECT_EQ(mixed.unit, "");
  EXPECT_FALSE(mixed.min || mixed.max);
}

}  // namespace
}  // namespace tarvo
