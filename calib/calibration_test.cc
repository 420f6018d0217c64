/*
 * Checks the F5 calibration in two ways: the acceptance limits as a plain function, and the whole
 * routine run against a simulated instrument, a scripted terminal and a configuration file on
 * disk. A routine test prepares the file and the instrument, starts a session, registers its key
 * replies and screen snapshots, and only then calls calibrate(), which runs the routine to its
 * end. The outcome is then read from the snapshots, the settings in memory, the file and, in some
 * tests, the journal. Tests that loop over cases close the port after each one, so that the next
 * can start its own session.
 */
#include "calib/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "journal/journal.h"
#include "reduce/orientation.h"
#include "tests/calib_scenario.h"
#include "tests/config_seed.h"

namespace tarvo {
namespace {

// The edge gains are written as the same float products that calibrationAccepted forms, so they
// meet the bounds exactly. At high speed the band runs from 5.78 to 7.82, so 5.77 and 7.83 fall
// just outside. At low speed it runs from 61.2 to 82.8, with phases from 47 to 97.
TEST(CalibrationAcceptance, NominalBandsOfEachSpeedWithTheirBounds) {
  struct Row {
    float speed, gain, phase;
    bool accepted;
  } rows[] = {
      {0, 6.8f, -38, true},         {0, 6.8f, -13, true},  // |-13 - (-38)| is exactly 25
      {0, 6.8f, -12.9f, false},     {0, 6.8f, -63, true},   {0, 6.8f, -63.1f, false},
      {0, 0.85f * 6.8f, -38, true}, {0, 5.77f, -38, false}, {0, 1.15f * 6.8f, -38, true},
      {0, 7.83f, -38, false},       {1, 72, 72, true},      {1, 0.85f * 72, 97, true},
      {1, 1.15f * 72, 47, true},    {1, 61.1f, 72, false},  {1, 72, 97.1f, false},
      {1, 6.121f, -38.19f, false},  // a high-speed calibration at low speed
      {0, 999.999f, 0, false},      // the gain of a zero reading
      {2, 999.999f, 170, true},     // neither speed: nothing to check against
  };
  for (const Row& r : rows) {
    EXPECT_EQ(calibrationAccepted(r.speed, r.gain, r.phase), r.accepted)
        << "speed " << r.speed << " gain " << r.gain << " phase " << r.phase;
  }
}

// The instrument of the worked example: the standard (10 A/m, 5 ccm) read as r1 = -5.05,
// r2 = 6.42 at high speed, without noise or holder remanence.
SimOptions workedExampleInstrument() {
  SimOptions o;
  o.standardHolderRemanence = {0, 0};
  o.standardMagnetization = 10;
  o.standardVolume = 5;
  // Moment over modulus: 10 * 5 = 50, and the modulus of (-5.05, 6.42) is 8.168, which gives
  // 6.1213. The routine should find this same gain again from the reading.
  o.gainHigh = static_cast<float>(50 / std::hypot(5.05, 6.42));
  // Taken from the function the routine itself uses, so the simulated phase and the calculated one
  // agree at about -38.19 degrees.
  o.phaseHigh = phaseFromReading(-5.05f, 6.42f);
  return o;
}

class CalibrationTest : public CalibScenario {
 protected:
  void SetUp() override {
    writeStandardConfiguration();  // high speed; gains 6.9 / 71, phases -37.5 / 73
    useInstrument(workedExampleInstrument());
  }
  // The tests check that the outcome's end is Returned before they look at results, since a run
  // that ended otherwise proves nothing about them.
  RunOutcome calibrate() {
    return run([this] { runCalibration(st); });
  }
  // F1 bound and armed as the menu leaves it, counting its presses.
  void armMenuKey() {
    console.setKeyHandler(1, [this] { ++menuKeyRuns; });
    console.armKey(1);
  }
  int menuKeyRuns = 0;
};

TEST_F(CalibrationTest, WorkedExampleIsAcceptedAndKept) {
  startSession();
  armMenuKey();
  // The routine must empty the slots in A but leave E alone, so both get values that are easy to
  // recognise afterwards.
  PositionReadings left = st.specimen().readings();  // a specimen's readings, left over
  left.A.fill(1.5f);
  left.E = -3;
  st.specimen().setReadings(left);
  // Row 18 lies just above the area the routine clears, which starts at row 19, and row 22 lies
  // inside it. The two texts pin down that upper edge.
  console.moveCursor(18, 1);
  console.print("row 18 stays");
  console.moveCursor(22, 1);
  console.print("row 22 goes");
  terminal.when("  *** CALIBRATION IS RUNNING ", {functionKey(1), functionKey(10)});
  // F1 comes before the answer: were it not dropped, it would run the menu's handler or be taken
  // as a reply. The small "y" must count as "Y".
  reply(" Save new values [Y/N] ?", {functionKey(1), Key{'y'}});
  // The screen is copied while the question stands, because the status panel is drawn afterwards
  // and the final screen no longer shows these rows.
  std::string question;
  snapshot(" Save new values [Y/N] ?", &question);
  RunOutcome r = calibrate();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;

  // Byte 26 asks for the Normal measuring time, "g" measures and "i" sets the main position.
  EXPECT_EQ(commandsSent(), "\x1Agi");
  EXPECT_EQ(st.link().measuringTime(), MeasuringTime::Normal);
  EXPECT_EQ(st.link().revolutions(), 880);
  ASSERT_FALSE(question.empty());
  std::vector<std::string> shown;
  // A snapshot holds 80 characters and one separator for each row, hence the step of 81. Row 19 of
  // the screen is therefore shown[18].
  for (int r = 1; r <= 25; ++r) shown.push_back(question.substr((r - 1) * 81, 80));
  EXPECT_EQ(shown[18].substr(0, 27), " Gain   6.121 Phase  -38.19");
  // The standard measured with its own new constants must give back 0 and its magnetization of 10
  // A/m.
  EXPECT_EQ(shown[20].substr(0, 24), " CAL:  +0.00 +10.00  E+0");
  EXPECT_EQ(shown[17].substr(0, 12), "row 18 stays");
  EXPECT_EQ(shown[21].substr(0, 11), std::string(11, ' '));
  for (float a : st.specimen().readings().A) EXPECT_EQ(a, kEmptySlot);
  EXPECT_EQ(st.specimen().readings().E, -3);

  EXPECT_NEAR(st.settings().config().gainHigh, 6.1213f, 1e-4f);
  EXPECT_NEAR(st.settings().config().phaseHigh, -38.1887f, 1e-3f);
  // Holds exactly because the routine reloads the file after saving, so the active pair and the
  // stored pair both come from the same rounded figures.
  EXPECT_EQ(st.settings().config().activeGain, st.settings().config().gainHigh);
  EXPECT_EQ(st.settings().config().activePhase, st.settings().config().phaseHigh);
  EXPECT_EQ(configLine(8).substr(0, 26), "  6.12133E+00 -3.81887E+01");
  // Only the pair of the speed in use is replaced; the low-speed line stays as it was written.
  EXPECT_EQ(configLine(9).substr(0, 26), "  7.10000E+01  7.30000E+01");
  EXPECT_EQ(row(16).substr(0, 27), " Gain   6.121 Phase  -38.19");  // the panel, redrawn
  EXPECT_EQ(st.menu().request(), MenuRequest::Restart);

  // Function keys pressed meanwhile neither ran nor answered the question; they act again.
  EXPECT_EQ(menuKeyRuns, 0);
  // The handler is still bound, so arming the key is enough. The press counts only if the routine
  // lifted its drop of function keys on return.
  console.armKey(1);
  terminal.press(functionKey(1));
  console.step(clock.now());
  EXPECT_EQ(menuKeyRuns, 1);
}

// One reading each, all refused: the stored gain of the speed becomes 1 in the file, the
// phase stays as stored.
TEST_F(CalibrationTest, RefusedReadingsSetTheGainOfTheSpeedToOne) {
  struct Case {
    const char* name;
    float speed;
    float simPhase;          // NAN: the worked example's
    float simStandard;       // magnetization of the simulated standard
    const char* standard;    // line 4 of the file, nullptr: 10 A/m, 5 ccm
    const char* gainLine;    // shown on row 19
    int gainLineInFile;      // 8 high, 9 low
    const char* storedPair;  // that line afterwards
  } cases[] = {
      {"low speed", 1, NAN, 10, nullptr, " Gain   6.121 Phase  -38.19", 9,
       "  1.00000E+00  7.30000E+01"},
      {"r1 = 0, r2 < 0", 0, 180, 10, nullptr, " Gain   6.121 Phase +180.00", 8,
       "  1.00000E+00 -3.75000E+01"},
      {"zero reading", 0, NAN, 0, nullptr, " Gain 999.999 Phase   +0.00", 8,
       "  1.00000E+00 -3.75000E+01"},
      {"standard volume 0", 0, NAN, 10, " 10.00    0.00", " Gain   0.000 Phase  -38.19", 8,
       "  1.00000E+00 -3.75000E+01"},
  };
  // Each case fails for its own reason. At low speed 6.121 is far below 61.2; a phase of 180 is
  // 218 degrees from -38; a zero reading divides 50 by 1e-12 and is shown as 999.999; a volume of
  // 0 makes the moment, and so the gain, 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimOptions o = workedExampleInstrument();
    // NAN marks "keep the default" and has to be tested with isnan, since it compares unequal even
    // to itself.
    if (!std::isnan(c.simPhase)) o.phaseHigh = c.simPhase;
    o.standardMagnetization = c.simStandard;
    useInstrument(o);
    // Written afresh for each case, because the case before has saved a gain of 1 into it. The
    // lines for speed and standard are changed after this and before the session starts.
    writeStandardConfiguration();
    setConfigValues(7, c.speed == 1 ? "  1" : "  0");
    if (c.standard) setConfigValues(4, c.standard);
    startSession();
    float storedPhase = c.speed == 1 ? 73.0f : -37.5f;

    std::string prompt;
    snapshot(" --> Press any key to continue", &prompt);
    reply(" --> Press any key to continue", " ");
    // The terminal serves all the cases, so only the difference tells how often this one beeped.
    int bellsBefore = terminal.bells();
    RunOutcome r = calibrate();
    ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
    ASSERT_FALSE(prompt.empty());
    EXPECT_EQ(prompt.substr(18 * 81, 27), c.gainLine);
    // Row 21 held the CAL line; the error text is printed over it.
    EXPECT_EQ(prompt.substr(20 * 81, 30), " ### Calibration error        ");
    EXPECT_EQ(terminal.bells() - bellsBefore, 1);
    // The reload first brings back the stored phase, then the gain is set to 1 and the pair saved.
    // Without the reload the refused phase would end up in the file.
    EXPECT_EQ(configLine(c.gainLineInFile).substr(0, 26), c.storedPair);
    EXPECT_EQ(st.settings().config().activeGain, 1);
    EXPECT_EQ(st.settings().config().activePhase, storedPhase);
    EXPECT_EQ(st.menu().request(), MenuRequest::Restart);
    closePort(st.link());
    st.menu().clear();
  }
}

TEST_F(CalibrationTest, AnswerNBringsBackWhatTheFileHolds) {
  const std::string before = readFile(kConfigurationFileName);
  startSession();
  // The change is made in memory only, while the file still holds type 2. Declining reloads the
  // whole file, so this unsaved change is lost along with the new constants.
  seedConfig(st.settings(),
             [&](InstrumentConfig& cfg) { cfg.holderType = 0; });  // changed with F7, not yet saved
  // "x" is no valid answer: it costs one beep and the question keeps waiting for the "n".
  reply(" Save new values [Y/N] ?", "x");
  reply(" Save new values [Y/N] ?", "n");
  RunOutcome r = calibrate();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_EQ(terminal.bells(), 1);  // the "x"
  EXPECT_EQ(readFile(kConfigurationFileName), before);
  EXPECT_EQ(st.settings().config().activeGain, 6.9f);
  EXPECT_EQ(st.settings().config().activePhase, -37.5f);
  EXPECT_EQ(st.settings().config().gainHigh, 6.9f);
  EXPECT_EQ(st.settings().config().holderType, 2);
  EXPECT_EQ(row(9).substr(0, 7), " Manual");
  EXPECT_EQ(st.menu().request(), MenuRequest::Restart);
}

// A new calibration against the instrument's history: far from the last ten gains it is
// flagged before the save question, how far and against what; within them nothing is said.
TEST_F(CalibrationTest, DriftFromTheHistoryIsSaidBeforeTheSaveQuestion) {
  // The gain the routine will calculate. As a history it must raise no flag, while a history
  // around 6.90 must.
  const float gain = static_cast<float>(50 / std::hypot(5.05, 6.42));
  const float phase = phaseFromReading(-5.05f, 6.42f);
  struct Case {
    float historyGain;
    bool flagged;
  } cases[] = {{6.90f, true}, {gain, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.historyGain);
    // Removed so that the history holds this case's ten calibrations and none from the case
    // before.
    std::filesystem::remove(hostPath(kJournalFileName));
    JournalOpen opened = Journal::open(hostPath(kJournalFileName), clock);
    ASSERT_EQ(opened.status, JournalStatus::Ok);
    ASSERT_TRUE(opened.journal->startRun({"test", "", true, {}}));
    // The factor runs through 0.999, 1 and 1.001, so a history around 6.9 holds 6.8931, 6.9 and
    // 6.9069 and its median is 6.9.
    for (int i = 0; i < 10; ++i)
      ASSERT_TRUE(opened.journal->addCalibration(
          {RotationSpeed::High, "r", k.historyGain * (1 + 0.001 * (i % 3 - 1)), phase, true}));
    st.journaling().attach(opened.journal.get());
    startSession();
    std::string shown;
    snapshot(" Save new values [Y/N] ?", &shown);
    reply(" Save new values [Y/N] ?", "n");
    ASSERT_EQ(calibrate().end, RunEnd::Returned);
    EXPECT_EQ(shown.find("\n*** Gain 6.121 is ") != std::string::npos, k.flagged) << shown;
    EXPECT_EQ(shown.find("below the median 6.9 of the last 10 calibrations") != std::string::npos,
              k.flagged)
        << shown;
    // Also requires that the corner messages, which carry the same three stars, are gone by the
    // time the question is asked.
    EXPECT_EQ(shown.find("***") != std::string::npos, k.flagged) << shown;
    // Both checks are recorded in the journal even when neither is flagged, the gain first.
    std::vector<DriftCheck> kept = opened.journal->driftChecks({});
    ASSERT_EQ(kept.size(), 2u);  // gain and phase
    EXPECT_EQ(kept[0].flagged, k.flagged);
    // Detached before opened goes out of scope, since the journaling was handed only a plain
    // pointer to the journal it owns.
    st.journaling().attach(nullptr);
    closePort(st.link());
    st.menu().clear();
  }
}

// Gain and phase both far from their history: one line names both, and it fits the three
// rows the Gain, CAL and question rows leave free.
TEST_F(CalibrationTest, GainAndPhaseBothFlaggedFitTheFreeRows) {
  JournalOpen opened = Journal::open(hostPath(kJournalFileName), clock);
  ASSERT_EQ(opened.status, JournalStatus::Ok);
  ASSERT_TRUE(opened.journal->startRun({"test", "", true, {}}));
  // The ten phases are all exactly -30, so they show no scatter of their own, unlike the gains.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(opened.journal->addCalibration(
        {RotationSpeed::High, "r", 6.9 * (1 + 0.001 * (i % 3 - 1)), -30.0, true}));
  st.journaling().attach(opened.journal.get());
  startSession();
  std::string shown;
  snapshot(" Save new values [Y/N] ?", &shown);
  reply(" Save new values [Y/N] ?", "n");
  RunOutcome r = calibrate();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  auto at = [&](int row) { return shown.substr(std::size_t(row - 1) * 81, 80); };
  // Filled up to the full 80 columns, so the comparison also proves that nothing else is left on
  // the row.
  auto pad = [](std::string text) {
    text.resize(80, ' ');
    return text;
  };
  // The screen's own rows stand; the free ones hold both verdicts to their ends.
  EXPECT_EQ(at(19).substr(0, 27), " Gain   6.121 Phase  -38.19");
  // The gain is 0.779 below the median, and 76.1 spreads make one spread about 0.0102; the limits
  // lie three spreads either side. For the phase, 8.19 / 0.03 gives 273.0, with limits 0.09 away
  // from -30.
  EXPECT_EQ(at(20), pad("*** Gain 6.121 is 76.1 spreads below the median 6.9 of the last 10 "
                        "calibrations"));
  EXPECT_EQ(at(21).substr(0, 24), " CAL:  +0.00 +10.00  E+0");
  EXPECT_EQ(at(22),
            pad("(limits 6.869 to 6.931); phase -38.19 is 273.0 spreads below the median -30"));
  EXPECT_EQ(at(23).substr(0, 24), " Save new values [Y/N] ?");
  // The text runs on from row 20 to row 22 and ends here, stepping over the CAL line and the
  // question.
  EXPECT_EQ(at(24), pad("(limits -30.09 to -29.91)"));
  std::vector<DriftCheck> kept = opened.journal->driftChecks({});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_TRUE(kept[0].flagged && kept[1].flagged);
  st.journaling().attach(nullptr);
}

// The journal tells a calibration put in force from one the operator declined.
TEST_F(CalibrationTest, JournalSaysWhetherTheConstantsWereKept) {
  // The journal file is not removed between the two answers, so the second pass finds the first
  // one's entry as well and has to look at the last.
  for (const char* answer : {"y", "n"}) {
    SCOPED_TRACE(answer);
    JournalOpen opened = Journal::open(hostPath(kJournalFileName), clock);
    ASSERT_EQ(opened.status, JournalStatus::Ok);
    ASSERT_TRUE(opened.journal->startRun({"test", "", true, {}}));
    st.journaling().attach(opened.journal.get());
    startSession();
    reply(" Save new values [Y/N] ?", answer);
    RunOutcome r = calibrate();
    ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
    std::vector<InstrumentEntry> history = st.journaling().journal()->instrumentHistory({});
    ASSERT_FALSE(history.empty());
    EXPECT_TRUE(history.back().calibration);
    EXPECT_EQ(history.back().accepted, std::string(answer) == "y");
    st.journaling().attach(nullptr);
    closePort(st.link());
    st.menu().clear();
  }
}

// Without a reading the routine leaves everything as it was: no values, no redraw, no
// restart, and the menu's keys work as before.
TEST_F(CalibrationTest, NoReadingEndsTheRoutineWithNothingChanged) {
  // In the last case a good reading is already in hand when "i" goes unanswered. Nothing may
  // change even then, because the constants are put in force only after that reply.
  struct Case {
    const char* name;
    char command;  // the instrument misbehaves when it receives this
    std::function<void()> fault;
    const char* commands;
  } cases[] = {
      {"no reply to g", 'g', [this] { instrument.injectFault(Fault::NoReply); }, "\x1Ag"},
      {"instrument error", 'g', [this] { instrument.injectFault(Fault::InstrumentError); },
       "\x1Ag"},
      {"Esc during the measurement", 'g', [this] { terminal.press(Key{kKeyEscape}); }, "\x1Ag\x1B"},
      {"no reply to i", 'i', [this] { instrument.injectFault(Fault::NoReply); }, "\x1Agi"},
  };
  const std::string before = readFile(kConfigurationFileName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useInstrument(workedExampleInstrument());
    startSession();
    armMenuKey();
    // The fixture lives through all the cases, so the count starts again for each.
    menuKeyRuns = 0;
    console.moveCursor(10, 1);
    console.print("the menu's screen");
    onCommand(c.command, 1, c.fault);
    RunOutcome r = calibrate();
    ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
    EXPECT_EQ(commandsSent(), c.commands);
    // The text would be overwritten if the status panel were drawn, so its survival shows that the
    // routine returned before that step.
    EXPECT_EQ(row(10).substr(0, 17), "the menu's screen");
    EXPECT_EQ(row(19).find("Gain"), std::string::npos);
    EXPECT_EQ(st.settings().config().activeGain, 6.9f);
    EXPECT_EQ(st.settings().config().activePhase, -37.5f);
    EXPECT_EQ(readFile(kConfigurationFileName), before);
    EXPECT_EQ(st.menu().request(), MenuRequest::None);
    console.armKey(1);
    terminal.press(functionKey(1));
    console.step(clock.now());
    EXPECT_EQ(menuKeyRuns, 1);
    closePort(st.link());
  }
}

TEST_F(CalibrationTest, FileGoneMidRunKeepsTheValuesInMemoryForTheNextSave) {
  setConfigValues(7, "  1");  // low speed: the worked reading is refused
  startSession();
  // The file disappears after the session has started but before the routine reloads it, so the
  // reload fails and the values in memory have to serve.
  onCommand('i', 1, [this] { std::filesystem::remove(hostPath(kConfigurationFileName)); });
  std::string prompt;
  snapshot(" --> Press any key to continue", &prompt);
  reply(" --> Press any key to continue", " ");
  RunOutcome r = calibrate();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  // The notice about the file and the calibration error use different rows, so the operator sees
  // both at the one prompt.
  EXPECT_NE(prompt.find(" ### Configuration file ZUZOR4.CFG is missing or damaged"),
            std::string::npos);
  EXPECT_NE(prompt.find(" ### Calibration error        "), std::string::npos);
  EXPECT_EQ(st.settings().config().gainLow, 1);
  EXPECT_EQ(st.settings().config().activeGain, 1);
  EXPECT_EQ(st.settings().config().activePhase, 73);  // the stored phase, not the refused one
  ASSERT_TRUE(fileExists(kConfigurationFileName));    // written back whole
  EXPECT_EQ(configLine(9).substr(0, 26), "  1.00000E+00  7.30000E+01");
  // The high-speed pair can only have come from memory, as there was no file left to read it from.
  EXPECT_EQ(configLine(8).substr(0, 26), "  6.90000E+00 -3.75000E+01");
}

TEST_F(CalibrationTest, KeptConstantsStayInForceWhenTheFileCannotBeWritten) {
  startSession();
  // A directory with something in it takes the name of the configuration file plus ".tmp", which
  // makes the save fail while the configuration file itself stays readable.
  makeDirectory(std::string(kConfigurationFileName) + ".tmp/in-the-way");
  const std::string before = readFile(kConfigurationFileName);
  reply(" Save new values [Y/N] ?", "Y");
  std::string held;
  snapshot(" --> Press any key to continue", &held);
  reply(" --> Press any key to continue", " ");
  RunOutcome r = calibrate();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_NE(held.find(" ### Configuration file could not be written"), std::string::npos);
  EXPECT_EQ(readFile(kConfigurationFileName), before);
  // A reload after the failed save would bring back 6.9 from the old file, so this value shows
  // that the routine skipped it.
  EXPECT_NEAR(st.settings().config().gainHigh, 6.1213f, 1e-4f);
  EXPECT_EQ(st.settings().config().activeGain, st.settings().config().gainHigh);
  EXPECT_EQ(st.settings().config().activePhase, st.settings().config().phaseHigh);
}

}  // namespace
}  // namespace tarvo
