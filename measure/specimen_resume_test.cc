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

  // Until the program records its specimens and readings itself, the test writes what it
  // would have written for the run so far: the specimen and each measurement reply.
  void journalAsRecorded(int positions) {
    for (const SpecimenSummary& open : journal->specimens({}))
      if (open.state == SpecimenState::Open) return;
    SpecimenStart s;
    s.name = st.specimen.name;
    s.note = st.specimen.demagNote;
    const SpecimenInfo& i = st.specimen;
    float angles[] = {i.specimenAngle1, i.specimenAngle2, i.foliationAzimuth,
                      i.foliationDip,   i.lineationTrend, i.lineationPlunge};
    for (int a = 0; a < 6; ++a) s.angles[a] = {"", angles[a]};
    s.orientationParams = {12, 0, 12, 90};
    s.volume = st.config.specimenVolume;
    s.holderType = static_cast<int>(holderTypeOf(st.config));
    s.gain = st.config.activeGain;
    s.phase = st.config.activePhase;
    s.positions = 4;
    RowId id = 0;
    ASSERT_TRUE(journal->startSpecimen(s, id));
    int k = 0;
    for (const std::string& r : instrument.repliesSent()) {
      ReplyFields f = parseReply(r);
      if (f.noData || !f.beginsWithG || ++k > positions) continue;
      ASSERT_TRUE(journal->addReading({id, k, 1, r, f.range, {}, {}, {}, {}, true}));
    }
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
  journalAsRecorded(2);

  startAgain();
  reply(" --> Resume specimen S1 left unfinished [Y/N] ? ", "Y");
  pressPositions({3, 4});
  press(8);
  RunOutcome r = runResumed();
  ASSERT_TRUE(terminal.scriptDone()) << r.screen;
  EXPECT_EQ(readFile("SITE.TK4"), whole) << r.screen;
  EXPECT_EQ(next.files.recordCount, 1);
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
    journalAsRecorded(0);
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
    closePort(next.link);
  }
}

}  // namespace
}  // namespace tarvo
