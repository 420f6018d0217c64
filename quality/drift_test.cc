/*
 * Checks the drift limits, the wording of verdicts, the control chart and the calibration age
 * against worked numbers. Three of the tests share kGains, ten gains scattered about 1, and all
 * rely on the default QualitySettings, so changing those defaults can move the expected results.
 */
#include "quality/drift.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

const std::vector<double> kGains = {1.000, 1.002, 0.999, 1.001, 1.000,
                                    0.998, 1.001, 1.002, 0.999, 1.000};

TEST(Drift, LimitsFromMedianAndRobustSpread) {
  const DriftLimits d = driftLimits(kGains, QualitySettings{});
  ASSERT_TRUE(d.known);
  EXPECT_EQ(d.count, 10);
  EXPECT_DOUBLE_EQ(d.median, 1.000);
  // Deviations 0 0 0 0 1 1 1 1 2 2 (in 1e-3): median 1e-3, x 1.4826.
  EXPECT_NEAR(d.spread, 1.4826e-3, 1e-9);
  // One wild value in the history hardly moves them.
  std::vector<double> wild = kGains;
  wild[3] = 1.5;
  EXPECT_NEAR(driftLimits(wild, QualitySettings{}).median, 1.000, 1e-3);
}

TEST(Drift, LastOfASeriesFlaggedOneWithinNot) {
  const DriftLimits d = driftLimits(kGains, QualitySettings{});
  // 0.02 above the median over a spread of 0.0014826 gives the 13.5 in the line; 1.003 below is
  // only 2.02 spreads off and stays inside.
  DriftVerdict v = judgeDrift("Gain", "calibrations", 1.02, d);
  EXPECT_TRUE(v.flagged);
  EXPECT_EQ(v.line,
            "*** Gain 1.02 is 13.5 spreads above the median 1 of the last 10 calibrations "
            "(limits 0.9956 to 1.004)");
  v = judgeDrift("Gain", "calibrations", 1.003, d);
  EXPECT_FALSE(v.flagged);
  EXPECT_TRUE(v.line.empty());
  EXPECT_LT(judgeDrift("Phase", "calibrations", 0.99, d).spreads, 0);
}

TEST(Drift, NoHistoryNoVerdictAndSaysSo) {
  const DriftLimits d = driftLimits({1.0, 1.0}, QualitySettings{});
  EXPECT_FALSE(d.known);
  const DriftVerdict v = judgeDrift("Gain", "calibrations", 5, d);
  EXPECT_FALSE(v.flagged);
  EXPECT_EQ(v.line, "*** No drift check of Gain: 2 earlier calibrations in the journal");
  // Identical history: the next value's rounding is no drift.
  const DriftLimits same = driftLimits(std::vector<double>(6, 2.5), QualitySettings{});
  // With no scatter the spread falls back to 0.001 * 2.5 = 0.0025, so 2.5001 is only 0.04 spreads
  // away.
  EXPECT_FALSE(judgeDrift("Gain", "calibrations", 2.5001, same).flagged);
}

TEST(Drift, ControlChartJudgesEachPointByTheOnesBefore) {
  std::vector<double> series = kGains;
  series.push_back(1.02);
  const std::vector<ChartPoint> chart =
      controlChart(std::vector<std::string>(series.size(), "t"), series, QualitySettings{});
  ASSERT_EQ(chart.size(), 11u);
  // Point i has i values before it, so these have four at most, too few for a verdict.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(chart[i].limits.known);
  for (int i = 5; i < 10; ++i) EXPECT_FALSE(chart[i].flagged) << i;
  EXPECT_TRUE(chart[10].flagged);
}

TEST(Drift, CalibrationAgeAndTimestamps) {
  const std::optional<double> t = utcSecondsOf("2026-12-25T04:55:12.345Z");
  ASSERT_TRUE(t);
  // 20812 days of 86400 s, plus 17712.345 s for the time of day.
  EXPECT_NEAR(*t, 1798174512.345, 1e-3);
  // In turn: nothing at all, no time of day, a month 13, and a character after the Z.
  for (const char* bad : {"", "2026-12-25", "2026-13-25T04:55:12Z", "2026-12-25T04:55:12.3Zx"})
    EXPECT_FALSE(utcSecondsOf(bad)) << bad;
  const QualitySettings limits;  // 30 days
  EXPECT_EQ(calibrationAgeLine(*t, *t + 29 * 86400, limits), "");
  // The half day is cut off in the text, not rounded.
  EXPECT_EQ(calibrationAgeLine(*t, *t + 45.5 * 86400, limits),
            "*** The last calibration is 45 days old (limit 30)");
  EXPECT_EQ(calibrationAgeLine(std::nullopt, *t, limits), "*** No calibration in the journal yet");
}

}  // namespace
}  // namespace tarvo
