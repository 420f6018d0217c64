/*
 * Checks the rows made from hand-set fits: units, rounding, which keys are left out, and that a
 * site mean needs two fits in the same system.
 */
#include "magic/magic_interpretations.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(MagicInterpretations, StepsInSiUnitsAndMeansOnlyOfTwoOrMore) {
  Interpretation i;
  i.specimen = "S1";
  i.kind = FitKind::Plane;
  i.system = CoordinateSystem::Tilt;
  // Celsius here; 100 + 273 and 350 + 273 give the kelvins expected below.
  i.stepMin = 100;
  i.stepMax = 350;
  i.stepUnit = "C";
  i.n = 5;
  i.dec = 12.34567;
  i.inc = -3.21;
  i.mad = 4;
  MagicRow r = interpretationRow(i, {"LP-DIR-T"}, {{"sample", "S"}});
  EXPECT_EQ(r["method_codes"], "LP-DIR-T:DE-BFP");
  EXPECT_EQ(r["meas_step_min"], "373");
  EXPECT_EQ(r["meas_step_max"], "623");
  EXPECT_EQ(r["meas_step_unit"], "K");
  EXPECT_EQ(r["dir_dec"], "12.346");
  EXPECT_EQ(r["dir_tilt_correction"], "100");
  // No DANG was set, so the key itself must be absent, not empty.
  EXPECT_EQ(r.count("dir_dang"), 0u);
  EXPECT_EQ(r["sample"], "S");

  i.stepUnit = "";  // a run of mixed treatments has no one range
  EXPECT_EQ(interpretationRow(i, {}, {}).count("meas_step_min"), 0u);

  Interpretation line = i;
  line.kind = FitKind::Line;
  EXPECT_TRUE(siteMeanRows({line}, {}).empty());
  // Two fits in all, but each is alone in its system, so neither system has a mean.
  Interpretation other = line;
  other.system = CoordinateSystem::Geographic;
  EXPECT_TRUE(siteMeanRows({line, other}, {}).empty()) << "one in each system";
  std::vector<MagicRow> rows = siteMeanRows({line, line}, {{"site", "A"}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["site"], "A");
  // Two equal unit vectors add up to length 2, so n - R is 0 and k = (n - 1) / (n - R) has no
  // finite value.
  EXPECT_EQ(rows[0]["dir_r"], "2");
  EXPECT_EQ(rows[0]["dir_alpha95"], "0");
  EXPECT_EQ(rows[0].count("dir_k"), 0u) << "identical directions: no finite k";
}

}  // namespace
}  // namespace tarvo
