/*
 * Drives the viewer from a journal written to a temporary folder through prepareView, viewKey and
 * viewScreen, and checks the texts and marks in the screen's cells. fill has to finish before the
 * view is prepared, because prepareView reads the journal then. The last test calls the drawing
 * directly, without a journal.
 */
#include "cli/view_calibrations.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/view_command.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

std::string row(const ScreenModel& s, int r) {
  std::string out;
  for (int c = 1; c <= kScreenColumns; ++c) out += static_cast<char>(s.at(r, c).ch);
  return out;
}

// In the chart's cells: rows 4-19 right of the value axis.
int countOf(const ScreenModel& s, char ch) {
  // Counting only the chart's cells keeps the other rows out: the lines of figures below it
  // contain 'o' and '*' as well.
  int n = 0;
  for (int r = 4; r <= 19; ++r)
    for (int c = 12; c <= kScreenColumns; ++c) n += s.at(r, c).ch == ch;
  return n;
}

// A journal with ten calibrations, the last one's gain 3 % up, and one weak saved step.
void fill(const std::string& folder) {
  VirtualClock clock;
  clock.setUtc(1798174512);
  JournalOpen o = Journal::open(journalPathIn(folder), clock);
  ASSERT_EQ(o.status, JournalStatus::Ok) << o.message;
  Journal& j = *o.journal;
  ASSERT_TRUE(j.startRun({"t", folder, true, {}}));
  // The last gain lies well above nine that stay between 6.88 and 6.92, while the phase is -37.5
  // each time, so only the gain chart gets a flagged value.
  const double gains[] = {6.90, 6.91, 6.89, 6.90, 6.92, 6.88, 6.90, 6.91, 6.89, 7.11};
  for (double g : gains) {
    clock.advance(86400);
    ASSERT_TRUE(j.addCalibration({RotationSpeed::High, "r", g, -37.5, true}));
  }
  SpecimenStart s;
  s.name = "W1";
  s.note = "NRM";
  RowId id = 0, result = 0, save = 0;
  ASSERT_TRUE(j.startSpecimen(s, id));
  ResultEvent r{id, 1, 2, 3, -5, 3.74, 1, 0.1, {}, {}};
  ASSERT_TRUE(j.addResult(r, result));
  ASSERT_TRUE(j.addSpecimenCheck({id, result, 4.0, std::nullopt, true, ""}));
  ASSERT_TRUE(j.beginSave({id, result, "A.TK4", "A.TXT", 1, "r", "b", 0, 0}, save));
  ASSERT_TRUE(j.setSaveState(save, SaveState::Done));
}

TEST(ViewCalibrations, F4ShowsTheChartsTheLastGainFlagged) {
  TempDir dir("view-cal");
  fill(dir.path().string());
  std::ostringstream out, err;
  int status = -1;
  std::unique_ptr<ViewSession> session = prepareView({}, dir.path().string(), out, err, status);
  ASSERT_TRUE(session) << err.str();
  ViewState& st = session->state;
  EXPECT_NE(row(viewScreen(st), 23).find("weak: 4 x the holder"), std::string::npos)
      << row(viewScreen(st), 23);

  // The length is given because the text begins with a zero byte, at which a plain C string would
  // end.
  const std::string f4("\0>", 2), down("\0P", 2);
  ASSERT_TRUE(viewKey(st, f4, 0));
  ScreenModel s = viewScreen(st);
  EXPECT_EQ(row(s, 2).rfind("Gain, high speed  (1/2)", 0), 0u) << row(s, 2);
  EXPECT_EQ(countOf(s, '*'), 1);
  EXPECT_EQ(countOf(s, 'o'), 9);
  EXPECT_NE(row(s, 22).find("OUTSIDE"), std::string::npos) << row(s, 22);
  EXPECT_NE(row(s, 23).find("10 values, 1 outside"), std::string::npos) << row(s, 23);

  ASSERT_TRUE(viewKey(st, down, 0));
  ASSERT_TRUE(viewKey(st, down, 0));  // stays on the last
  s = viewScreen(st);
  EXPECT_EQ(row(s, 2).rfind("Phase, high speed  (2/2)", 0), 0u) << row(s, 2);
  EXPECT_EQ(countOf(s, '*'), 0);
  ASSERT_TRUE(viewKey(st, f4, 0));
  EXPECT_FALSE(st.calibrationScreen);
}

TEST(ViewCalibrations, NothingToChartIsSaid) {
  ScreenModel s;
  // Panel 3 of none: the empty list has to be caught before the index is clamped to the panels
  // there are.
  drawCalibrationScreen(s, {}, 3, "The calibrations are in the journal only.");
  EXPECT_NE(row(s, 9).find("The calibrations are in the journal only."), std::string::npos);
}

}  // namespace
}  // namespace tarvo
