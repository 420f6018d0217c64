#include "measure/position_sequences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "journal/journal.h"
#include "reduce/vector_reduction.h"
#include "tests/measure_support.h"

namespace tarvo {
namespace {

struct PositionSequencesTest : MeasureScenario {
  // The mean vector in A/m.
  float mx() const {
    return st.specimen().result().X * std::pow(10.0f, st.specimen().readings().E);
  }
  float my() const {
    return st.specimen().result().Y * std::pow(10.0f, st.specimen().readings().E);
  }
  float mz() const {
    return st.specimen().result().Z * std::pow(10.0f, st.specimen().readings().E);
  }
  void expectTrueVector() {
    SimVector v = instrument.specimenMagnetization();
    EXPECT_NEAR(mx(), v.x, 2e-3f * std::fabs(v.x) + 1e-5f);
    EXPECT_NEAR(my(), v.y, 2e-3f * std::fabs(v.y) + 1e-5f);
    EXPECT_NEAR(mz(), v.z, 2e-3f * std::fabs(v.z) + 1e-5f);
  }
};

TEST_F(PositionSequencesTest, ManualFourPositions) {
  enterSpecimen();
  pressPositions({1, 2, 3, 4});
  runRoutine();
  // "o" follows positions 2 and 3 only.
  EXPECT_EQ(commands(), "<26>gigiogiogi");
  EXPECT_TRUE(st.specimen().result().complete);
  expectTrueVector();
  EXPECT_EQ(console.keyLabel(8), " Save ");
  EXPECT_TRUE(console.isArmed(8));
  // Keys 7 and 9 went with position 2 and stay away.
  EXPECT_EQ(armedKeys(), "1 2 3 4 8 10 ");
}

TEST_F(PositionSequencesTest, ManualTwoPositionsCompleteWithoutPrecisionAngle) {
  st.specimen().selectPositionSet(ManualPositionSet::TwoPositions);
  enterSpecimen();
  pressPositions({1, 2});
  runRoutine();
  EXPECT_EQ(commands(), "<26>gigi");
  EXPECT_TRUE(st.specimen().result().complete);
  int h = 8;  // oriented, no tectonic correction: header row 4, column header row 8
  EXPECT_EQ(row(h + 4).substr(0, 43), std::string(43, '-'));
  EXPECT_EQ(row(h + 5).substr(0, 4), "Mean");
  EXPECT_EQ(row(h + 6).substr(20, 10), " A/m      ");
}

TEST_F(PositionSequencesTest, ManualSixPositionsMoveTheAreaUpARow) {
  st.specimen().selectPositionSet(ManualPositionSet::SixPositions);
  st.settings().setTectonicCorrection(TectonicCorrection::Full);
  reply("Specimen name (max.10 chars) :  ? ", "S6\r");
  reply("Demagnet. note (max.8 chars) : NRM ? ", "\r");
  reply("Azimuth of Dip, Dip  : ", "120,30\r");
  reply("FOLIATION: Azimuth of Strike, Dip  : ", "30,40\r");
  reply("LINEATION: Trend, Plunge  : ", "200,20\r");
  reply("Any changes [Y/N or <CR>] ?", "N");
  pressPositions({1, 2, 3, 4, 5});
  std::string beforeFifth;
  snapshot("           *** P5 IS RUNNING ", &beforeFifth);
  press(6);
  runRoutine();
  EXPECT_EQ(commands(), "<26>gigiogiogiogiogi");
  // Four lines under the header at row 4, then six under the header at row 3.
  EXPECT_EQ(beforeFifth.substr(3 * 81, 8), "S6 / NRM");
  EXPECT_EQ(row(3).substr(0, 8), "S6 / NRM");
  EXPECT_EQ(row(4), std::string(43, '-') + std::string(37, ' '));
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(row(9 + k).substr(0, 1), std::to_string(k)) << k;
  EXPECT_EQ(row(23).substr(0, 10), "FULL Corr.");
  EXPECT_TRUE(st.specimen().result().complete);
  expectTrueVector();
}

TEST_F(PositionSequencesTest, SemiAutoStartsWithPositionOne) {
  useHolder(HolderType::SemiAuto);
  enterSpecimen();
  press(2);
  std::string refused;
  snapshot("     --> START POSITION Nr.1", &refused);
  pressPositions({1, 2, 3});
  runRoutine();
  EXPECT_EQ(refused.substr(51, 28), "     --> START POSITION Nr.1");
  EXPECT_EQ(commands(), "<26>gigigi");
  EXPECT_EQ(armedKeys(), "1 2 3 8 10 ");
  EXPECT_TRUE(st.specimen().result().complete);
  expectTrueVector();
}

TEST_F(PositionSequencesTest, AutomaticHolderFullCycle) {
  useHolder(HolderType::Auto);
  enterSpecimen();
  press(1);
  runRoutine();
  // Fourteen holder commands around three measurements.
  EXPECT_EQ(commands(), "<26>rygiwtrgiwtrgiwtr");
  EXPECT_EQ(st.specimen().holderStep(), 1);
  EXPECT_EQ(console.keyLabel(1), " Start");
  EXPECT_EQ(armedKeys(), "1 8 10 ");
  EXPECT_TRUE(st.specimen().result().complete);
  expectTrueVector();
}

// The holder's next command does not wait on the journal's disk sync: when "i" reaches the
// instrument, the reading it follows is not in the journal yet; it is there afterwards.
TEST_F(PositionSequencesTest, AutomaticHolderMovesOnBeforeTheReadingIsJournaled) {
  JournalOpen o = Journal::open(hostPath(kJournalFileName), clock);
  ASSERT_EQ(o.status, JournalStatus::Ok) << o.message;
  ASSERT_TRUE(o.journal->startRun({"test", dir.string(), true, {}}));
  st.journaling().attach(o.journal.get());
  useHolder(HolderType::Auto);  // a fresh instrument: the log sink goes on this one
  std::vector<size_t> journaledAtI;
  instrument.setLogSink([&](const SimLogEntry& e) {
    if (e.kind == SimLogEntry::Kind::Received && e.text == "'i'")
      journaledAtI.push_back(o.journal->readings(st.journaling().track().specimen).size());
  });
  enterSpecimen();
  press(1);
  runRoutine();
  EXPECT_EQ(commands(), "<26>rygiwtrgiwtrgiwtr");
  EXPECT_EQ(journaledAtI, (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(o.journal->readings(st.journaling().track().specimen).size(), 3u);
  EXPECT_TRUE(st.specimen().result().complete);
  expectTrueVector();
}

TEST_F(PositionSequencesTest, EscapeDuringSecondAutomaticPositionBringsHolderBack) {
  useHolder(HolderType::Auto);
  enterSpecimen();
  press(1);
  escapeDuringPosition(2);
  std::string stopped;
  snapshot("    *** Execution terminated", &stopped);
  runRoutine();
  EXPECT_EQ(commands(), "<26>rygiwtrg<27>iwyr");
  EXPECT_EQ(st.specimen().holderStep(), 1);
  EXPECT_EQ(stopped.substr(22 * 81 + 51, 28), "    *** Execution terminated");
  // " Start" is offered again by the menu's wait; nothing of position 2 is stored.
  EXPECT_EQ(console.keyLabel(1), " Start");
  EXPECT_TRUE(console.isArmed(1));
  EXPECT_EQ(st.specimen().readings().a(4), kEmptySlot);
  EXPECT_FALSE(st.specimen().result().complete);
}

TEST_F(PositionSequencesTest, StartPressedWhileTheHolderIsBroughtBackIsRefused) {
  useHolder(HolderType::Auto);
  enterSpecimen();
  press(1);
  escapeDuringPosition(2);
  // The stop arms " Start" again at once, while the holder is still on its way back.
  terminal.whenCondition(
      [this](const ScreenModel&) {
        return console.isArmed(1) && InstrumentBusy::busy() &&
               instrument.receivedBytes().back() == 'i';
      },
      {functionKey(1)});
  int bellsBefore = 0;
  terminal.whenCondition(
      [this, &bellsBefore](const ScreenModel&) {
        bellsBefore = terminal.bells();
        return true;
      },
      {});
  runRoutine();
  EXPECT_EQ(commands(), "<26>rygiwtrg<27>iwyr");
  EXPECT_EQ(terminal.bells(), bellsBefore + 1);
  EXPECT_EQ(st.specimen().holderStep(), 1);
}

TEST_F(PositionSequencesTest, TurnedHolderMustBeResetBeforeTheCycle) {
  useHolder(HolderType::Auto);
  st.specimen().resetHolderStep();
  st.specimen().advanceHolderStep();
  enterSpecimen();
  press(1);
  reply("            <CR> to continue", "a ");
  reply("            <CR> to continue", "\r");
  runRoutine();
  EXPECT_EQ(commands(), "<26>rygiwtrgiwtrgiwtr");
  EXPECT_EQ(st.specimen().holderStep(), 1);
}

// Repetition lines stand at column 56; this reads one back as a value in A/m.
struct RepetitionLine {
  int number = 0, k = 0;
  float c1 = 0, c2 = 0;
};
RepetitionLine readRepetitionLine(const std::string& row) {
  RepetitionLine r;
  int exponent = 0;
  std::sscanf(row.substr(55).c_str(), "%d. P%d %f %f E%d", &r.number, &r.k, &r.c1, &r.c2,
              &exponent);
  r.c1 *= std::pow(10.0f, static_cast<float>(exponent));
  r.c2 *= std::pow(10.0f, static_cast<float>(exponent));
  return r;
}

TEST_F(PositionSequencesTest, RepeatModeTenRepetitionsAndTheMeanOfTheLastThree) {
  instrument.setNoise(4);
  enterSpecimen();
  press(8);
  press(1);
  runRoutine();
  // Rep asks once, position 1 asks again, and "x" goes out before the tenth wait.
  EXPECT_EQ(commands(), "<26>@@gxi");
  EXPECT_EQ(row(1).substr(32, 11), "Repeat mode");
  float mean1 = 0, mean2 = 0;
  for (int n = 1; n <= 10; ++n) {
    RepetitionLine line = readRepetitionLine(row(n + 3));
    EXPECT_EQ(line.number, n);
    EXPECT_EQ(line.k, 1);
    if (n >= 8) {
      mean1 += line.c1 / 3;
      mean2 += line.c2 / 3;
    }
  }
  float e = std::pow(10.0f, st.specimen().readings().E);
  EXPECT_NEAR(st.specimen().readings().a(1) * e, mean1, 0.01f * std::fabs(mean1));
  EXPECT_NEAR(st.specimen().readings().a(2) * e, mean2, 0.01f * std::fabs(mean2));
  EXPECT_EQ(row(14).substr(55), std::string(25, ' '));
}

TEST_F(PositionSequencesTest, EscapeEndsTheSeriesThenASecondStopsIt) {
  enterSpecimen();
  press(8);
  press(1);
  terminal.whenCondition(
      [this](const ScreenModel&) {
        return console.isArmed(kEscapeEntry) && st.specimen().repeat().count == 4;
      },
      {Key{kKeyEscape}});
  std::string ended;
  snapshot("   *** Repetition terminated", &ended);
  runRoutine();
  EXPECT_EQ(commands(), "<26>@@gxi");
  EXPECT_FALSE(ended.empty());
  // The series went on to its last reply, and the position was stored.
  EXPECT_NE(st.specimen().readings().a(2), kEmptySlot);

  press(1);
  terminal.whenCondition(
      [this](const ScreenModel&) {
        return console.isArmed(kEscapeEntry) && st.specimen().repeat().count == 3;
      },
      {Key{kKeyEscape}});
  terminal.whenCondition(
      [this](const ScreenModel&) {
        return console.isArmed(kEscapeEntry) && !st.specimen().repeat().active &&
               instrument.measuring();
      },
      {Key{kKeyEscape}});
  run([this] {
    while (!menuWaitPass(st)) {
    }
  });
  EXPECT_TRUE(terminal.scriptDone());
  EXPECT_EQ(commands(), "<26>@@gxi@gx<27>");
}

TEST_F(PositionSequencesTest, RepeatModeWithTheAutomaticHolderAsksBeforeEachPosition) {
  useHolder(HolderType::Auto);
  enterSpecimen();
  press(8);
  press(1);
  runRoutine();
  EXPECT_EQ(commands(), "<26>@ry@gxiwtr@gxiwtr@gxiwtr");
  // Repetition lines of the automatic holder start on row 6.
  EXPECT_EQ(readRepetitionLine(row(6)).number, 1);
  EXPECT_EQ(readRepetitionLine(row(15)).number, 10);
  EXPECT_TRUE(st.specimen().result().complete);
}

TEST_F(PositionSequencesTest, NoReplyToAMeasurementStoresNothingAndLeavesOnlyKill) {
  enterSpecimen();
  press(1);
  faultWhen(
      [this] {
        return isExponentSet(st.specimen().readings()) && console.isArmed(2) &&
               !InstrumentBusy::busy();
      },
      Fault::NoReply);
  press(2);
  runRoutine();
  EXPECT_EQ(commands(), "<26>gig");
  EXPECT_EQ(row(1).substr(51, 28), "     ### No message received");
  EXPECT_EQ(st.specimen().readings().a(4), kEmptySlot);
  EXPECT_EQ(armedKeys(), "10 ");
}

TEST_F(PositionSequencesTest, InstrumentErrorArmsEscapeWhichGivesTheKeysBack) {
  enterSpecimen();
  faultWhen([this] { return console.isArmed(1) && !InstrumentBusy::busy(); },
            Fault::InstrumentError);
  press(1);
  terminal.whenCondition(
      [this](const ScreenModel&) {
        return console.isArmed(kEscapeEntry) && !InstrumentBusy::busy();
      },
      {Key{kKeyEscape}});
  runRoutine();
  EXPECT_EQ(commands(), "<26>g<27>");
  EXPECT_FALSE(isExponentSet(st.specimen().readings()));
  // Position 1 is still to be measured: LMP and MTime come back with the position keys.
  EXPECT_EQ(armedKeys(), "1 2 3 4 7 9 10 ");
}

TEST_F(PositionSequencesTest, AutomaticHolderSilentHalfWayIsBroughtBack) {
  useHolder(HolderType::Auto);
  enterSpecimen();
  press(1);
  faultWhen([this] { return measuringPosition(2); }, Fault::NoReply);
  runRoutine();
  // Position 2 is never answered; the holder, turned once, goes back through i, w, y, r.
  EXPECT_EQ(commands(), "<26>rygiwtrgiwyr");
  EXPECT_EQ(st.specimen().holderStep(), 1);
  EXPECT_EQ(st.specimen().readings().a(4), kEmptySlot);
  EXPECT_FALSE(st.specimen().result().complete);
  EXPECT_EQ(armedKeys(), "10 ");
}

TEST_F(PositionSequencesTest, LineHungUpDuringAMeasurement) {
  enterSpecimen();
  press(1);
  faultWhen([this] { return measuringPosition(1); }, Fault::HangUp);
  runRoutine();
  // The link asks again with "?", the busy instrument does not answer, and the position
  // ends as a missing reply does: nothing stored, only Kill (and the keys of position 1).
  EXPECT_EQ(commands(), "<26>g?");
  EXPECT_EQ(row(1).substr(51, 28), "     ### No message received");
  EXPECT_FALSE(isExponentSet(st.specimen().readings()));
  EXPECT_EQ(armedKeys(), "7 9 10 ");
}

const std::string kHostileReply = "\x1b]0;owned\x07\x1b[2J\x1b[6n";

// A measurement that ends without a reply (silence, a line gone, a reply of control bytes
// that never ends) leaves no "<Esc>" hint on screen, since Esc no longer has a wait to end.
enum class Silence { NoReply, DeviceGone, HungUp, ControlBytesWithoutCr };

struct EscapeHintTest : PositionSequencesTest, ::testing::WithParamInterface<Silence> {};

TEST_P(EscapeHintTest, GoesWhenAMeasurementEndsWithoutAReply) {
  enterSpecimen();
  press(1);
  terminal.whenCondition(
      [this](const ScreenModel&) {
        if (!measuringPosition(1)) return false;
        switch (GetParam()) {
          case Silence::NoReply:
            instrument.injectFault(Fault::NoReply);
            break;
          case Silence::DeviceGone:
            instrument.injectFault(Fault::Vanish);
            break;
          case Silence::HungUp:
            instrument.injectFault(Fault::HangUp);
            break;
          case Silence::ControlBytesWithoutCr:
            instrument.replaceNextMeasurement(kHostileReply);
            instrument.injectFault(Fault::NoCarriageReturn);
            break;
        }
        return true;
      },
      {});
  runRoutine();
  EXPECT_EQ(row(1).substr(51, 28), "     ### No message received");
  EXPECT_EQ(row(2).substr(51, 28), std::string(28, ' '));
  EXPECT_FALSE(console.isArmed(kEscapeEntry));
  EXPECT_EQ(armedKeys(), "7 9 10 ");
}

INSTANTIATE_TEST_SUITE_P(Silences, EscapeHintTest,
                         ::testing::Values(Silence::NoReply, Silence::DeviceGone, Silence::HungUp,
                                           Silence::ControlBytesWithoutCr));

// With its CR the same control bytes are a reply in the wrong format: shown as glyphs, the
// warning arms Esc, and Esc stops the measurement and gives the keys back.
TEST_F(PositionSequencesTest, ControlBytesReplyIsAWrongFormatThatEscapeStops) {
  enterSpecimen();
  press(1);
  instrument.replaceNextMeasurement(kHostileReply);
  terminal.whenCondition(
      [this](const ScreenModel& s) {
        return s.rowText(2).find("Illegal message format") != std::string::npos &&
               console.isArmed(kEscapeEntry) && !InstrumentBusy::busy();
      },
      {Key{kKeyEscape}});
  runRoutine();
  EXPECT_EQ(commands(), "<26>g<27>");
  EXPECT_EQ(armedKeys(), "1 2 3 4 7 9 10 ");
  EXPECT_FALSE(isExponentSet(st.specimen().readings()));
}

}  // namespace
}  // namespace tarvo
