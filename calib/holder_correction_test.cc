/*
 * Drives the F9 routine against a simulated instrument and checks the commands sent, the screen
 * rows, the pairs kept in memory and the configuration file. A test first makes the simulated
 * holder and the configured type agree, starts a session, and queues its replies, snapshots and
 * faults; only then does it run the routine, which takes them as it goes. The routine is also left
 * early, by Esc or by instrument trouble, to see that nothing is stored then. The last test chains
 * calibration, holder correction and a specimen measurement, so the constants one step stores are
 * used by the next.
 */
#include "calib/holder_correction.h"

#include <gtest/gtest.h>

#include <cmath>

#include "calib/calibration.h"
#include "measure/position_sequences.h"
#include "reduce/vector_reduction.h"
#include "tests/calib_scenario.h"

namespace tarvo {
namespace {

const char* holderTypeLine(HolderType t) {
  return t == HolderType::Auto ? "  0" : t == HolderType::SemiAuto ? "  1" : "  2";
}

// Row `r` (1-25) of a screen dump.
std::string dumpRow(const std::string& dump, int r) {
  // A dumped row takes 81 characters, 80 columns and one more between rows, so row 20 starts at 19
  // * 81 = 1539. Past the end of a dump substr throws, which is why the tests assert that a
  // snapshot was taken before they cut rows from it.
  return dump.substr(static_cast<std::size_t>(r - 1) * 81, 80);
}

class HolderCorrectionTest : public CalibScenario {
 protected:
  // The file's gain and phase (6.9, -37.5 at high speed) are the instrument's, and the
  // specimen volume is the one the instrument's holder values are referred to.
  void SetUp() override {
    // The file has to be written first, since the next call changes one line of it.
    writeStandardConfiguration();
    setConfigValues(3, " 10.00");
  }
  void useHolder(HolderType t, SimOptions o = {}) {
    // The type goes to the simulator and to the configuration alike; if they differed, the program
    // would drive another holder than the one simulated. The options are taken by value, so the
    // caller's copy still holds the remanences to compare with.
    o.holderType = t;
    useInstrument(o);
    setConfigValues(5, holderTypeLine(t));
  }
  RunOutcome correct() {
    // The routine runs to its end inside this call, so replies and command hooks must be queued
    // before it. The tests assert RunEnd::Returned first, because what they check next means
    // little after any other end.
    return run([this] { runHolderCorrection(st); });
  }
};

TEST_F(HolderCorrectionTest, EachHolderMeasuresItsPositionsAndKeepsThemOnY) {
  struct Case {
    HolderType holder;
    // The first character is 26, the one measureTwoPositions sends as its start. One g and i
    // follow for each position: once for the manual holder, three times for the others, with w, t
    // and r after each position of the automatic one.
    const char* commands;
    // Three positions need two turns by hand between them; the manual holder measures one position
    // and the automatic one turns itself.
    int handPrompts;
  } cases[] = {
      {HolderType::Manual, "\x1Agi", 0},
      {HolderType::SemiAuto, "\x1Agigigi", 2},
      {HolderType::Auto,
       "\x1Ary"
       "giwtr"
       "giwtr"
       "giwtr"
       "i",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.holder));
    SimOptions o;
    useHolder(c.holder, o);
    startSession();
    // The passes share one state, so the step is put back to its start before each.
    st.specimen().resetHolderStep();
    for (int i = 0; i < c.handPrompts; ++i)
      reply(" --> Set next Holder Position, press <CR> to continue", "\r");
    std::string question;
    // Keeps the screen as it stands while the question is up; rows 20 to 22 are judged from this
    // copy, row 16 from the live screen after the return.
    snapshot(" Save new values [Y/N] ?", &question);
    reply(" Save new values [Y/N] ?", "y");
    RunOutcome r = correct();
    ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
    EXPECT_TRUE(terminal.scriptDone());
    EXPECT_EQ(commandsSent(), c.commands);

    ASSERT_FALSE(question.empty());
    EXPECT_EQ(dumpRow(question, 20).substr(0, 18), " Holder correction");
    if (c.holder == HolderType::Manual) {
      EXPECT_EQ(dumpRow(question, 20).substr(44, 2), "H0");
      // One pair only for the manual holder, so the row where H2 would stand stays blank.
      EXPECT_EQ(dumpRow(question, 21).substr(44, 2), "  ");
      EXPECT_NEAR(st.settings().config().standardHolderRemanence[0], o.standardHolderRemanence[0],
                  1e-6f);
      EXPECT_NEAR(st.settings().config().standardHolderRemanence[1], o.standardHolderRemanence[1],
                  1e-6f);
      EXPECT_EQ(configLine(11).substr(0, 26), "  0.00000E+00  0.00000E+00");
    } else {
      // H1 to H3 stand on rows 20 to 22 and go to elements 0 to 2. The semi-automatic and the
      // automatic holder share this array.
      for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(dumpRow(question, 19 + k).substr(44, 2), "H" + std::to_string(k));
        EXPECT_NEAR(st.settings().config().autoHolderRemanence[k - 1][0],
                    o.autoHolderRemanence[k - 1][0], 1e-6f);
        EXPECT_NEAR(st.settings().config().autoHolderRemanence[k - 1][1],
                    o.autoHolderRemanence[k - 1][1], 1e-6f);
      }
      EXPECT_EQ(configLine(10).substr(0, 26), "  0.00000E+00  0.00000E+00");
    }
    EXPECT_EQ(st.specimen().holderStep(), 1);
    // The restart is requested once the save question has been answered, with N as well; a run
    // that ends before the question leaves no request.
    EXPECT_EQ(st.menu().request(), MenuRequest::Restart);
    EXPECT_EQ(row(16).substr(44, 2), c.holder == HolderType::Manual ? "H0" : "H1");

    // What was kept is in the file.
    InstrumentConfig kept = st.settings().config();
    // A blank configuration replaces the one in memory, so the values compared below can only have
    // come from the file.
    st.settings().adopt(InstrumentConfig{});
    ASSERT_TRUE(loadConfiguration(st, ConfigLoadMode::Reload));
    EXPECT_NEAR(st.settings().config().standardHolderRemanence[0], kept.standardHolderRemanence[0],
                1e-9f);
    EXPECT_NEAR(st.settings().config().autoHolderRemanence[2][1], kept.autoHolderRemanence[2][1],
                1e-9f);

    closePort(st.link());
    writeStandardConfiguration();
    setConfigValues(3, " 10.00");
    st.menu().clear();
  }
}

TEST_F(HolderCorrectionTest, AutomaticHolderLeftTurnedWaitsForEnterOnly) {
  useHolder(HolderType::Auto);
  startSession();
  st.specimen().resetHolderStep();
  st.specimen().advanceHolderStep();  // a routine that turned the holder was interrupted
  std::string prompt;
  snapshot("            <CR> to continue", &prompt);
  // The same prompt is answered twice: x and the space leave it standing, and only the Enter of
  // the second reply ends it.
  reply("            <CR> to continue", "x ");
  reply("            <CR> to continue", "\r");
  reply(" Save new values [Y/N] ?", "n");
  RunOutcome r = correct();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  ASSERT_FALSE(prompt.empty());
  EXPECT_EQ(dumpRow(prompt, 1).substr(51, 28), "   --> Reset holder position");
  EXPECT_EQ(dumpRow(prompt, 2).substr(51, 28), "            <CR> to continue");
  EXPECT_EQ(terminal.bells(), 1);  // the prompt's; the other keys are ignored silently
  // The same commands as for a holder that was not left turned: the operator resets it by hand,
  // and nothing is sent for that.
  EXPECT_EQ(commandsSent(),
            "\x1Ary"
            "giwtr"
            "giwtr"
            "giwtr"
            "i");
  EXPECT_EQ(st.specimen().holderStep(), 1);
}

// Gain 5, phase 0 and 2 ccm on both sides make the modulus of the holder's pair exactly
// the instrument's remanence, so the limit itself can be met.
TEST_F(HolderCorrectionTest, ModulusAboveTheLimitWarnsAndNStoresNothing) {
  // A modulus of exactly 2e-4 still gets the plain question, while 2.1e-4 gets the warning in its
  // place. The limit itself therefore counts as acceptable.
  struct Case {
    float remanence;
    const char* question;
    const char* answer;
    bool stored;
  } cases[] = {
      {2e-4f, " Save new values [Y/N] ?", "Y", true},
      {2.1e-4f, " Warning : New values are too high, save them anyway [Y/N] ?", "Y", true},
      {2.1e-4f, " Warning : New values are too high, save them anyway [Y/N] ?", "q", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.question) + c.answer);
    writeStandardConfiguration();
    setConfigValues(3, "  2.00");
    // Gain, phase and volume in the file must equal the simulated ones below; only then does the
    // pair come back unchanged and can be compared with EXPECT_EQ.
    setConfigValues(8, "  5.00000E+00  0.00000E+00");
    SimOptions o;
    o.gainHigh = 5;
    o.phaseHigh = 0;
    o.volume = 2;
    o.standardHolderRemanence = {c.remanence, 0};
    useHolder(HolderType::Manual, o);
    // Read after the set-up has made its own changes to the file, so a difference later is the
    // routine's doing.
    const std::string before = readFile(kConfigurationFileName);
    startSession();
    reply(c.question, c.answer);
    // The q is no answer and leaves the question up, so an N has to follow to end it.
    if (!c.stored) reply(c.question, "N");
    RunOutcome r = correct();
    ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
    EXPECT_TRUE(terminal.scriptDone());
    if (c.stored) {
      EXPECT_EQ(st.settings().config().standardHolderRemanence[0], c.remanence);
      EXPECT_NE(readFile(kConfigurationFileName), before);
    } else {
      EXPECT_EQ(st.settings().config().standardHolderRemanence[0], 0);
      EXPECT_EQ(readFile(kConfigurationFileName), before);
    }
    EXPECT_EQ(st.menu().request(), MenuRequest::Restart);
    closePort(st.link());
    st.menu().clear();
  }
}

TEST_F(HolderCorrectionTest, EscDuringTheSecondMeasurementStoresNothing) {
  useHolder(HolderType::Auto);
  const std::string before = readFile(kConfigurationFileName);
  startSession();
  // Esc arrives as the second g is sent: the first position is already measured and the holder
  // turned once, so there is both a value to drop and a turn to undo.
  onCommand('g', 2, [this] { terminal.press(Key{kKeyEscape}); });
  RunOutcome r = correct();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  // The abort, then the holder is brought back from its second side.
  EXPECT_EQ(commandsSent(),
            "\x1Ary"
            "giwtr"
            "g\x1B"
            "iwyr");
  EXPECT_EQ(st.specimen().holderStep(), 1);
  // The first pair stays on the screen although it is not stored; the second never got a row.
  EXPECT_EQ(row(20).substr(44, 2), "H1");
  EXPECT_EQ(row(21).substr(44, 2), "  ");
  EXPECT_FALSE(screenShows("[Y/N] ?"));
  EXPECT_EQ(st.settings().config().autoHolderRemanence[0][0], 0);
  EXPECT_EQ(readFile(kConfigurationFileName), before);
  EXPECT_EQ(st.menu().request(), MenuRequest::None);
  // Entry 10 must be released and its label blanked on this way out too.
  EXPECT_FALSE(console.isArmed(10));
  EXPECT_EQ(console.keyLabel(10), "      ");
}

// A missing reply, a reply without data or a failed holder command ends the routine:
// nothing is stored, nothing redrawn, and the automatic holder is brought back when it
// was left turned.
TEST_F(HolderCorrectionTest, InstrumentTroubleEndsTheRoutineWithNothingStored) {
  struct Case {
    const char* name;
    HolderType holder;
    char command;
    // Counts the occurrences of the command, from 1: 'g' with 2 lets the first position succeed.
    int nth;
    Fault fault;
    const char* commands;
    // In the table the Escape entry is no longer armed after a missing reply, but still is after
    // an error or a failed reply.
    bool escapeArmed;
  } cases[] = {
      {"manual, no data", HolderType::Manual, 'g', 1, Fault::InstrumentError, "\x1Ag", true},
      {"semi-automatic, no reply to i", HolderType::SemiAuto, 'i', 1, Fault::NoReply, "\x1Agi",
       false},
      {"automatic, failed w", HolderType::Auto, 'w', 1, Fault::FailedReply,
       "\x1Ary"
       "giw",
       true},
      {"automatic, no reply to the second g", HolderType::Auto, 'g', 2, Fault::NoReply,
       "\x1Ary"
       "giwtr"
       "g"
       "iwyr",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useHolder(c.holder);
    const std::string before = readFile(kConfigurationFileName);
    startSession();
    st.specimen().resetHolderStep();
    onCommand(c.command, c.nth, [this, &c] { instrument.injectFault(c.fault); });
    RunOutcome r = correct();
    ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
    // After the failed w nothing more is sent, as the holder had not completed a turn. When the
    // second g gets no reply it had turned once, so i, w, y and r follow.
    EXPECT_EQ(commandsSent(), c.commands);
    EXPECT_EQ(st.specimen().holderStep(), 1);
    EXPECT_FALSE(screenShows("[Y/N] ?"));
    // The semi-automatic case fails in its first position and must not go on to ask for the
    // second.
    EXPECT_FALSE(screenShows("Set next Holder Position"));
    EXPECT_EQ(console.isArmed(kEscapeEntry), c.escapeArmed);
    EXPECT_FALSE(console.isArmed(10));
    EXPECT_EQ(st.menu().request(), MenuRequest::None);
    EXPECT_EQ(st.settings().config().standardHolderRemanence[0], 0);
    EXPECT_EQ(st.settings().config().autoHolderRemanence[0][0], 0);
    EXPECT_EQ(readFile(kConfigurationFileName), before);
    closePort(st.link());
    // Some cases leave the Escape entry armed; without this the next one would start with it
    // armed.
    console.disarmEscapeKeys();
  }
}

// Measures the specimen in the holder with position keys 1 and 2 of the manual holder
// (two-position set) and returns its magnetization in A/m.
std::array<float, 3> measureTwoPositions(RunState& st) {
  // Old readings go and the set is chosen before anything is measured, so that the result is
  // complete after exactly these two positions.
  st.specimen().clearReadings();
  st.specimen().selectPositionSet(ManualPositionSet::TwoPositions);
  sendCommand(st.link(), 26);  // the routine's start: a new specimen starts in position 1
  awaitReply(st.link());
  measurePosition(st, 1);
  measurePosition(st, 2);
  // EXPECT rather than ASSERT, since ASSERT can only be used in a function that returns void.
  EXPECT_TRUE(st.specimen().result().complete);
  // The components share one power of ten: X = 12.3 with E = -3 is 0.0123 A/m.
  float scale = std::pow(10.0f, st.specimen().readings().E);
  return {st.specimen().result().X * scale, st.specimen().result().Y * scale,
          st.specimen().result().Z * scale};
}

// Calibration, then the holder correction, then a specimen: each step's constants are
// what the instrument really has, so the specimen comes out as itself. With two
// positions nothing cancels the holder's own remanence: only its subtraction does.
TEST_F(HolderCorrectionTest, CalibratedAndCorrectedProgramMeasuresTheTrueVector) {
  SimOptions o;
  // Different from the 6.9 and -37.5 of the file, so the calibration has to find them; values left
  // as they were would fail the checks below.
  o.gainHigh = 7.3f;
  o.phaseHigh = -41.2f;
  o.standardHolderRemanence = {1.2e-4f, -0.8e-4f};
  useHolder(HolderType::Manual, o);
  startSession();

  reply(" Save new values [Y/N] ?", "Y");
  ASSERT_EQ(run([this] { runCalibration(st); }).end, RunEnd::Returned);
  EXPECT_NEAR(st.settings().config().gainHigh, 7.3f, 7.3f * 5e-4f);
  EXPECT_NEAR(st.settings().config().phaseHigh, -41.2f, 41.2f * 5e-4f);

  // The correction comes after the calibration because its pair is worked out with the gain and
  // phase just stored.
  reply(" Save new values [Y/N] ?", "Y");
  ASSERT_EQ(correct().end, RunEnd::Returned);
  EXPECT_NEAR(st.settings().config().standardHolderRemanence[0], 1.2e-4f, 1e-6f);
  EXPECT_NEAR(st.settings().config().standardHolderRemanence[1], -0.8e-4f, 1e-6f);

  const SimVector truth{0.0123f, -0.0045f, 0.0310f};
  // The specimen goes in only now, as the correction needs an empty holder. The tolerance of 2e-5
  // below is a sixth of the holder's 1.2e-4 in x and a quarter of its 0.8e-4 in y, so a holder
  // left unsubtracted would show.
  instrument.placeSpecimen(truth.x, truth.y, truth.z, 10);
  std::array<float, 3> m;
  ASSERT_EQ(run([&] { m = measureTwoPositions(st); }).end, RunEnd::Returned);
  EXPECT_NEAR(m[0], truth.x, 2e-5f);
  EXPECT_NEAR(m[1], truth.y, 2e-5f);
  EXPECT_NEAR(m[2], truth.z, 2e-5f);
}

}  // namespace
}  // namespace tarvo
