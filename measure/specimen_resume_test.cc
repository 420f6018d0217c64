#include "measure/specimen_resume.h"

#include <gtest/gtest.h>

#include "link/reply_parser.h"
#include "shell/program.h"
#include "tests/measure_support.h"

namespace tarvo {
namespace {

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
    st.journal = journal.get();
  }
  void holdSameSpecimen(RunState& s) {
    s.placeInHolder = [this](HolderContent) { instrument.placeSpecimen(2e-3f, -1e-3f, 4e-3f, 8); };
  }

  // What an earlier run left in the journal: a specimen opened and never ended.
  void journalOpenSpecimen() {
    SpecimenStart s;
    s.name = st.specimen.name;
    s.volume = st.config.specimenVolume;
    s.holderType = static_cast<int>(holderTypeOf(st.config));
    s.gain = st.config.activeGain;
    s.phase = st.config.activePhase;
    s.positions = 4;
    RowId id = 0;
    ASSERT_TRUE(journal->startSpecimen(s, id));
  }

  // The next start of the program on the same instrument, its files as start-up leaves them.
  void startAgain() {
    closePort(st.link);  // the crashed program's line and files are closed by the system
    closeFile(st.files.dataFd);
    closeFile(st.files.reportFd);
    console.clearFunctionKeys();  // a new program: no key of the old one is bound
    console.disarmKey(kEscapeEntry);
    wireRunState(next, console, clock, waiter, fs, ports);
    holdSameSpecimen(next);
    next.placeAtPosition = st.placeAtPosition;
    next.config = st.config;
    next.tectonic = st.tectonic;
    next.link.linkOk = true;
    next.link.measuringTime = MeasuringTime::Normal;
    next.drawStatusPanel = [this] { drawStatusPanel(next); };
    JournalOpen o = Journal::open(hostPath(kJournalFileName), clock);
    ASSERT_EQ(o.status, JournalStatus::Ok) << o.message;
    nextJournal = std::move(o.journal);
    ASSERT_TRUE(nextJournal->startRun({"test", dir.string(), true, {}}));
    next.journal = nextJournal.get();
    openPort(next.link, 1);
    next.files.open = true;
    next.files.dataHostPath = hostPath("SITE.TK4");
    next.files.reportHostPath = hostPath("SITE.TXT");
    next.files.dataFd = openRecordFile(next.files.dataHostPath);
    next.files.reportFd = openAppendFile(next.files.reportHostPath);
  }
  RunOutcome runResumed() {
    return run([this] {
      offerResume(next);
      while (!menuWaitPass(next)) {
      }
    });
  }
  ~ResumeTest() override {
    closeFile(next.files.dataFd);
    closeFile(next.files.reportFd);
    closePort(next.link);
  }

  std::unique_ptr<Journal> journal, nextJournal;
  RunState next;
};

TEST_F(ResumeTest, SpecimenKilledAfterTwoPositionsIsResumedToTheSameRecord) {
  // The run nobody stopped, on a fresh instrument.
  openOutputFiles("WHOLE");
  enterSpecimen("S1");
  pressPositions({1, 2, 3, 4});
  press(8);
  ASSERT_EQ(runRoutine().end, RunEnd::Returned);
  std::string whole = readFile("WHOLE.TK4");
  ASSERT_EQ(whole.size(), 82u);
  closeFile(st.files.dataFd);
  closeFile(st.files.reportFd);

  // The same on the instrument switched on afresh, ended as a crash ends it after P2.
  useHolder(HolderType::Manual);
  instrument.setNoise(0.01f);
  clearMenuRequest(st);
  openOutputFiles("SITE");
  enterSpecimen("S1");
  pressPositions({1, 2});
  ASSERT_EQ(runRoutine().end, RunEnd::Stuck);

  startAgain();
  reply(" --> Resume specimen S1 left unfinished [Y/N] ? ", "Y");
  pressPositions({3, 4});
  press(8);
  RunOutcome r = runResumed();
  ASSERT_TRUE(terminal.scriptDone()) << r.screen;
  EXPECT_EQ(readFile("SITE.TK4"), whole) << r.screen;
  EXPECT_EQ(next.files.recordCount, 1);
  // After the uninterrupted run's specimen, the resumed one: one row, saved, with the
  // readings of both runs.
  std::vector<SpecimenSummary> all = nextJournal->specimens({});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].state, SpecimenState::Saved);
  std::vector<int> positions;
  for (const StoredReading& reading : nextJournal->readings(all[1].id))
    if (reading.reading.stored) positions.push_back(reading.reading.position);
  EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 4}));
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
    st.specimen.name = "S1";
    journalOpenSpecimen();
    startAgain();
    next.config.specimenVolume += c.volumeChange;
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
    EXPECT_EQ(next.specimen.name, "");
    // Declined, the menu starts a new cycle, which draws its prompt again.
    if (c.volumeChange == 0) {
      EXPECT_TRUE(restartRequested(next));
    }
    clearMenuRequest(next);
    closePort(next.link);
  }
}

}  // namespace
}  // namespace tarvo
