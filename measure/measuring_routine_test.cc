#include "measure/measuring_routine.h"

#include <gtest/gtest.h>

#include "measure/measure_test_support.h"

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
    SCOPED_TRACE(c.labels);
    useHolder(c.holder);
    st.manualPositionSet = c.set;
    enterSpecimen();
    runRoutine();
    EXPECT_EQ(keyLabels(), c.labels);
    EXPECT_EQ(armedKeys(), c.armed);
    EXPECT_TRUE(st.specimenOpen);
    // The routine told the instrument its measuring time, and nothing else.
    EXPECT_EQ(commands(), "<26>");
  }
}

TEST_F(MeasuringRoutineTest, PositionSetKeyCyclesTwoFourSix) {
  st.manualPositionSet = ManualPositionSet::TwoPositions;
  enterSpecimen();
  press(7);
  runRoutine();
  EXPECT_EQ(armedKeys(), "1 2 3 4 7 8 9 10 ");
  press(7);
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
  EXPECT_EQ(st.manualPositionSet, ManualPositionSet::TwoPositions);
  EXPECT_EQ(keyLabels(),
            "[  P1  ][  P2  ][      ][      ][      ][      ][  "
            "LMP ][  Rep ][ MTime][ Exit]");
  EXPECT_EQ(armedKeys(), "1 2 7 8 9 10 ");
}

TEST_F(MeasuringRoutineTest, MeasuringTimeKeyGoesShortLongNormal) {
  enterSpecimen();
  press(9);
  runRoutine();
  EXPECT_EQ(st.link.measuringTime, MeasuringTime::Short);
  EXPECT_EQ(st.link.revolutions, 440);
  EXPECT_EQ(row(2).substr(19, 10), "Short time");
  press(9);
  run([this] {
    while (!menuWaitPass(st)) {
    }
  });
  EXPECT_EQ(st.link.measuringTime, MeasuringTime::Long);
  EXPECT_EQ(st.link.revolutions, 1760);
  EXPECT_EQ(row(2).substr(19, 10), "Long time ");
  press(9);
  run([this] {
    while (!menuWaitPass(st)) {
    }
  });
  EXPECT_EQ(st.link.measuringTime, MeasuringTime::Normal);
  EXPECT_EQ(row(2).substr(19, 10), std::string(10, ' '));
  EXPECT_EQ(commands(), "<26><25><24><26>");
}

TEST_F(MeasuringRoutineTest, MeasuringTimeWithoutAnswerStaysUnset) {
  enterSpecimen();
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
  EXPECT_EQ(st.link.measuringTime, MeasuringTime::Unset);
  EXPECT_EQ(st.link.revolutions, 440);  // kept from the answered press
  EXPECT_TRUE(screenShows("### No message received"));
}

TEST_F(MeasuringRoutineTest, KillAskedAndAnswered) {
  enterSpecimen();
  press(10);
  terminal.when("    --> Confirm Kill [Y/N] ? ", "x");
  terminal.when("    --> Confirm Kill [Y/N] ? ", "n");
  runRoutine();
  EXPECT_EQ(row(23).substr(51, 28), std::string(28, ' '));
  EXPECT_TRUE(st.specimenOpen);
  EXPECT_EQ(st.restartRequest, 0);

  press(10);
  terminal.when("    --> Confirm Kill [Y/N] ? ", "y");
  RunOutcome r = run([this] {
    while (!menuWaitPass(st)) {
    }
  });
  EXPECT_EQ(r.end, RunEnd::Returned);
  EXPECT_EQ(st.restartRequest, 1);
  EXPECT_FALSE(st.specimenOpen);
  EXPECT_TRUE(screenShows(" Current setting"));
  EXPECT_FALSE(fileExists("SITE.TK4"));
}

TEST_F(MeasuringRoutineTest, KeyTypedDuringTheRoutineDoesNotConfirmTheKill) {
  enterSpecimen();
  // A stray "Y" while the routine waits for a position key, then F10.
  terminal.whenCondition([this](const ScreenModel&) { return console.isArmed(10); }, keysOf("Y"));
  press(10);
  terminal.when("    --> Confirm Kill [Y/N] ? ", "n");
  runRoutine();
  EXPECT_TRUE(st.specimenOpen);
  EXPECT_EQ(st.restartRequest, 0);
  EXPECT_EQ(row(23).substr(51, 28), std::string(28, ' '));
}

TEST_F(MeasuringRoutineTest, RoutineHeaderRows) {
  useHolder(HolderType::SemiAuto, SpecimenShape::Cube);
  st.config.specimenVolume = 8.5f;
  st.link.measuringTime = MeasuringTime::Long;
  st.repeat.requested = true;
  drawRoutineHeader(st);
  EXPECT_EQ(row(1).substr(0, 60), "Semi-Auto holder   High speed" + std::string(3, ' ') +
                                      "Repeat mode" + std::string(17, ' '));
  EXPECT_EQ(row(2).substr(0, 50), "Vol: 8.50 Cubic    Long time " + std::string(21, ' '));
  EXPECT_EQ(console.cursorRow(), 2);
  EXPECT_EQ(console.cursorColumn(), 33);
  EXPECT_EQ(console.colour(), kNormal);
}

}  // namespace
}  // namespace tarvo
