// The quality checks as the measuring routine runs them on the simulator: a noisy
// position named and measured again with every try kept, the record the reduction of the
// used tries, the progress on the virtual clock, a weak specimen, a key pressed while the
// holder moves, and the orientation typed against the specimen's last Save.
#include "measure/quality_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "console/screen_regions.h"
#include "journal/journal.h"
#include "output/data_record.h"
#include "quality/progress.h"
#include "tests/measure_support.h"

namespace tarvo {
namespace {

// Whole lines only; without room for all, the last row says where the rest is.
TEST(FitToRows, WholeLinesOrWhereTheRestIs) {
  const std::string longLine(100, 'x');  // two rows
  struct Case {
    std::vector<std::string> lines;
    std::size_t rows;
    std::vector<std::string> shown;
  } cases[] = {
      {{"a", "b"}, 3, {"a", "b"}},
      {{longLine, "b"}, 3, {std::string(79, 'x'), std::string(21, 'x'), "b"}},
      {{longLine, longLine},
       3,
       {std::string(79, 'x'), std::string(21, 'x'), "*** and 1 more: elsewhere"}},
      {{"a", "b", "c"}, 2, {"a", "*** and 2 more: elsewhere"}},
      {{longLine}, 1, {"*** and 1 more: elsewhere"}},
      {{"a"}, 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fitToRows(c.lines, c.rows, "elsewhere"), c.shown) << c.lines.size() << c.rows;
}

struct QualityNotesTest : MeasureScenario {
  QualityNotesTest() {
    JournalOpen o = Journal::open(hostPath(kJournalFileName), clock);
    EXPECT_EQ(o.status, JournalStatus::Ok) << o.message;
    journal = std::move(o.journal);
    EXPECT_TRUE(journal->startRun({"test", "", true, {}}));
    st.journaling().attach(journal.get());
    openOutputFiles();
  }
  ~QualityNotesTest() override { st.journaling().detach(); }

  void remeasureAutomatically(bool on) {
    QualitySettings q;
    q.autoRemeasure = on;
    st.settings().adoptQuality(q);
  }
  // The tries of the test's specimen: the journal's first.
  std::vector<StoredTry> tries() { return journal->positionTries(kSpecimen); }
  static constexpr RowId kSpecimen = 1;
  // The record the used tries reduce to, as the reduction of the data file computes it.
  std::string recordOfUsedTries() {
    PositionReadings readings;
    MagnetizationResult result;
    for (const StoredTry& t : tries()) {
      if (t.tried.verdict != TryVerdict::Used) continue;
      storeReading(readings, result, t.tried.position, static_cast<float>(*t.tried.m1),
                   static_cast<float>(*t.tried.m2), static_cast<int>(*t.tried.exponent), false,
                   HolderType::Manual, SpecimenShape::Cylinder, ManualPositionSet::FourPositions);
    }
    const auto& p = st.settings().config().orientationParams;
    return buildDataRecord(st.specimen().info(), result, readings.E, {p[0], p[1], p[2], p[3]});
  }
  int measurements() const {
    const std::string c = commands();
    return static_cast<int>(std::count(c.begin(), c.end(), 'g'));
  }
  std::unique_ptr<Journal> journal;
};

TEST_F(QualityNotesTest, NoisyPositionIsNamedMeasuredAgainOnceAndEveryTryKept) {
  remeasureAutomatically(true);
  instrument.wobbleAt(3, 30);
  enterSpecimen("S1", "120,30");
  std::string named, prompt;
  pressPositions({1, 2, 3, 4});
  snapshot("*** Position 3 departs", &named);
  snapshot("<CR> measure again, <N> no", &prompt);
  terminal.when("<CR> measure again, <N> no", "\r");
  press(8);
  RunOutcome r = runRoutine();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;

  EXPECT_FALSE(named.empty());
  EXPECT_NE(prompt.find("--> Place it at position 3"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("*** Position 3 departs"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("*** Position 3 is measured"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("again: try 2 of 3"), std::string::npos) << prompt;
  EXPECT_EQ(measurements(), 5);  // four positions and the third once more
  std::vector<StoredTry> t = tries();
  ASSERT_EQ(t.size(), 5u);
  for (int i : {0, 1, 3, 4}) EXPECT_EQ(t[i].tried.verdict, TryVerdict::Used) << i;
  EXPECT_EQ(t[2].tried.position, 3);
  EXPECT_EQ(t[2].tried.verdict, TryVerdict::Rejected);
  EXPECT_EQ(t[2].tried.why.rfind("position departs ", 0), 0u) << t[2].tried.why;
  ASSERT_TRUE(t[2].tried.departure);
  EXPECT_GT(*t[2].tried.departure, 5);
  EXPECT_EQ(t[4].tried.position, 3);
  EXPECT_EQ(t[4].tried.tryNumber, 2);
  // The second try is steady: the checks pass, and the record holds the used tries only.
  EXPECT_EQ(r.screen.find("departs"), std::string::npos) << r.screen;
  const std::string record = readFile("SITE.TK4").substr(0, 82);
  EXPECT_EQ(record, recordOfUsedTries());
  std::optional<SpecimenCheck> check = journal->specimenCheck(kSpecimen);
  ASSERT_TRUE(check);
  EXPECT_TRUE(check->readingsVerdict.empty());
}

// A re-measure stopped with Esc stores nothing: the old try stays in use, as it stays in
// the record, and nothing is rejected.
TEST_F(QualityNotesTest, ReMeasureStoppedLeavesTheOldTryInUse) {
  remeasureAutomatically(true);
  instrument.wobbleAt(3, 30);
  enterSpecimen("S1", "120,30");
  pressPositions({1, 2, 3, 4});
  terminal.when("<CR> measure again, <N> no", "\r");
  escapeDuringPosition(3);
  runRoutine();  // idle in the menu's wait once the script is used up
  EXPECT_EQ(measurements(), 5);
  std::vector<StoredTry> t = tries();
  ASSERT_EQ(t.size(), 4u);
  for (const StoredTry& one : t) EXPECT_EQ(one.tried.verdict, TryVerdict::Used);
}

TEST_F(QualityNotesTest, WithoutAutomaticReMeasureTheLineAsksForTheKeyAndNothingMore) {
  remeasureAutomatically(false);
  instrument.wobbleAt(2, -25);
  enterSpecimen("S1", "120,30");
  pressPositions({1, 2, 3, 4});
  RunOutcome r = runRoutine();
  EXPECT_NE(r.screen.find("*** Position 2 departs"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("with its key"), std::string::npos) << r.screen;
  EXPECT_EQ(measurements(), 4);
  std::vector<StoredTry> t = tries();
  ASSERT_EQ(t.size(), 4u);
  for (const StoredTry& one : t) EXPECT_EQ(one.tried.verdict, TryVerdict::Used);
  std::optional<SpecimenCheck> check = journal->specimenCheck(kSpecimen);
  ASSERT_TRUE(check);
  EXPECT_EQ(check->readingsVerdict.rfind("position departs", 0), 0u) << check->readingsVerdict;

  // The operator repeats it by its key: the old try is rejected, and why.
  st.menu().clear();
  RunOutcome again = run([this] { measurePosition(st, 2); });
  ASSERT_EQ(again.end, RunEnd::Returned) << again.screen;
  t = tries();
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[1].tried.verdict, TryVerdict::Rejected);
  EXPECT_EQ(t[1].tried.why, "repeated by the operator");
  EXPECT_EQ(t[4].tried.tryNumber, 2);
}

TEST_F(QualityNotesTest, ProgressNamesTheNextPositionAndTheTimeLeftFromThisRunsPace) {
  enterSpecimen("S1", "120,30");
  std::string before, afterTwo;
  snapshot("4 left, about 0:48 to go", &before);
  pressPositions({1, 2});
  snapshot("Next: position 3 of 4", &afterTwo);
  pressPositions({3, 4});
  RunOutcome r = runRoutine();
  ASSERT_FALSE(before.empty()) << r.screen;
  ASSERT_FALSE(afterTwo.empty()) << r.screen;
  EXPECT_NE(afterTwo.find("reads M(x) and M(z)"), std::string::npos) << afterTwo;
  const std::vector<double>& took = st.specimen().positionSeconds();
  ASSERT_EQ(took.size(), 4u);
  for (double s : took) {
    EXPECT_GT(s, 9);  // a Normal measurement at high speed and the holder's moves
    EXPECT_LT(s, 16);
  }
  const std::string left = "2 left, " + minutesSeconds(took[0] + took[1]) + " to go";
  EXPECT_NE(afterTwo.find(left), std::string::npos) << left << "\n" << afterTwo;
  EXPECT_NE(r.screen.find("All positions measured"), std::string::npos) << r.screen;
}

TEST_F(QualityNotesTest, WeakSpecimenAgainstAStrongHolderIsSaid) {
  putExampleResult();  // 12.44 x 10^-3 A/m
  st.settings().keepStandardHolderRemanence({3e-3f, 0});
  showResultChecks(st.wiring(), st.settings(), st.specimen(), st.journaling());
  EXPECT_EQ(row(kProgressTopRow + 1).substr(kCornerColumn - 1), "*** Weak: 4.1 x the holder   ");

  st.settings().keepStandardHolderRemanence({1e-5f, 0});  // a clean holder
  showResultChecks(st.wiring(), st.settings(), st.specimen(), st.journaling());
  EXPECT_EQ(row(kProgressTopRow + 1).find_first_not_of(' ', kCornerColumn - 1), std::string::npos);
}

TEST_F(QualityNotesTest, KeyWhileTheHolderMovesBeepsAndSaysToWait) {
  enterSpecimen("S1", "120,30");
  pressPositions({1, 2});
  terminal.whenCondition([this](const ScreenModel&) { return measuringPosition(2); },
                         {functionKey(3)});
  std::string told;
  snapshot(kHolderMovingLine, &told);
  const int bells = terminal.bells();
  RunOutcome r = runRoutine();
  EXPECT_FALSE(told.empty()) << r.screen;
  EXPECT_GT(terminal.bells(), bells);
  EXPECT_EQ(measurements(), 2);  // the press is told, not taken as type-ahead
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// A second step of a saved specimen: the changed angle said before "Any changes", `=`
// recalling the last saved angles as if typed, and a typo the number rule reads in part.
TEST_F(QualityNotesTest, SecondStepOfASavedSpecimenKeepsItsOrientation) {
  enterSpecimen("SA01A", "120,30");
  pressPositions({1, 2, 3, 4, 8});
  ASSERT_EQ(runRoutine().end, RunEnd::Returned);
  st.menu().clear();

  std::string changed, recalled, typo;
  const std::string name = "Specimen name (max.10 chars) : SA01A ? ";
  const std::string note = "Demagnet. note (max.8 chars) : NRM ? ";
  const std::string angles = "Azimuth of Dip, Dip  : ";
  const std::string question = "Any changes [Y/N or <CR>] ?";
  reply(name, "\r");
  reply(note, "AF5\r");
  reply(angles, "12,30\r");
  snapshot(question, &changed);
  reply(question, "Y");
  reply("Specimen name (max.10 chars) : SA01A ? ", "\r");
  reply("Demagnet. note (max.8 chars) : AF5 ? ", "\r");
  reply(angles, "=\r");
  snapshot(question, &recalled);
  reply(question, "Y");
  reply("Specimen name (max.10 chars) : SA01A ? ", "\r");
  reply("Demagnet. note (max.8 chars) : AF5 ? ", "\r");
  reply(angles, "12O,30\r");
  snapshot(question, &typo);
  reply(question, "N");
  RunOutcome r = run([this] { startMeasuringRoutine(st); });
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;

  EXPECT_NE(changed.find("### SA01A was saved at NRM with 120 30; now 12 30"), std::string::npos)
      << changed;
  EXPECT_NE(recalled.find(angles + "120,30"), std::string::npos) << recalled;
  EXPECT_EQ(recalled.find("### SA01A was saved"), std::string::npos) << recalled;
  EXPECT_NE(typo.find("### 12O read as 12"), std::string::npos) << typo;
  EXPECT_NE(typo.find("now 12 30"), std::string::npos) << typo;
  EXPECT_EQ(st.specimen().info().specimenAngle1, 12);
}

}  // namespace
}  // namespace tarvo
