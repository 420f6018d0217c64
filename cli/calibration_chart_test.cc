/*
 * Runs the plot command on a journal made in a temporary folder and checks the status, both
 * streams and the SVG text. A virtual clock gives the entries fixed times. The journal is filled
 * by tenCalibrations, and what needs a folder without one must run before it.
 */
#include "cli/calibration_chart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/plot_command.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

class CalibrationChartTest : public ::testing::Test {
 protected:
  // Goes through runPlotCommand, so the choice of the calibration chart by its option is tested as
  // well.
  Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = runPlotCommand(args, dir_.path().string(), clock_, out, err);
    return {status, out.str(), err.str()};
  }
  // Ten calibrations a day apart, the last one's gain 3 % up; one rejected in between.
  void tenCalibrations() {
    clock_.setUtc(1798174512);
    JournalOpen o = Journal::open(journalPathIn(dir_.path().string()), clock_);
    ASSERT_EQ(o.status, JournalStatus::Ok) << o.message;
    ASSERT_TRUE(o.journal->startRun({"test", dir_.path().string(), true, {}}));
    // The first nine lie between 0.998 and 1.002 with a mean near 1.0002, so 1.03 stands far
    // outside their spread.
    const double gains[] = {1.000, 1.002, 0.999, 1.001, 1.000, 0.998, 1.001, 1.002, 0.999, 1.03};
    for (double g : gains) {
      clock_.advance(86400);
      ASSERT_TRUE(o.journal->addCalibration({RotationSpeed::High, "r", g, 12.0, true}));
      // The value 1.001 occurs twice in the list, so a rejected gain of 7.0 is entered after each.
      // Comparing with == works because both sides come from the same literal.
      if (g == 1.001) {
        ASSERT_TRUE(o.journal->addCalibration({RotationSpeed::High, "r", 7.0, 12.0, false}));
      }
    }
    // One entry with three pairs makes a single point, at the largest modulus, 2e-3.
    ASSERT_TRUE(
        o.journal->addHolderCorrection({HolderType::Auto, {{1e-3, 0}, {0, 2e-3}, {0, 0}}, true}));
  }
  TempDir dir_{"chart-cli"};
  VirtualClock clock_;
};

TEST_F(CalibrationChartTest, TenCalibrationsTheLastFlagged) {
  tenCalibrations();
  const std::string svg = dir_.file("cal.svg");
  const Outcome o = run({"--calibrations", "-o", svg});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.substr(0, svg.size() + 1), svg + "\n");
  EXPECT_NE(o.out.find("flagged: Gain, high speed"), std::string::npos) << o.out;
  // The phase is 12.0 in each entry, so it has nothing to flag.
  EXPECT_EQ(o.out.find("flagged: Phase"), std::string::npos) << o.out;
  std::ifstream in(svg);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // Gain and phase of ten accepted calibrations, the rejected one left out, and the holder.
  int circles = 0, flagged = 0;
  for (auto at = text.find("<circle"); at != std::string::npos; at = text.find("<circle", at + 1))
    ++circles;
  for (auto at = text.find("data-flagged=\"yes\""); at != std::string::npos;
       at = text.find("data-flagged=\"yes\"", at + 1))
    ++flagged;
  // Ten gains, ten phases and one holder point. A rejected calibration that got in would add two
  // circles.
  EXPECT_EQ(circles, 21);
  EXPECT_EQ(flagged, 1);
  EXPECT_NE(text.find("Holder, automatic"), std::string::npos);
}

TEST_F(CalibrationChartTest, BadUsageNoJournalAndTheSettingsNotices) {
  EXPECT_EQ(run({"--calibrations"}).status, 2);
  EXPECT_EQ(run({"--calibrations", "-o", dir_.file("x.svg"), "--bogus"}).status, 2);
  // The usage is right here, but tenCalibrations has not run yet, so the missing journal is what
  // gives status 2.
  const Outcome none = run({"--calibrations", "-o", dir_.file("x.svg")});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no journal in this folder"), std::string::npos) << none.err;

  tenCalibrations();
  // A word in place of the number must give a notice and leave the status at 0.
  std::ofstream(dir_.file(kQualityFileName)) << "drift_spreads = lots\n";
  const Outcome o = run({"--calibrations", "-o", dir_.file("x.svg")});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.err.find("drift_spreads = \"lots\" is not a number; 3 used"), std::string::npos)
      << o.err;
}

}  // namespace
}  // namespace tarvo
