#include "quality/reading_judgement.h"

#include <gtest/gtest.h>

#include "reduce/vector_reduction.h"

namespace tarvo {
namespace {

// Stores the pairs as the measuring routine does, one position after the other.
struct Specimen {
  PositionReadings readings;
  MagnetizationResult result;
  HolderType holder;
  ManualPositionSet set;
  explicit Specimen(HolderType h, ManualPositionSet s = ManualPositionSet::SixPositions)
      : holder(h), set(s) {}
  void store(int k, float m1, float m2) {
    storeReading(readings, result, k, m1, m2, -3, false, holder, SpecimenShape::Cylinder, set);
  }
};

// Along Z, the automatic holder's third position reads X and Y: a wobble there shows as
// both off zero, and no other position reads them both.
Specimen autoWithNoisyThird(float noise) {
  Specimen s(HolderType::Auto);
  s.store(1, 0, 10);
  s.store(2, 0, 10);
  s.store(3, noise, noise);
  return s;
}

TEST(ReadingJudgement, NamesTheNoisyPositionAndItsFigure) {
  Specimen s = autoWithNoisyThird(1.5f);
  ASSERT_TRUE(s.result.complete);
  const ReadingsVerdict v = judgeReadings(s.readings, s.result, QualitySettings{});
  ASSERT_EQ(v.departures.size(), 3u);
  // Mean (0.75, 0.75, 10); position 3 reads (1.5, 1.5, 10): 11.98 - 6.05 degrees.
  EXPECT_NEAR(v.departures[2], 5.92, 0.01);
  EXPECT_LT(v.departures[0], v.departures[2]);
  EXPECT_EQ(v.fault, ReadingFault::Departure);
  EXPECT_EQ(v.worstPosition, 3);
  EXPECT_EQ(v.line, "*** Position 3 departs 5.9\xF8 from the mean: repeat it with its key");
  EXPECT_EQ(v.why, "position departs 5.9 deg from the mean (limit 5.0)");
}

TEST(ReadingJudgement, CleanReadingsAndNoResultPass) {
  Specimen clean = autoWithNoisyThird(0);
  const ReadingsVerdict v = judgeReadings(clean.readings, clean.result, QualitySettings{});
  EXPECT_EQ(v.fault, ReadingFault::None);
  for (double d : v.departures) EXPECT_NEAR(d, 0, 1e-6);
  EXPECT_TRUE(v.line.empty());

  Specimen partial(HolderType::Auto);
  partial.store(1, 0, 10);
  EXPECT_TRUE(
      judgeReadings(partial.readings, partial.result, QualitySettings{}).departures.empty());
}

TEST(ReadingJudgement, SixManualPositionsOffsetsRemovedBeforeJudging) {
  // A constant offset on every slot is what the four and six position sets take out: it
  // must not count as a departure. Position 5 then wobbles.
  Specimen s(HolderType::Manual);
  const float off = 0.8f;
  const float pairs[6][2] = {{5, 8}, {3, 8}, {5, 8}, {3, 8}, {5, 3}, {5, 3}};
  for (int k = 1; k <= 6; ++k) s.store(k, pairs[k - 1][0] + off, pairs[k - 1][1] + off);
  ReadingsVerdict v = judgeReadings(s.readings, s.result, QualitySettings{});
  EXPECT_EQ(v.fault, ReadingFault::None) << v.line;

  s.store(5, 5 + off - 2.5f, 3 + off + 2.5f);
  v = judgeReadings(s.readings, s.result, QualitySettings{});
  EXPECT_EQ(v.worstPosition, 5);
  EXPECT_EQ(v.fault, ReadingFault::Departure);
}

TEST(ReadingJudgement, PrecisionAndEstimatesWhenNoPositionStandsOut) {
  Specimen s = autoWithNoisyThird(0.4f);
  QualitySettings limits;
  limits.maxDepartureDeg = 90;
  limits.maxPrecision = 0.5;
  ReadingsVerdict v = judgeReadings(s.readings, s.result, limits);
  EXPECT_EQ(v.fault, ReadingFault::Precision);
  EXPECT_NE(v.line.find("repeat position 3 with its key"), std::string::npos) << v.line;

  limits.maxPrecision = 100;
  limits.maxEstimateDeg = 1;
  v = judgeReadings(s.readings, s.result, limits);
  EXPECT_EQ(v.fault, ReadingFault::EstimateAngle);
  EXPECT_NEAR(v.figure, estimateAngleDegrees(s.result.angle), 1e-9);
}

TEST(ReadingJudgement, EstimateAngleInDegrees) {
  EXPECT_LT(estimateAngleDegrees(999), 0);
  EXPECT_NEAR(estimateAngleDegrees(kPi / 6), 30, 1e-4);
  // Above 90 degrees the reduction's arc tangent gives the angle minus 180.
  EXPECT_NEAR(estimateAngleDegrees(-kPi / 6), 150, 1e-4);
}

TEST(RemeasureDecision, TriesLeftOffAndUsedUp) {
  ReadingsVerdict bad = judgeReadings(autoWithNoisyThird(1.5f).readings,
                                      autoWithNoisyThird(1.5f).result, QualitySettings{});
  QualitySettings limits;
  std::array<int, 7> tries{0, 1, 1, 1, 0, 0, 0};
  EXPECT_EQ(decideRemeasure(bad, tries, limits).position, 0);  // off: the operator decides

  limits.autoRemeasure = true;
  RemeasureDecision d = decideRemeasure(bad, tries, limits);
  EXPECT_EQ(d.position, 3);
  EXPECT_EQ(d.tryNumber, 2);
  EXPECT_EQ(d.line, "*** Position 3 is measured again: try 2 of 3");

  tries[3] = 3;
  d = decideRemeasure(bad, tries, limits);
  EXPECT_EQ(d.position, 0);
  EXPECT_EQ(d.line, "*** Position 3 measured 3 times: the last try is kept");

  EXPECT_EQ(decideRemeasure(ReadingsVerdict{}, tries, limits).position, 0);
}

}  // namespace
}  // namespace tarvo
