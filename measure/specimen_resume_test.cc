#include "measure/specimen_resume.h"

#include <gtest/gtest.h>

#include <map>

#include "files/config_file.h"
#include "journaling/journal_events.h"
#include "link/reply_parser.h"
#include "output/data_record.h"
#include "shell/program.h"
#include "tests/config_seed.h"
#include "tests/measure_support.h"
#include "tests/sqlite_scalar.h"

namespace tarvo {
namespace {

std::string pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Runs of the program in one folder with one journal, on an instrument that stays on
// between them and always holds the same specimen.
struct ResumeTest : MeasureScenario {
  void SetUp() override {
    instrument.setNoise(0.01f);  // seeded: each position's reply is its own
    JournalOpen o = Journal::open(hostPath(kJournalFileName), clock);
    ASSERT_EQ(o.status, JournalStatus::Ok) << o.message;
    journal = std::move(o.journal);
    ASSERT_TRUE(journal->startRun({"test", dir.string(), true, {}}));
    holdSameSpecimen(st);
    st.journaling().attach(journal.get());
  }
  void holdSameSpecimen(RunState& s) {
    s.wiring().onPlaceInHolder(
        [this](HolderContent) { instrument.placeSpecimen(2e-3f, -1e-3f, 4e-3f, 8); });
  }

  // What an earlier run left in the journal: a specimen opened and never ended.
  void journalOpenSpecimen() {
    SpecimenStart s = specimenStartOn(st.settings().config());
    s.name = st.specimen().info().name;
    s.positions = 4;
    RowId id = 0;
    ASSERT_TRUE(journal->startSpecimen(s, id));
  }

  // The next start of the program on the same instrument, its files as start-up leaves them.
  void startAgain() {
    closePort(st.link());  // the crashed program's line and files are closed by the system
    st.files().closeOutputFiles();
    console.clearFunctionKeys();  // a new program: no key of the old one is bound
    console.disarmKey(kEscapeEntry);
    wireRunState(next, console, clock, waiter, fs, ports);
    holdSameSpecimen(next);
    next.wiring().onPlaceAtPosition(st.wiring().placeAtPositionHook());
    next.settings().adopt(st.settings().config());
    next.settings().setTectonicCorrection(st.settings().tectonic());
    next.link().setLinkOk(true);
    next.link().setMeasuringTime(MeasuringTime::Normal);
    next.wiring().onDrawStatusPanel([this] { drawStatusPanel(next); });
    JournalOpen o = Journal::open(hostPath(kJournalFileName), clock);
    ASSERT_EQ(o.status, JournalStatus::Ok) << o.message;
    nextJournal = std::move(o.journal);
    ASSERT_TRUE(nextJournal->startRun({"test", dir.string(), true, {}}));
    next.journaling().attach(nextJournal.get());
    openPort(next.link(), 1);
    next.files().markOutputOpen();
    next.files().dataFileOpened(hostPath("SITE.TK4"), hostPath("SITE.TXT"),
                                openRecordFile(hostPath("SITE.TK4")));
    next.files().reportOpened(openAppendFile(next.files().output().reportHostPath));
  }
  RunOutcome runResumed() {
    return run([this] {
      offerResume(next, [this] { prepareMenuCycle(next); });
      while (!menuWaitPass(next)) {
      }
    });
  }
  ~ResumeTest() override {
    next.files().closeOutputFiles();
    closePort(next.link());
  }

  std::unique_ptr<Journal> journal, nextJournal;
  RunState next;
};

// A hand-placed specimen killed midway and resumed gives the record of the run nobody
// stopped, with the position set the operator chose after the entry.
struct PositionSetCase {
  const char* what;
  int lmpPresses;  // after the entry, from four positions
  std::vector<int> beforeKill, afterResume;
  int positions;              // the number journaled and restored
  bool olderJournal = false;  // its row holds the count at the entry, as older programs wrote
};

struct ResumePositionSetTest : ResumeTest, ::testing::WithParamInterface<PositionSetCase> {
  void measure(const PositionSetCase& c, const std::vector<int>& keys) {
    st.specimen().selectPositionSet(ManualPositionSet::FourPositions);
    enterSpecimen("S1");
    for (int i = 0; i < c.lmpPresses; ++i) press(7);
    for (int k : keys) press(k);
  }
};

TEST_P(ResumePositionSetTest, SpecimenKilledMidwayIsResumedToTheSameRecord) {
  const PositionSetCase& c = GetParam();
  // The run nobody stopped, on a fresh instrument.
  openOutputFiles("WHOLE");
  std::vector<int> all = c.beforeKill;
  all.insert(all.end(), c.afterResume.begin(), c.afterResume.end());
  measure(c, all);
  press(8);
  ASSERT_EQ(runRoutine().end, RunEnd::Returned);
  std::string whole = readFile("WHOLE.TK4");
  ASSERT_EQ(whole.size(), 82u);
  st.files().closeOutputFiles();

  // The same on the instrument switched on afresh, ended as a crash ends it.
  useHolder(HolderType::Manual);
  instrument.setNoise(0.01f);
  st.menu().clear();
  openOutputFiles("SITE");
  measure(c, c.beforeKill);
  ASSERT_EQ(runRoutine().end, RunEnd::Stuck);
  if (c.olderJournal) {
    ASSERT_TRUE(journal->setSpecimenPositions(journalSpecimenId(st.journaling()), 4));
  }

  startAgain();
  reply(" --> Resume specimen S1 left unfinished [Y/N] ? ", "Y");
  for (int k : c.afterResume) press(k);
  press(8);
  RunOutcome r = runResumed();
  ASSERT_TRUE(terminal.scriptDone()) << r.screen;
  EXPECT_EQ(readFile("SITE.TK4"), whole) << r.screen;
  EXPECT_EQ(next.files().output().recordCount, 1);
  // After the uninterrupted run's specimen, the resumed one: one row, saved, with the
  // readings of both runs; both with the number of positions measured.
  std::vector<SpecimenSummary> specimens = nextJournal->specimens({});
  ASSERT_EQ(specimens.size(), 2u);
  EXPECT_EQ(specimens[1].state, SpecimenState::Saved);
  std::vector<int> positions;
  for (const StoredReading& reading : nextJournal->readings(specimens[1].id))
    if (reading.reading.stored) positions.push_back(reading.reading.position);
  EXPECT_EQ(positions, all);
  for (const SpecimenSummary& s : specimens) EXPECT_EQ(s.positions, c.positions) << s.name;
  std::vector<SavedStep> saved = nextJournal->savedSteps({});
  ASSERT_EQ(saved.size(), 2u);
  for (const SavedStep& s : saved) EXPECT_EQ(s.positions, c.positions);
}

INSTANTIATE_TEST_SUITE_P(
    PositionSets, ResumePositionSetTest,
    ::testing::Values(PositionSetCase{"four", 0, {1, 2}, {3, 4}, 4},
                      PositionSetCase{"six", 1, {1, 2, 3, 4}, {5, 6}, 6},
                      PositionSetCase{"two", 2, {1}, {2}, 2},
                      PositionSetCase{"six_in_an_older_journal", 1, {1, 2, 3, 4, 5}, {6}, 6, true}),
    [](const ::testing::TestParamInfo<PositionSetCase>& info) { return info.param.what; });

// The killed run's tries are taken up at resume as a run nobody stopped would have them: a
// replayed position measured again rejects its old try. Killed between a reading and its
// try's rows: P3's try is missing and P2's first still says used, though its slot holds the
// second reading.
TEST_F(ResumeTest, ReplayedPositionsKeepTheirTries) {
  openOutputFiles("SITE");
  st.specimen().selectPositionSet(ManualPositionSet::FourPositions);
  enterSpecimen("S1");
  pressPositions({1, 2, 3, 2});
  ASSERT_EQ(runRoutine().end, RunEnd::Stuck);
  ASSERT_TRUE(
      runOnJournal("DELETE FROM position_tries WHERE position = 3 OR (position = 2 AND "
                   "try = 2); UPDATE position_tries SET verdict = 'used', why = NULL"));

  startAgain();
  reply(" --> Resume specimen S1 left unfinished [Y/N] ? ", "Y");
  pressPositions({1, 4, 8});
  RunOutcome r = runResumed();
  ASSERT_TRUE(terminal.scriptDone()) << r.screen;
  const RowId specimen = nextJournal->specimens({}).back().id;
  std::map<int, RowId> lastStored;
  for (const StoredReading& reading : nextJournal->readings(specimen))
    if (reading.reading.stored) lastStored[reading.reading.position] = reading.id;
  std::vector<std::string> tries;
  for (const StoredTry& t : nextJournal->positionTries(specimen)) {
    tries.push_back("P" + std::to_string(t.tried.position) + " #" +
                    std::to_string(t.tried.tryNumber) + " " + toText(t.tried.verdict) + " " +
                    t.tried.why);
    if (t.tried.verdict == TryVerdict::Used) {
      EXPECT_EQ(t.tried.reading, lastStored[t.tried.position]) << tries.back();
    }
  }
  EXPECT_EQ(tries, (std::vector<std::string>{"P1 #1 rejected repeated by the operator",
                                             "P2 #1 rejected measured again", "P2 #2 used ",
                                             "P3 #1 used ", "P1 #2 used ", "P4 #1 used "}));
}

// A specimen complete before the kill keeps one check, the one its result gave, whether
// the kill fell before or after the check was written.
struct ResumeCheckTest : ResumeTest, ::testing::WithParamInterface<bool> {};

TEST_P(ResumeCheckTest, CompleteSpecimenHasItsCheckAfterResume) {
  const bool checkLost = GetParam();
  openOutputFiles("SITE");
  st.specimen().selectPositionSet(ManualPositionSet::FourPositions);
  enterSpecimen("S1");
  pressPositions({1, 2, 3, 4});
  ASSERT_EQ(runRoutine().end, RunEnd::Stuck);
  const RowId specimen = journalSpecimenId(st.journaling());
  const std::optional<SpecimenCheck> live = journal->specimenCheck(specimen);
  ASSERT_TRUE(live);
  if (checkLost) {
    ASSERT_TRUE(runOnJournal("DELETE FROM specimen_checks"));
  }

  startAgain();
  reply(" --> Resume specimen S1 left unfinished [Y/N] ? ", "Y");
  press(8);
  RunOutcome r = runResumed();
  ASSERT_TRUE(terminal.scriptDone()) << r.screen;
  ASSERT_EQ(nextJournal->specimens({}).back().state, SpecimenState::Saved);
  EXPECT_EQ(scalar(hostPath(kJournalFileName), "SELECT count(*) FROM specimen_checks"), 1);
  const std::optional<SpecimenCheck> kept = nextJournal->specimenCheck(specimen);
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->result, 0);
  EXPECT_EQ(kept->holderRatio, live->holderRatio);
  EXPECT_EQ(kept->noiseRatio, live->noiseRatio);
  EXPECT_EQ(kept->weak, live->weak);
  EXPECT_EQ(kept->readingsVerdict, live->readingsVerdict);
}

INSTANTIATE_TEST_SUITE_P(KillBeforeOrAfterTheCheck, ResumeCheckTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "check_lost" : "check_written";
                         });

// Position 1 measured again on a smaller scale empties the later positions; killed before
// their tries were settled, the resume rejects them for that reason.
TEST_F(ResumeTest, TryOfAPositionEmptiedByPositionOneOnAnotherScaleIsRejected) {
  // A thousand times the usual moment at first; back to it, on a smaller range, at the
  // second P1.
  int placedAtOne = 0;
  st.wiring().onPlaceAtPosition([&](int k) {
    instrument.setPosition(k);
    if (k != 1) return;
    const float scale = ++placedAtOne == 1 ? 1000.0f : 1.0f;
    instrument.placeSpecimen(2e-3f * scale, -1e-3f * scale, 4e-3f * scale, 8);
  });
  openOutputFiles("SITE");
  st.specimen().selectPositionSet(ManualPositionSet::FourPositions);
  enterSpecimen("S1");
  pressPositions({1, 2, 1});
  ASSERT_EQ(runRoutine().end, RunEnd::Stuck);
  const RowId specimen = journalSpecimenId(st.journaling());
  auto triesOf = [&specimen](Journal& j) {
    std::vector<std::string> out;
    for (const StoredTry& t : j.positionTries(specimen))
      out.push_back("P" + std::to_string(t.tried.position) + " #" +
                    std::to_string(t.tried.tryNumber) + " " + toText(t.tried.verdict) + " " +
                    t.tried.why);
    return out;
  };
  const std::vector<std::string> expected = {
      "P1 #1 rejected repeated by the operator",
      "P2 #1 rejected discarded: position 1 came back on another scale", "P1 #2 used "};
  ASSERT_EQ(triesOf(*journal), expected) << "the live path";
  // Killed after the second P1 reading was stored and before any try row of it.
  ASSERT_TRUE(
      runOnJournal("DELETE FROM position_tries WHERE position = 1 AND try = 2; "
                   "UPDATE position_tries SET verdict = 'used', why = NULL"));

  startAgain();
  reply(" --> Resume specimen S1 left unfinished [Y/N] ? ", "Y");
  RunOutcome r = runResumed();
  ASSERT_TRUE(terminal.scriptDone()) << r.screen;
  EXPECT_EQ(triesOf(*nextJournal),
            (std::vector<std::string>{
                "P1 #1 rejected measured again",
                "P2 #1 rejected discarded: position 1 came back on another scale", "P1 #2 used "}));
}

TEST_F(ResumeTest, DeclinedOrChangedSettingsAbandonTheSpecimen) {
  struct Case {
    const char* what;
    float volumeChange;  // at the next start
    const char* shown;
  } cases[] = {
      {"operator says N", 0, " --> Resume specimen S1 left unfinished [Y/N] ? "},
      {"volume changed", 0.5f, " *** Specimen S1 not resumed: the volume changed since"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    st.specimen().nameSpecimen("S1");
    journalOpenSpecimen();
    startAgain();
    seedConfig(next.settings(),
               [&](InstrumentConfig& cfg) { cfg.specimenVolume += c.volumeChange; });
    if (c.volumeChange == 0) reply(c.shown, "N");
    RunOutcome r = run([this] { EXPECT_FALSE(offerResume(next)); });
    EXPECT_EQ(r.end, RunEnd::Returned);
    if (c.volumeChange == 0) {
      EXPECT_TRUE(terminal.scriptDone()) << r.screen;  // asked, and answered
    } else {
      EXPECT_NE(r.screen.find(c.shown), std::string::npos) << r.screen;
    }
    EXPECT_FALSE(nextJournal->lastOpenSpecimen());
    EXPECT_EQ(nextJournal->specimens({}).back().state, SpecimenState::Abandoned);
    EXPECT_EQ(next.specimen().info().name, "");
    // Declined, the menu starts a new cycle, which draws its prompt again.
    if (c.volumeChange == 0) {
      EXPECT_TRUE(next.menu().restartRequested());
    }
    next.menu().clear();
    closePort(next.link());
  }
}

// The restart reads the settings back from ZUZOR4.CFG, which keeps fewer digits than the
// run that measured held: the same values as the file holds them are no change.
TEST_F(ResumeTest, SettingsEqualAsTheConfigurationFileHoldsThemAreNoChange) {
  struct Case {
    const char* what;
    std::function<void(InstrumentConfig&)> measuredWith, fileChanged;
    const char* refused;  // nullptr when offered
  } cases[] = {
      {"holder values of a correction in that run",
       [](InstrumentConfig& c) {
         c.standardHolderRemanence = {1.2345678e-3f, -2.3456789e-4f};
         c.autoHolderRemanence = {{{3.1415927e-4f, 2.7182818e-4f}, {1.4142136e-4f, 0}, {0, 0}}};
       },
       {},
       nullptr},
      {"gain and phase of a calibration in that run",
       [](InstrumentConfig& c) {
         c.gainHigh = c.activeGain = 6.8123457f;
         c.phaseHigh = c.activePhase = -38.123457f;
       },
       {},
       nullptr},
      {"volume typed with three decimals",
       [](InstrumentConfig& c) { c.specimenVolume = 10.805f; },
       {},
       nullptr},
      {"holder values changed in the file",
       [](InstrumentConfig& c) {
         c.standardHolderRemanence = {1.2345678e-3f, 0};
       },
       [](InstrumentConfig& c) { c.standardHolderRemanence[0] = 1.2346e-3f; },
       " *** Specimen S1 not resumed: the holder values changed since"},
  };
  InstrumentConfig original = st.settings().config();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    st.settings().adopt(original);
    seedConfig(st.settings(), c.measuredWith);
    st.specimen().nameSpecimen("S1");
    journalOpenSpecimen();
    startAgain();
    bool holderReady = false;
    InstrumentConfig read = next.settings().config();
    ASSERT_EQ(parseConfiguration(formatConfiguration(st.settings().config()), read, holderReady),
              ConfigLoadStatus::Ok);
    next.settings().adopt(read);
    if (c.fileChanged) seedConfig(next.settings(), c.fileChanged);
    if (!c.refused) reply(" --> Resume specimen S1 left unfinished [Y/N] ? ", "Y");
    bool resumed = false;
    RunOutcome r = run([&] { resumed = offerResume(next); });
    EXPECT_EQ(resumed, c.refused == nullptr) << r.screen;
    if (c.refused) {
      EXPECT_NE(r.screen.find(c.refused), std::string::npos) << r.screen;
    } else {
      EXPECT_TRUE(terminal.scriptDone()) << r.screen;
      // The replies go through the values the specimen was measured with, bit for bit.
      const InstrumentConfig& now = next.settings().config();
      EXPECT_EQ(now.standardHolderRemanence, st.settings().config().standardHolderRemanence);
      EXPECT_EQ(now.autoHolderRemanence, st.settings().config().autoHolderRemanence);
      EXPECT_EQ(now.activeGain, st.settings().config().activeGain);
      EXPECT_EQ(now.gainHigh, st.settings().config().gainHigh);
      EXPECT_EQ(now.activePhase, st.settings().config().activePhase);
      EXPECT_EQ(now.specimenVolume, st.settings().config().specimenVolume);
      nextJournal->setSpecimenState(journalSpecimenId(next.journaling()), SpecimenState::Killed);
    }
    EXPECT_FALSE(nextJournal->lastOpenSpecimen());
    console.clearFunctionKeys();
    next.menu().clear();
    closePort(next.link());
  }
}

// F7 writes the holder type to ZUZOR4.CFG only with the next save: after a kill the file
// still holds the old type, and the journal tells why.
TEST_F(ResumeTest, HolderTypeChosenAndNeverSavedIsOfferedWithTheSpecimen) {
  struct Case {
    const char* what;
    bool savedSince;  // a configuration save came after the change
  } cases[] = {{"F7 change never saved", false}, {"saved, then changed in the file", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(journal->addSettingChange("holder type", "Auto", "Manual"));
    if (c.savedSince) {
      ASSERT_TRUE(journal->addConfigSave("saved", true));
    }
    st.specimen().nameSpecimen("S1");
    journalOpenSpecimen();  // measured with the manual holder
    startAgain();
    next.settings().setHolderType(HolderType::Auto);  // as the file still says
    std::string asked;
    if (!c.savedSince) {
      snapshot(" --> Resume specimen S1 left unfinished [Y/N] ? ", &asked);
      reply(" --> Resume specimen S1 left unfinished [Y/N] ? ", "Y");
    }
    bool resumed = false;
    RunOutcome r = run([&] { resumed = offerResume(next, [this] { prepareMenuCycle(next); }); });
    EXPECT_EQ(resumed, !c.savedSince) << r.screen;
    if (c.savedSince) {
      EXPECT_NE(r.screen.find(" *** Specimen S1 not resumed: the holder type changed since"),
                std::string::npos)
          << r.screen;
      EXPECT_EQ(holderTypeOf(next.settings().config()), HolderType::Auto);
    } else {
      ASSERT_TRUE(terminal.scriptDone()) << r.screen;
      EXPECT_EQ(asked.substr(21 * 81, 80),
                pad(" *** S1: measured with the Manual holder; Y selects it", 80))
          << asked;
      EXPECT_EQ(holderTypeOf(next.settings().config()), HolderType::Manual);
      EXPECT_EQ(console.keyLabel(7), "  LMP ");
      // Chosen again in this run and still not in the file: a kill now finds it as before.
      std::optional<SettingChange> unsaved = nextJournal->unsavedSettingChange("holder type");
      ASSERT_TRUE(unsaved);
      EXPECT_EQ(unsaved->run, nextJournal->runId());
      EXPECT_EQ(unsaved->oldValue, "Auto");
      EXPECT_EQ(unsaved->newValue, "Manual");
      nextJournal->setSpecimenState(journalSpecimenId(next.journaling()), SpecimenState::Killed);
    }
    EXPECT_FALSE(nextJournal->lastOpenSpecimen());
    console.clearFunctionKeys();
    next.menu().clear();
    closePort(next.link());
  }
}

// A Save whose journal rows waited behind another program's lock when the program was
// killed: the files hold the record, the journal still has the specimen open. Its record at
// the end of the data file, past every journaled Save, says it was saved: no resume, no
// second record.
TEST_F(ResumeTest, SpecimenWhoseRecordEndsTheDataFileIsNotResumed) {
  openOutputFiles("SITE");
  journalRunFiles(st);
  st.specimen().selectPositionSet(ManualPositionSet::FourPositions);
  enterSpecimen("S1");
  pressPositions({1, 2, 3, 4});
  ASSERT_EQ(runRoutine().end, RunEnd::Stuck);
  std::string record =
      buildDataRecord(st.specimen().info(), st.specimen().result(), st.specimen().readings().E,
                      st.settings().config().orientationParams);
  RecordUndo undo;
  ASSERT_TRUE(writeDataRecordAt(st.files().output().dataFd, 1, record, undo));

  startAgain();
  RunOutcome r = run([this] { EXPECT_FALSE(offerResume(next)); });
  EXPECT_NE(r.screen.find(" *** Specimen S1 not resumed: its record ends SITE.TK4 already"),
            std::string::npos)
      << r.screen;
  EXPECT_EQ(r.screen.find("Resume specimen"), std::string::npos) << r.screen;
  EXPECT_EQ(readFile("SITE.TK4"), record);
  EXPECT_FALSE(nextJournal->lastOpenSpecimen());
}

// The automatic holder's Start always runs the whole cycle from the holder's first side:
// before the question the operator is told so, unless the cycle was complete.
TEST_F(ResumeTest, AutoHolderSaysBeforeTheQuestionThatStartMeasuresTheCycleAgain) {
  struct Case {
    const char* what;
    bool stopDuringP2;
  } cases[] = {{"stopped during P2", true}, {"cycle complete, not saved", false}};
  const std::string notice = " *** The Auto holder measures the whole cycle P1-P3 again at Start";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    st.journaling().resetTrack();  // the run before ended as a crash ends it
    useHolder(HolderType::Auto);
    instrument.setNoise(0.01f);
    st.menu().clear();
    st.files().closeOutputFiles();
    openOutputFiles(c.stopDuringP2 ? "STOPPED" : "COMPLETE");
    enterSpecimen("S1");
    press(1);
    if (c.stopDuringP2) escapeDuringPosition(2);
    ASSERT_EQ(runRoutine().end, RunEnd::Stuck);

    startAgain();
    const std::string data = hostPath(c.stopDuringP2 ? "STOPPED.TK4" : "COMPLETE.TK4");
    next.files().closeDataFile();
    next.files().dataFileOpened(data, next.files().output().reportHostPath, openRecordFile(data));
    next.files().foundRecords(0);  // as start-up counts them in the new file
    std::string asked;
    snapshot(" --> Resume specimen S1 left unfinished [Y/N] ? ", &asked);
    reply(" --> Resume specimen S1 left unfinished [Y/N] ? ", "Y");
    if (c.stopDuringP2) press(1);
    press(8);
    RunOutcome r = runResumed();
    ASSERT_TRUE(terminal.scriptDone()) << r.screen;
    if (c.stopDuringP2) {
      EXPECT_EQ(asked.substr(21 * 81, 80), pad(notice, 80)) << asked;
    } else {
      EXPECT_EQ(asked.find(notice), std::string::npos) << asked;
    }
    EXPECT_EQ(next.files().output().recordCount, 1) << r.screen;
    EXPECT_EQ(nextJournal->specimens({}).back().state, SpecimenState::Saved);
    EXPECT_EQ(readFile(c.stopDuringP2 ? "STOPPED.TK4" : "COMPLETE.TK4").size(), 82u);
    console.clearFunctionKeys();
    next.menu().clear();
    next.files().closeOutputFiles();
    closePort(next.link());
  }
}

}  // namespace
}  // namespace tarvo
