/*
 * Checks the parts of the run state through their public operations: a case builds fresh objects,
 * runs a short sequence of edits and reads the accessors back. Steps that span two parts go
 * through openSpecimen and awaitSeriesReply. The case for awaitSeriesReply needs a working link,
 * which it builds on a simulated instrument with a virtual clock.
 */
#include "state/run_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/terminal_scripted.h"
#include "platform/virtual_waiter.h"
#include "sim/instrument_model.h"
#include "sim/sim_serial.h"
#include "tests/virtual_link_waits.h"

namespace tarvo {
namespace {

TEST(MenuRequests, ARestartOutranksACompleteResult) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so the table can hold the
    // steps inline.
    void (*steps)(MenuRequests&);
    MenuRequest expected;
  };
  const Case cases[] = {
      {"complete", [](MenuRequests& m) { m.markResultComplete(); }, MenuRequest::ResultComplete},
      {"complete then withdrawn",
       [](MenuRequests& m) {
         m.markResultComplete();
         m.withdrawResultComplete();
       },
       MenuRequest::None},
      {"restart then complete",
       [](MenuRequests& m) {
         // The complete result comes second and must not overwrite the restart, or the cycle would
         // carry on instead of ending.
         m.requestRestart();
         m.markResultComplete();
       },
       MenuRequest::Restart},
      {"restart then withdrawn",
       [](MenuRequests& m) {
         m.requestRestart();
         m.withdrawResultComplete();
       },
       MenuRequest::Restart},
      {"restart then cleared",
       [](MenuRequests& m) {
         m.requestRestart();
         m.clear();
       },
       MenuRequest::None},
  };
  for (const Case& c : cases) {
    // The cases share the same two expectations, so the trace is what tells which of them failed.
    SCOPED_TRACE(c.name);
    MenuRequests menu;
    c.steps(menu);
    EXPECT_EQ(menu.request(), c.expected);
    EXPECT_EQ(menu.restartRequested(), c.expected == MenuRequest::Restart);
  }
}

TEST(MeasuredSpecimen, OpeningEmptiesWhatTheLastSpecimenLeftAndWithdrawsItsCompleteResult) {
  MeasuredSpecimen sp;
  MenuRequests menu;
  // Readings, result and directions are all moved away from their empty state first, so a part
  // that opening failed to reset would show.
  PositionReadings left;
  left.A.fill(1.5f);
  left.E = -3;
  sp.setReadings(left);
  MagnetizationResult complete;
  complete.complete = true;
  complete.N = 4;
  sp.setResult(complete);
  DirectionSet d;
  d.hasTilt = true;
  sp.setDirections(d);
  menu.markResultComplete();

  openSpecimen(sp, menu);
  EXPECT_TRUE(sp.isOpen());
  EXPECT_EQ(sp.readings().a(1), kEmptySlot);
  EXPECT_EQ(sp.readings().E, kEmptySlot);
  EXPECT_FALSE(sp.result().complete);
  EXPECT_EQ(sp.result().N, 0);
  EXPECT_FALSE(sp.directions().hasTilt);
  EXPECT_EQ(menu.request(), MenuRequest::None);

  // Opening withdraws only a complete result, so a restart requested before it is still there
  // afterwards.
  menu.requestRestart();
  openSpecimen(sp, menu);
  EXPECT_TRUE(menu.restartRequested());
  sp.close();
  EXPECT_FALSE(sp.isOpen());
}

TEST(MeasuredSpecimen, TheHolderTurnsThroughThreeSides) {
  MeasuredSpecimen sp;
  std::vector<int> steps;
  // Four steps for three sides: the wrap from 3 to 1 is seen, and so is the ordinary step that
  // follows it.
  for (int i = 0; i < 4; ++i) {
    sp.advanceHolderStep();
    steps.push_back(sp.holderStep());
  }
  EXPECT_EQ(steps, (std::vector<int>{2, 3, 1, 2}));
  sp.resetHolderStep();
  EXPECT_EQ(sp.holderStep(), 1);
}

TEST(MeasuredSpecimen, PositionCountFollowsTheHolder) {
  MeasuredSpecimen sp;
  sp.countPositionsOf(HolderType::Auto);
  EXPECT_EQ(sp.positionCount(), 3);
  sp.countPositionsOf(HolderType::SemiAuto);
  EXPECT_EQ(sp.positionCount(), 3);
  sp.countPositionsOf(HolderType::Manual);
  EXPECT_EQ(sp.positionCount(), 4);
  // None of the three holder types tried above gives six; that count needs this separate call.
  sp.extendToSixPositions();
  EXPECT_EQ(sp.positionCount(), 6);
}

TEST(MeasuredSpecimen, RepetitionsStayRequestedPastTheirSeriesUntilCancelled) {
  MeasuredSpecimen sp;
  sp.requestRepetitions();
  EXPECT_TRUE(sp.repeat().requested);
  EXPECT_TRUE(sp.repeat().active);
  EXPECT_EQ(sp.repeat().count, 1);

  // The counter is handed out by reference, so the increment raises the specimen's own count from
  // 1 to 2.
  ++sp.repetitionCounter();
  // Stopping clears only the active flag. The request and the count of 2 survive, which lets the
  // next position start a series of its own.
  sp.stopRepetitionSeries();
  EXPECT_TRUE(sp.repeat().requested);
  EXPECT_FALSE(sp.repeat().active);
  EXPECT_EQ(sp.repeat().count, 2);

  sp.startRepetitionSeries();  // the next position's series counts from one again
  EXPECT_EQ(sp.repeat().count, 1);

  sp.cancelRepetitions(false);
  EXPECT_FALSE(sp.repeat().requested || sp.repeat().active);
  EXPECT_EQ(sp.repeat().count, 1);
  // The argument decides the count left behind: false leaves 1, true leaves 0.
  sp.cancelRepetitions(true);
  EXPECT_EQ(sp.repeat().count, 0);
}

TEST(RunSettings, TectonicCorrectionCyclesNoneTiltFull) {
  RunSettings s;
  EXPECT_EQ(s.tectonic(), TectonicCorrection::Tilt);
  std::vector<TectonicCorrection> seen;
  // Three steps from the initial Tilt pass through Full and None and end at Tilt, so each case of
  // the switch runs once.
  for (int i = 0; i < 3; ++i) {
    s.cycleTectonicCorrection();
    seen.push_back(s.tectonic());
  }
  EXPECT_EQ(seen,
            (std::vector<TectonicCorrection>{TectonicCorrection::Full, TectonicCorrection::None,
                                             TectonicCorrection::Tilt}));
}

TEST(Wiring, AHookLeftEmptyDoesNothingAndSavesNothing) {
  Wiring w;
  // These four calls have no expectation of their own: an empty std::function would throw if
  // called, so getting past them is the check.
  w.placeInHolder(HolderContent::Standard);
  w.mountHolder();
  w.placeAtPosition(2);
  w.drawStatusPanel();
  RunSettings settings;
  EXPECT_FALSE(settings.saves());
  EXPECT_FALSE(settings.save());

  std::vector<int> positions;
  // The earlier call with position 2 found no hook and is not replayed, so the list ends up with 5
  // alone. The hook captures the list by reference, which must therefore outlive the calls.
  w.onPlaceAtPosition([&](int k) { positions.push_back(k); });
  settings.onSave([] { return true; });
  w.placeAtPosition(5);
  EXPECT_EQ(positions, std::vector<int>{5});
  EXPECT_TRUE(settings.save());
}

// The edits that touch more than the one value they name: the holder values follow the
// volume, a new standard voids both calibrations, and the calibration operations work on
// the pair of the speed in use only.
TEST(RunSettings, EditsKeepTheValuesThatDependOnTheEditedOne) {
  RunSettings s;
  InstrumentConfig c;
  c.specimenVolume = 10;
  c.standardHolderRemanence = {2, -4};
  c.autoHolderRemanence = {{{1, 1}, {2, 2}, {3, 3}}};
  c.gainHigh = 6.8f;
  c.phaseHigh = -38;
  c.gainLow = 72;
  c.phaseLow = 72;
  s.adopt(c);

  // The factor 10 / 5 = 2 is exact in float, so plain equality works: {2, -4} becomes {4, -8} and
  // {3, 3} becomes {6, 6}.
  s.changeSpecimenVolume(5);
  EXPECT_EQ(s.config().specimenVolume, 5);
  EXPECT_EQ(s.config().standardHolderRemanence, (ComponentPair{4, -8}));
  EXPECT_EQ(s.config().autoHolderRemanence[2], (ComponentPair{6, 6}));

  s.setRotationSpeed(RotationSpeed::Low);
  // The stored pair is picked by the speed in use, so this has to follow the change to Low; it
  // brings in the gain 72, not 6.8.
  s.useSpeedCalibration();
  EXPECT_EQ(s.config().activeGain, 72);
  // Gain and phase get different values, 70 and 71, so that storing one in place of the other
  // would be noticed.
  s.setCalibrationInForce(70, 71);
  EXPECT_EQ(s.config().gainLow, 72);  // not stored until kept
  s.keepSpeedCalibration();
  EXPECT_EQ(s.config().gainLow, 70);
  EXPECT_EQ(s.config().phaseLow, 71);
  EXPECT_EQ(s.config().gainHigh, 6.8f);
  // Only the speed in use loses its gain: the low one becomes 1, in force and stored, while the
  // high one keeps 6.8.
  s.markUncalibrated();
  EXPECT_EQ(s.config().activeGain, 1);
  EXPECT_EQ(s.config().gainLow, 1);
  EXPECT_EQ(s.config().gainHigh, 6.8f);

  // A new standard reaches further than markUncalibrated: the high gain also drops from 6.8 to 1,
  // although the speed in use is Low.
  s.changeCalibrationStandard(10, 5);
  EXPECT_EQ(s.config().standardMagnetization, 10);
  EXPECT_EQ(s.config().standardVolume, 5);
  EXPECT_EQ(s.config().gainHigh, 1);
  EXPECT_EQ(s.config().gainLow, 1);

  s.clearHolderRemanence();
  EXPECT_EQ(s.config().standardHolderRemanence, (ComponentPair{}));
  EXPECT_EQ(s.config().autoHolderRemanence[0], (ComponentPair{}));
}

// Entered parameters come into force only as a legal set; an illegal set leaves the ones
// in force and says so.
TEST(RunSettings, OrientationParametersComeIntoForceOnlyAsALegalSet) {
  RunSettings s;
  s.enterOrientationParameters({12, 0, 12, 90});
  EXPECT_FALSE(s.config().orientationIllegal);
  EXPECT_EQ(s.config().orientationParams, (std::array<float, 4>{12, 0, 12, 90}));
  // Only the third value differs, 15 for 12, yet the whole set is refused: the entered values are
  // kept for display or correction, and the set in force stays the earlier legal one.
  s.enterOrientationParameters({12, 0, 15, 90});
  EXPECT_TRUE(s.config().orientationIllegal);
  EXPECT_EQ(s.config().enteredOrientationParams, (std::array<float, 4>{12, 0, 15, 90}));
  EXPECT_EQ(s.config().orientationParams, (std::array<float, 4>{12, 0, 12, 90}));
}

TEST(DataFiles, ChoosingAnotherGeologicalFileClosesTheOneOpen) {
  DataFiles files;
  files.lookForGeologicalFilesIn("C:\\GEO\\");
  files.geologicalFileOpened(::open("/dev/null", O_RDONLY), "/dev/null");
  // A real descriptor is required here; had the open failed with -1, the check for -1 below would
  // pass with nothing closed.
  ASSERT_GE(files.geological().fd, 0);
  files.chooseGeologicalFile("SITE");
  EXPECT_EQ(files.geological().fd, -1);
  EXPECT_EQ(files.geological().geologicalFileName, "C:\\GEO\\SITE.GED");
}

TEST(RunJournal, RepetitionsCountFromOneAtEachPositionAndANewSpecimenRestartsThem) {
  RunJournal j;
  j.beginSpecimen(3);
  EXPECT_EQ(j.countReading(1), 1);
  EXPECT_EQ(j.countReading(1), 2);
  EXPECT_EQ(j.countReading(2), 1);  // a reading at another position starts its count
  // Position 2 is already the tracked one, so without this call the next reading there would
  // return 2.
  j.beginPosition(2);
  EXPECT_EQ(j.countReading(2), 1);  // a position begun again counts afresh
  j.resultRecorded(9);
  // The last reading was also at position 2. Opening a specimen sets the tracked position back to
  // 0, so the next reading at 2 counts as a new position and returns 1.
  j.beginSpecimen(4);
  EXPECT_EQ(j.track().result, 0);
  EXPECT_EQ(j.countReading(2), 1);
}

TEST(RunJournal, AFailedJournalIsParkedThenTakenBack) {
  Journal* journal = reinterpret_cast<Journal*>(0x10);  // never dereferenced here
  RunJournal j;
  j.attach(journal);
  j.beginSpecimen(7);
  // Parking moves only the journal pointer and leaves the rest of the track alone, so specimen row
  // 7 is still known when the journal is taken back.
  j.park();
  EXPECT_EQ(j.journal(), nullptr);
  EXPECT_EQ(j.track().parked, journal);
  EXPECT_EQ(j.track().specimen, 7);
  j.unpark();
  EXPECT_EQ(j.journal(), journal);
  EXPECT_EQ(j.track().parked, nullptr);
  // Detaching replaces the whole track, unlike parking, so the specimen row goes back to 0 as
  // well.
  j.detach();
  EXPECT_EQ(j.journal(), nullptr);
  EXPECT_EQ(j.track().specimen, 0);
}

// A link on the simulator: the instrument's last reply of a series ends the specimen's series,
// and only through its owner.
TEST(AwaitSeriesReply, TheReplyEndingASeriesEndsIt) {
  VirtualClock clock;
  ScriptedTerminal terminal;
  VirtualWaiter waiter{clock, terminal};
  InstrumentConfig config;
  SimOptions options;
  options.timeScale = 0.1;
  InstrumentModel model(options);
  SimPortProvider ports{model, clock};
  // Locals are destroyed in reverse order, so the link goes before the clock, waiter, model and
  // ports it is given.
  InstrumentLink link;
  link.useWaits(std::make_unique<VirtualWaits>(clock, waiter));
  link.useConfig(config);
  link.usePorts(ports);
  link.useWaiter(waiter);
  ASSERT_TRUE(openPort(link, 1));

  MeasuredSpecimen sp;
  // The series must be active beforehand, or finding it inactive at the end would prove nothing.
  sp.startRepetitionSeries();
  sendCommand(link, 'g');
  const DeviceReply& r = awaitSeriesReply(link, sp);
  ASSERT_FALSE(r.noReply);
  EXPECT_TRUE(r.seriesEnd);
  EXPECT_FALSE(sp.repeat().active);
  // Ending the series does not touch the count, which is still the 1 it started with.
  EXPECT_EQ(sp.repeat().count, 1);
}

}  // namespace
}  // namespace tarvo
