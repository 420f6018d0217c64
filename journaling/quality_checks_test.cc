/*
 * Exercises the quality checks against a real journal in a temporary folder, with a clock that the
 * tests move by hand. SetUp gives each test a new journal with its run started; the test adds
 * entries, calls a check, and compares the lines returned and, in the calibration drift tests, the
 * drift checks kept.
 */
#include "journaling/quality_checks.h"

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

namespace tarvo {
namespace {

class QualityChecks : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use j_ without testing
  // it for null.
  void SetUp() override {
    clock_.setUtc(1798174512);
    JournalOpen o = Journal::open(journalPathIn(dir_.path().string()), clock_);
    ASSERT_EQ(o.status, JournalStatus::Ok) << o.message;
    j_ = std::move(o.journal);
    ASSERT_TRUE(j_->startRun({"t", dir_.path().string(), true, {}}));
  }
  // Each calibration comes a day after the one before, with the phase always -37.5. ASSERT_TRUE
  // needs a void function and on failure leaves only this helper, not the test that called it.
  void calibrations(const std::vector<double>& gains, RotationSpeed speed = RotationSpeed::High) {
    for (double g : gains) {
      clock_.advance(86400);
      ASSERT_TRUE(j_->addCalibration({speed, "r", g, -37.5, true}));
    }
  }
  TempDir dir_;
  VirtualClock clock_;
  // Declared last and so destroyed first: the journal closes before the clock and the folder
  // holding its file go away.
  std::unique_ptr<Journal> j_;
};

// Sorted, the fifth of these nine is 6.90, the median that the expected lines name.
const std::vector<double> kGains = {6.90, 6.91, 6.89, 6.90, 6.92, 6.88, 6.90, 6.91, 6.89};

TEST_F(QualityChecks, CalibrationDriftFlaggedWithinNotAndKept) {
  calibrations(kGains);
  calibrations({2.0}, RotationSpeed::Low);  // another speed's: no part of the history
  const QualitySettings limits;
  std::vector<std::string> lines =
      calibrationDriftLines(j_.get(), RotationSpeed::High, 7.10, -37.5, limits);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("*** Gain 7.1 is ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("above the median 6.9 of the last 9 calibrations"), std::string::npos)
      << lines[0];
  // 6.905 is only 0.005 above the median, and the phase equals its own, so neither quantity gives
  // a line.
  EXPECT_TRUE(calibrationDriftLines(j_.get(), RotationSpeed::High, 6.905, -37.5, limits).empty());
  const std::vector<DriftCheck> kept = j_->driftChecks({});
  ASSERT_EQ(kept.size(), 4u);  // gain and phase, twice
  EXPECT_TRUE(kept[0].flagged);
  EXPECT_EQ(kept[0].quantity, "gain");
  // The Low calibration would make this 10 if speeds were mixed.
  EXPECT_EQ(kept[0].history, 9);
  EXPECT_FALSE(kept[1].flagged);
  EXPECT_FALSE(kept[2].flagged);
}

// Both off the same history: the screen gets one line naming it once; the journal keeps
// each verdict's own whole line.
TEST_F(QualityChecks, GainAndPhaseBothFlaggedShareOneLine) {
  // All nine phases are -37.5, yet the limits have a width. The expected text puts -20, which is
  // 17.5 above, at 466.7 spreads, so one spread is 0.0375; three of them, 0.1125, give the limits
  // -37.61 and -37.39.
  calibrations(kGains);
  const std::vector<std::string> lines =
      calibrationDriftLines(j_.get(), RotationSpeed::High, 7.10, -20, QualitySettings{});
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<DriftCheck> kept = j_->driftChecks({});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(lines[0], kept[0].line +
                          "; phase -20 is 466.7 spreads above the median -37.5 "
                          "(limits -37.61 to -37.39)");
  EXPECT_EQ(kept[1].line.rfind("*** Phase -20 is 466.7 spreads above the median -37.5 of the "
                               "last 9 calibrations (limits",
                               0),
            0u)
      << kept[1].line;
}

TEST_F(QualityChecks, NewInstrumentAndNoJournalSaySo) {
  // Two calibrations are too few for limits, so even a gain of 9 gets no verdict, and the two
  // quantities share one line.
  calibrations({6.9, 6.9});
  EXPECT_EQ(calibrationDriftLines(j_.get(), RotationSpeed::High, 9, 0, QualitySettings{}),
            std::vector<std::string>{"*** No drift check: 2 earlier calibrations in the journal"});
  EXPECT_EQ(holderDriftLines(j_.get(), HolderType::Auto, {{1e-3f, 0}}, QualitySettings{}),
            std::vector<std::string>{
                "*** No drift check of Holder: 0 earlier holder corrections in the journal"});
  EXPECT_EQ(calibrationDriftLines(nullptr, RotationSpeed::High, 9, 0, QualitySettings{}),
            std::vector<std::string>{"*** No drift check: no journal"});
  EXPECT_EQ(lastCalibrationAgeLine(nullptr, 0, QualitySettings{}), "");
  EXPECT_FALSE(lastSavedOrientation(nullptr, "X"));
}

TEST_F(QualityChecks, HolderDriftByItsLargestPair) {
  for (int i = 0; i < 6; ++i) {
    clock_.advance(3600);
    const double a = 1e-3 * (1 + 0.01 * (i % 3));
    ASSERT_TRUE(j_->addHolderCorrection({HolderType::Auto, {{a, 0}, {0, 0}, {0, 0}}, true}));
  }
  // The largest pair is the second here but the first in the history; the check must still compare
  // the two by size and not by place.
  const std::vector<std::string> lines =
      holderDriftLines(j_.get(), HolderType::Auto, {{0, 0}, {3e-3f, 0}, {0, 0}}, QualitySettings{});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("*** Holder 0.003 is ", 0), 0u) << lines[0];
  // The spread of the first pair's 1e-3, 1.01e-3, 1.02e-3 (twice): 8.94e-6.
  ASSERT_TRUE(holderNoise(j_.get(), HolderType::Auto, QualitySettings{}));
  // The mean is 1.01e-3 and four of the six values lie 1e-5 from it: the squares add up to 4e-10,
  // divided by 5 that is 8e-11, and its root is 8.94e-6. The other pairs are all zero, so the
  // first gives the largest spread.
  EXPECT_NEAR(*holderNoise(j_.get(), HolderType::Auto, QualitySettings{}), 8.94e-6, 1e-7);
  EXPECT_FALSE(holderNoise(j_.get(), HolderType::Manual, QualitySettings{}));
  // The standard holder has its own history: none yet.
  EXPECT_EQ(holderDriftLines(j_.get(), HolderType::Manual, {{3e-3f, 0}}, QualitySettings{}).size(),
            1u);
}

TEST_F(QualityChecks, CalibrationAgeAtStartUp) {
  EXPECT_EQ(lastCalibrationAgeLine(j_.get(), clock_.utcSeconds(), QualitySettings{}),
            "*** No calibration in the journal yet");
  calibrations({6.9});
  EXPECT_EQ(lastCalibrationAgeLine(j_.get(), clock_.utcSeconds() + 10 * 86400, QualitySettings{}),
            "");
  // calibrations() moves the clock before it writes, so the entry carries the present time and the
  // age is exactly 40 days, past the limit of 30; the 10 days above are within it.
  EXPECT_EQ(lastCalibrationAgeLine(j_.get(), clock_.utcSeconds() + 40 * 86400, QualitySettings{}),
            "*** The last calibration is 40 days old (limit 30)");
}

TEST_F(QualityChecks, LastSavedOrientationGivesTheChangeLine) {
  SpecimenStart s;
  s.name = "SA01A";
  s.note = "AF5";
  s.angles[0].value = 120;
  s.angles[1].value = 30;
  s.angles[2].value = 30;
  s.angles[3].value = 40;
  s.tectonicMode = TectonicCorrection::Tilt;
  RowId id = 0, save = 0;
  ASSERT_TRUE(j_->startSpecimen(s, id));
  ASSERT_TRUE(j_->beginSave({id, 0, "A.TK4", "A.TXT", 1, "r", "b", 0, 0}, save));
  // The Save has to reach Done, which marks the specimen saved; the lookup below then finds it
  // although the name is given in small letters.
  ASSERT_TRUE(j_->setSaveState(save, SaveState::Done));
  const std::optional<SavedOrientation> last = lastSavedOrientation(j_.get(), "sa01a");
  ASSERT_TRUE(last);
  OrientationEntry now = last->entry;
  // Only the first angle changes, from 120 to 12, but the line repeats all four on both sides.
  now.angles[0] = 12;
  EXPECT_EQ(orientationChangeLine("SA01A", now, *last),
            "### SA01A was saved at AF5 with 120 30 / 30 40; now 12 30 / 30 40");
  // Pair 0 joins angles 0 and 1 in the form in which they are typed.
  EXPECT_EQ(recalledAngleText(*last, 0), "120,30");
}

}  // namespace
}  // namespace tarvo
