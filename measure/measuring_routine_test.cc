/*
 * Plays scripted key presses against a simulated instrument and checks what the operator and the
 * instrument would notice: labels, armed keys, screen rows, commands sent and the specimen's
 * state. Each test queues its entry and keys first and then runs the routine or the menu loop,
 * which consumes them. The parameterised suite measures two specimens in a row to show that
 * nothing of the first reaches the second. Screen rows are strings counted from 0, so column 52 is
 * index 51.
 */
#include "measure/measuring_routine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/config_seed.h"
#include "tests/measure_support.h"

namespace tarvo {
namespace {

struct MeasuringRoutineTest : MeasureScenario {};

TEST_F(MeasuringRoutineTest, KeysOfferedPerHolder) {
  struct Case {
    HolderType holder;
    ManualPositionSet set;
    const char* labels;
    const char* armed;
  };
  // Auto and SemiAuto offer the same keys whatever the position set, so one set is enough for
  // each. Manual is tried with the smallest and the largest set; the key 7 test passes through the
  // middle one.
  const Case cases[] = {
      {HolderType::Auto, ManualPositionSet::TwoPositions,
       "[ Start][      ][      ][      ][      ][      ][      ][  Rep ][ "
       "MTime][ Exit]",
       "1 8 9 10 "},
      {HolderType::SemiAuto, ManualPositionSet::FourPositions,
       "[  P1  ][  P2  ][  P3  ][      ][      ][      ][      ][  Rep ][ "
       "MTime][ Exit]",
       "1 2 3 8 9 10 "},
      {HolderType::Manual, ManualPositionSet::TwoPositions,
       "[  P1  ][  P2  ][      ][      ][      ][      ][  LMP ][  Rep ][ "
       "MTime][ Exit]",
       "1 2 7 8 9 10 "},
      {HolderType::Manual, ManualPositionSet::SixPositions,
       "[  P1  ][  P2  ][  P3  ][  P4  ][  P5  ][  P6  ][  LMP ][  Rep ][ "
       "MTime][ Exit]",
       "1 2 3 4 5 6 7 8 9 10 "},
  };
  for (const Case& c : cases) {
    // Names the failing case by its labels, as all cases share the same expectations below.
    SCOPED_TRACE(c.labels);
    useHolder(c.holder);
    // Chosen before the run, because the routine picks its keys from the set when it starts.
    st.specimen().selectPositionSet(c.set);
    enterSpecimen();
    runRoutine();
    EXPECT_EQ(keyLabels(), c.labels);
    EXPECT_EQ(armedKeys(), c.armed);
    EXPECT_TRUE(st.specimen().isOpen());
    // The routine told the instrument its measuring time, and nothing else.
    EXPECT_EQ(commands(), "<26>");
  }
}

// Starts from two positions so that three presses go once round; the last must remove keys 3 to 6
// from both the labels and the armed keys.
TEST_F(MeasuringRoutineTest, PositionSetKeyCyclesTwoFourSix) {
  st.specimen().selectPositionSet(ManualPositionSet::TwoPositions);
  enterSpecimen();
  press(7);
  runRoutine();
  EXPECT_EQ(armedKeys(), "1 2 3 4 7 8 9 10 ");
  press(7);
  // The routine has been entered by now, so later presses are handled by the menu's wait loop,
  // which goes on until menuWaitPass returns true.
  run([this] {
    while (!menuWaitPass(st)) {
    }
  });
  EXPECT_EQ(armedKeys(), "1 2 3 4 5 6 7 8 9 10 ");
  press(7);
  run([this] {
    while (!menuWaitPass(st)) {
    }
  });
  EXPECT_EQ(st.specimen().positionSet(), ManualPositionSet::TwoPositions);
  EXPECT_EQ(keyLabels(),
            "[  P1  ][  P2  ][      ][      ][      ][      ][  "
            "LMP ][  Rep ][ MTime][ Exit]");
  EXPECT_EQ(armedKeys(), "1 2 7 8 9 10 ");
}

TEST_F(MeasuringRoutineTest, MeasuringTimeKeyGoesShortLongNormal) {
  enterSpecimen();
  press(9);
  runRoutine();
  EXPECT_EQ(st.link().measuringTime(), MeasuringTime::Short);
  EXPECT_EQ(st.link().revolutions(), 440);
  // The time stands at column 20 of row 2, which is index 19, and fills ten characters.
  EXPECT_EQ(row(2).substr(19, 10), "Short time");
  press(9);
  run([this] {
    while (!menuWaitPass(st)) {
    }
  });
  EXPECT_EQ(st.link().measuringTime(), MeasuringTime::Long);
  // Four times the 440 revolutions of the short time.
  EXPECT_EQ(st.link().revolutions(), 1760);
  EXPECT_EQ(row(2).substr(19, 10), "Long time ");
  press(9);
  run([this] {
    while (!menuWaitPass(st)) {
    }
  });
  EXPECT_EQ(st.link().measuringTime(), MeasuringTime::Normal);
  EXPECT_EQ(row(2).substr(19, 10), std::string(10, ' '));
  // The first <26> is sent when the routine starts; the presses then add Short, Long and Normal.
  EXPECT_EQ(commands(), "<26><25><24><26>");
}

TEST_F(MeasuringRoutineTest, MeasuringTimeWithoutAnswerStaysUnset) {
  enterSpecimen();
  // Types nothing: the step only holds the script back until key 9 is armed.
  terminal.whenCondition([this](const ScreenModel&) { return console.isArmed(9); }, {});
  press(9);
  runRoutine();
  // Not answered: the first press found the instrument silent.
  instrument.injectFault(Fault::NoReply);
  press(9);
  run([this] {
    while (!menuWaitPass(st)) {
    }
  });
  // Long was asked for, but the old time is forgotten before the request, so neither Short nor
  // Long may remain.
  EXPECT_EQ(st.link().measuringTime(), MeasuringTime::Unset);
  EXPECT_EQ(st.link().revolutions(), 440);  // kept from the answered press
  EXPECT_TRUE(screenShows("### No message received"));
}

TEST_F(MeasuringRoutineTest, KillAskedAndAnswered) {
  enterSpecimen();
  press(10);
  // "x" is not among the choices and must leave the question standing for the "n" that follows.
  terminal.when("    --> Confirm Kill [Y/N] ? ", "x");
  terminal.when("    --> Confirm Kill [Y/N] ? ", "n");
  runRoutine();
  // The refused question is wiped from the message row, all 28 columns of the corner.
  EXPECT_EQ(row(23).substr(51, 28), std::string(28, ' '));
  EXPECT_TRUE(st.specimen().isOpen());
  EXPECT_EQ(st.menu().request(), MenuRequest::None);

  press(10);
  terminal.when("    --> Confirm Kill [Y/N] ? ", "y");
  RunOutcome r = run([this] {
    while (!menuWaitPass(st)) {
    }
  });
  // The restart request lets the wait loop finish, so this run comes back by itself.
  EXPECT_EQ(r.end, RunEnd::Returned);
  EXPECT_EQ(st.menu().request(), MenuRequest::Restart);
  EXPECT_FALSE(st.specimen().isOpen());
  EXPECT_TRUE(screenShows(" Current setting"));
  // A killed specimen leaves no result file behind.
  EXPECT_FALSE(fileExists("SITE.TK4"));
}

TEST_F(MeasuringRoutineTest, KeyTypedDuringTheRoutineDoesNotConfirmTheKill) {
  enterSpecimen();
  // A stray "Y" while the routine waits for a position key, then F10.
  terminal.whenCondition([this](const ScreenModel&) { return console.isArmed(10); }, keysOf("Y"));
  press(10);
  // If the stray "Y" counted, the specimen would be closed before this "n" was typed, and the
  // checks below would fail.
  terminal.when("    --> Confirm Kill [Y/N] ? ", "n");
  runRoutine();
  EXPECT_TRUE(st.specimen().isOpen());
  EXPECT_EQ(st.menu().request(), MenuRequest::None);
  EXPECT_EQ(row(23).substr(51, 28), std::string(28, ' '));
}

// A new specimen after one that was saved or killed: nothing of the first one's result may
// show or be saved before the new specimen's own positions complete it.
struct NextSpecimenCase {
  const char* name;
  HolderType holder;
  ManualPositionSet set;
  std::vector<int> keys;  // the position keys that measure a whole specimen
  int completeAfter;      // positions in before its own result is complete (six: four)
  bool killFirst;         // the first specimen is killed instead of saved
};

// Lets the test framework print a case by its name in its messages.
std::ostream& operator<<(std::ostream& out, const NextSpecimenCase& c) {
  return out << c.name;
}

struct NextSpecimenTest : MeasureScenario, ::testing::WithParamInterface<NextSpecimenCase> {
  // The second specimen as it stands when position k begins.
  struct Midway {
    int k;
    bool complete;
    std::string saveLabel;
    bool saveArmed;
    std::string leftover;  // result-area text below the positions already stored
  };

  // Snapshot taken as position k begins, when k - 1 positions are stored. The row holding "M(x)"
  // is the reference: with it in row 6 and k = 2, the search for leftovers starts at row 9 and
  // ends at row 22, above the message row. Only the first 43 columns count, which keeps the corner
  // messages out.
  Midway midway(int k) const {
    int h = 0;
    for (int r = 1; r <= 24 && h == 0; ++r)
      if (row(r).find("M(x)") != std::string::npos) h = r;
    std::string leftover;
    for (int r = h + 1 + k; r <= 22; ++r) {
      std::string text = row(r).substr(0, 43);
      if (text != std::string(43, ' ')) leftover += std::to_string(r) + ":" + text + "\n";
    }
    return {k, st.specimen().result().complete, console.keyLabel(8), console.isArmed(8), leftover};
  }

  // F1 once the menu has prepared the instrument and waits.
  void pressMeasAtMenu() {
    terminal.whenCondition(
        [this](const ScreenModel& s) {
          // All three must hold: the prompt alone could be on screen while key 1 is still disarmed
          // or an exchange is under way.
          return s.rowText(23).starts_with(" --> Check the set parameters") && console.isArmed(1) &&
                 !InstrumentBusy::busy();
        },
        {functionKey(1)});
  }

  // Queues the keys of a whole specimen and, if `seen` is given, a snapshot at the start of each
  // position up to completion. Nothing is measured until the script runs, so `seen` must live
  // until then.
  void measure(const NextSpecimenCase& c, std::vector<Midway>* seen = nullptr) {
    // Runs on across the keys, so no position is captured twice.
    int k = 1;
    for (int key : c.keys) {
      press(key);
      // Manual and SemiAuto keys measure one position each; " Start" all three.
      int last = std::min(c.holder == HolderType::Auto ? c.completeAfter : key, c.completeAfter);
      for (; seen && k <= last; ++k) {
        std::string running = "*** P" + std::to_string(k) + " IS RUNNING";
        terminal.whenCondition(
            [this, running, k, seen](const ScreenModel&) {
              if (!screenShows(running)) return false;
              // Recorded in the condition itself, because the state is wanted at the moment the
              // title appears; returning true then ends the step.
              seen->push_back(midway(k));
              return true;
            },
            {});
      }
    }
  }
};

// The first specimen is measured and saved or killed, then the second is measured in the same
// state and watched position by position.
TEST_P(NextSpecimenTest, StartsWithoutThePreviousResult) {
  const NextSpecimenCase& c = GetParam();
  useHolder(c.holder);
  st.specimen().selectPositionSet(c.set);
  openOutputFiles();

  pressMeasAtMenu();
  enterSpecimen("S1");
  measure(c);
  if (c.killFirst) {
    press(10);
    terminal.when("    --> Confirm Kill [Y/N] ? ", "y");
  } else {
    press(8);
  }
  RunOutcome first = run([this] { runMenuCycle(st); });
  ASSERT_EQ(first.end, RunEnd::Returned) << first.screen;
  // Leftover steps of the first script would mix with those queued for the second specimen.
  ASSERT_TRUE(terminal.scriptDone());
  // The file is opened beforehand, so a kill leaves it empty, while one saved specimen takes 82
  // bytes.
  EXPECT_EQ(readFile("SITE.TK4").size(), c.killFirst ? 0u : 82u);

  pressMeasAtMenu();
  enterSpecimen("S2");
  std::vector<Midway> seen;
  measure(c, &seen);
  RunOutcome r = run([this] { runMenuCycle(st); });
  ASSERT_TRUE(terminal.scriptDone()) << r.screen;

  // Without the full number of snapshots the loop below could pass having checked too little.
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.completeAfter));
  for (const Midway& m : seen) {
    SCOPED_TRACE("when P" + std::to_string(m.k) + " began");
    EXPECT_FALSE(m.complete);
    // A label or an armed key 8 left from the first specimen would offer to save a result the
    // second does not have yet.
    EXPECT_NE(m.saveLabel, " Save ");
    EXPECT_FALSE(m.saveArmed);
    EXPECT_EQ(m.leftover, "");
  }
  // Its own positions complete it.
  EXPECT_TRUE(st.specimen().result().complete);
  EXPECT_EQ(console.keyLabel(8), " Save ");
  EXPECT_TRUE(console.isArmed(8));
}

// The last case repeats ManualFour with a kill in place of the save, since the two leave the
// specimen by different paths.
const NextSpecimenCase kNextSpecimenCases[] = {
    {"ManualTwo", HolderType::Manual, ManualPositionSet::TwoPositions, {1, 2}, 2, false},
    {"ManualFour", HolderType::Manual, ManualPositionSet::FourPositions, {1, 2, 3, 4}, 4, false},
    {"ManualSix",
     HolderType::Manual,
     ManualPositionSet::SixPositions,
     {1, 2, 3, 4, 5, 6},
     4,
     false},
    {"SemiAuto", HolderType::SemiAuto, ManualPositionSet::FourPositions, {1, 2, 3}, 3, false},
    {"Auto", HolderType::Auto, ManualPositionSet::TwoPositions, {1}, 3, false},
    {"AfterKill", HolderType::Manual, ManualPositionSet::FourPositions, {1, 2, 3, 4}, 4, true},
};

INSTANTIATE_TEST_SUITE_P(HolderTypes, NextSpecimenTest, ::testing::ValuesIn(kNextSpecimenCases),
                         [](const ::testing::TestParamInfo<NextSpecimenCase>& info) {
                           // The names become part of the test names, so they must be unique and
                           // hold only letters and digits.
                           return info.param.name;
                         });

// Calls the header directly, without a routine, with values that fill every field of both rows.
TEST_F(MeasuringRoutineTest, RoutineHeaderRows) {
  useHolder(HolderType::SemiAuto, SpecimenShape::Cube);
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.specimenVolume = 8.5f; });
  st.link().setMeasuringTime(MeasuringTime::Long);
  st.specimen().requestRepetitions();
  drawRoutineHeader(st.wiring(), st.settings(), st.specimen(), st.link());
  // The speed ends at column 29, three blanks lead to "Repeat mode" at column 33, and 17 more fill
  // the 60 columns that the header clears.
  EXPECT_EQ(row(1).substr(0, 60), "Semi-Auto holder   High speed" + std::string(3, ' ') +
                                      "Repeat mode" + std::string(17, ' '));
  EXPECT_EQ(row(2).substr(0, 50), "Vol: 8.50 Cubic    Long time " + std::string(21, ' '));
  // The cursor's resting place is part of what callers get, so it is checked along with the text.
  EXPECT_EQ(console.cursorRow(), 2);
  EXPECT_EQ(console.cursorColumn(), 33);
  EXPECT_EQ(console.colour(), kNormal);
}

}  // namespace
}  // namespace tarvo
