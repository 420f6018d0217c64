/*
 * Ends a real Save in a forked child at a chosen write or sync, then runs the start-up recovery in
 * the parent and compares both files byte for byte with what they should hold. The child's memory
 * is lost with it, so recovery works from the disk files and the journal. The first two tests
 * repeat one cycle: reset the files, cut the Save short, recover, check, close the journal. Their
 * cases share one journal file, so a case must leave no pending Save to the one after it. The last
 * test covers the reverse failure, a journal that refuses the Save.
 */
#include "measure/save_recovery.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "measure/save_result.h"
#include "tests/measure_support.h"

namespace tarvo {
namespace {

// A site of 49 records and its report, a complete result on screen, its specimen in the
// journal, and what one whole Save of it leaves in both files.
struct SaveKillTest : MeasureScenario {
  void SetUp() override {
    openOutputFiles();
    putExampleResult();
    resetFiles();
    // This uninterrupted Save supplies the expected bytes; the reset after it removes its record
    // and block and takes the count from 50 back to 49.
    ASSERT_TRUE(saveResult(st));
    savedData = readFile("SITE.TK4");
    savedReport = readFile("SITE.TXT");
    resetFiles();
  }
  void TearDown() override { clearFileCallFailure(); }

  void resetFiles() {
    st.files().closeOutputFiles();
    writeFile("SITE.TK4", std::string(49 * 82, 'r'));
    writeFile("SITE.TXT", "earlier blocks\r\n");
    openOutputFiles();
    // Makes the next Save write record 50, at byte 49 * 82 = 4018.
    st.files().foundRecords(49);
  }
  // A run's journal in the scenario's folder.
  std::unique_ptr<Journal> openJournal() {
    JournalOpen o = Journal::open(hostPath(kJournalFileName), clock);
    if (o.status != JournalStatus::Ok || !o.journal->startRun({"test", dir.string(), true, {}}))
      return nullptr;
    return std::move(o.journal);
  }
  // Save in a child process that is ended at its `nth` write or sync; the child's status.
  int saveKilledAt(int nth, std::size_t partialBytes) {
    RowId specimen = 0;
    SpecimenStart s;
    s.name = "S12A";
    // The temporary journal closes at the end of this statement, before the fork, because an
    // SQLite connection must not be carried into a child process.
    if (!openJournal()->startSpecimen(s, specimen)) return -2;
    st.journaling().beginSpecimen(specimen);
    pid_t pid = fork();
    if (pid == 0) {
      std::unique_ptr<Journal> j = openJournal();
      if (!j) _exit(2);
      st.journaling().attach(j.get());
      // Counts the calls on the data file and report, not the journal's own: 1 is the record's
      // write, 4 the block's sync.
      endProcessAtFileCall(nth, partialBytes);
      // _exit skips the destructors and exit handlers copied from the parent. Status 0 means
      // saved, 1 not saved, 2 no journal.
      _exit(saveResult(st) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The next start's recovery; what it settled.
  std::vector<SaveRecovery> recoverAtNextStart() {
    next = openJournal();
    st.journaling().attach(next.get());
    std::vector<SaveRecovery> done;
    // Recovery waits for a key once it has told something, so the answer is scripted before it
    // runs.
    terminal.when("--> Press any key to continue", " ");
    run([&] { done = recoverPendingSaves(st.wiring(), st.journaling()); });
    return done;
  }
  // Usable only while next is open. Specimens of earlier cases stay in the journal, so the last
  // one listed is taken; an empty list reads as Open.
  SpecimenState specimenState() {
    std::vector<SpecimenSummary> all = next->specimens({});
    return all.empty() ? SpecimenState::Open : all.back().state;
  }

  std::string savedData, savedReport;
  std::unique_ptr<Journal> next;
};

TEST_F(SaveKillTest, KilledAtEveryFileCallBothFilesHoldTheResultAfterTheNextStart) {
  struct Case {
    const char* what;
    int nth;  // the record's write and sync, then the block's
    std::size_t partialBytes;
  } cases[] = {
      {"before the record is written", 1, 0},
      {"record torn", 1, 40},
      {"record written, not synced", 2, 0},
      {"before the block is written", 3, 0},
      {"block torn", 3, 100},
      {"block written, not synced", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetFiles();
    ASSERT_EQ(saveKilledAt(c.nth, c.partialBytes), kKilledAtFileCallStatus);
    std::vector<SaveRecovery> done = recoverAtNextStart();
    ASSERT_EQ(done.size(), 1u);
    // Finished even when no byte was written, since the journal took record and block before the
    // first write. In the cases cut at a sync the bytes are already in the file, and the
    // comparisons below would show a second copy.
    EXPECT_EQ(done[0].outcome, RecoveryOutcome::Finished);
    EXPECT_EQ(done[0].recordNumber, 50);
    EXPECT_EQ(readFile("SITE.TK4"), savedData);
    EXPECT_EQ(readFile("SITE.TXT"), savedReport);
    EXPECT_TRUE(
        screenShows("*** Save of S12A (record 50) cut short: finished, both files hold it"));
    EXPECT_TRUE(next->pendingSaves().empty());
    EXPECT_EQ(specimenState(), SpecimenState::Saved);
    next.reset();
  }
  // A Save nobody stopped leaves nothing to settle.
  resetFiles();
  // A Save makes four counted calls, so the fifth is never reached.
  ASSERT_EQ(saveKilledAt(5, 0), 0);
  EXPECT_TRUE(recoverAtNextStart().empty());
  EXPECT_EQ(readFile("SITE.TK4"), savedData);
  EXPECT_EQ(specimenState(), SpecimenState::Saved);
}

TEST_F(SaveKillTest, SaveThatCannotBeFinishedExactlyIsLeftKeptOrUndone) {
  enum Meanwhile { GrownBeyond, ReportMissing, DiskRefuses };
  struct Case {
    const char* what;
    Meanwhile meanwhile;
    RecoveryOutcome outcome;
  } cases[] = {
      // the pending one last: it stays for the next start
      {"the data file grew beyond the record", GrownBeyond, RecoveryOutcome::Changed},
      {"the disk refuses the record", DiskRefuses, RecoveryOutcome::Undone},
      {"the report on a diskette not inserted", ReportMissing, RecoveryOutcome::Pending},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetFiles();
    ASSERT_EQ(saveKilledAt(1, 40), kKilledAtFileCallStatus);  // a torn record
    // The torn record ends at 4018 + 40 = 4058; 164 more bytes reach 4222, past 4100 where record
    // 50 ends.
    if (c.meanwhile == GrownBeyond)
      writeFile("SITE.TK4", readFile("SITE.TK4") + std::string(2 * 82, 'n'));
    if (c.meanwhile == ReportMissing) std::filesystem::remove(hostPath("SITE.TXT"));
    std::string data = readFile("SITE.TK4");
    // Armed after the child has ended, so it hits recovery's own first write, the record's.
    if (c.meanwhile == DiskRefuses) failFileCall(FileCall::Write, 1);
    std::vector<SaveRecovery> done = recoverAtNextStart();
    clearFileCallFailure();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome, c.outcome);
    if (c.outcome == RecoveryOutcome::Undone) {
      EXPECT_EQ(readFile("SITE.TK4"), std::string(49 * 82, 'r'));
      EXPECT_EQ(readFile("SITE.TXT"), "earlier blocks\r\n");
    } else {
      EXPECT_EQ(readFile("SITE.TK4"), data);  // not touched
    }
    // Changed and Undone also close the Save in the journal; only Pending keeps it there.
    EXPECT_EQ(next->pendingSaves().size(), c.outcome == RecoveryOutcome::Pending ? 1u : 0u);
    EXPECT_EQ(specimenState(), SpecimenState::Open);
    next.reset();
  }
}

TEST_F(SaveKillTest, JournalThatCannotBeWrittenNeverFailsTheSave) {
  RowId specimen = 0;
  SpecimenStart s;
  s.name = "S12A";
  JournalOptions noWait;
  noWait.busyTimeoutMs = 0;
  JournalOpen o = Journal::open(hostPath(kJournalFileName), clock, noWait);
  ASSERT_EQ(o.status, JournalStatus::Ok);
  ASSERT_TRUE(o.journal->startRun({"test", dir.string(), true, {}}));
  ASSERT_TRUE(o.journal->startSpecimen(s, specimen));
  st.journaling().attach(o.journal.get());
  st.journaling().beginSpecimen(specimen);
  // The journal refuses every write of the Save. (A lock held by another program is no
  // refusal: those writes wait for it.)
  ASSERT_TRUE(
      runOnJournal("CREATE TRIGGER no_saves BEFORE INSERT ON saves "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));

  // The refused insert and the later journal steps of the same Save together ring one bell.
  int bells = terminal.bells();
  EXPECT_TRUE(saveResult(st));
  EXPECT_EQ(readFile("SITE.TK4"), savedData);
  EXPECT_EQ(readFile("SITE.TXT"), savedReport);
  EXPECT_EQ(row(23).substr(51, 28), "  ### Journal not written   ");
  EXPECT_EQ(terminal.bells(), bells + 1);
}

}  // namespace
}  // namespace tarvo
