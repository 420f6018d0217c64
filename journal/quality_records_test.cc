/*
 * Checks the journal's quality records by writing rows through one set of Journal calls and
 * reading them back through another. The fixture opens a journal in a temporary directory on a
 * virtual clock and starts a run before a test adds anything. Position tries, specimen checks and
 * drift checks are compared field by field, with absent values expected back as empty optionals.
 * The last test takes specimens through the Save calls, because only a done Save counts for
 * lastSavedEntry.
 */
#include <gtest/gtest.h>

#include "journal/journal.h"
#include "platform/clock.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

class QualityRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.setUtc(1798174512.345);
    JournalOpen r = Journal::open(journalPathIn(dir_.path().string()), clock_);
    ASSERT_EQ(r.status, JournalStatus::Ok) << r.message;
    j_ = std::move(r.journal);
    ASSERT_TRUE(j_->startRun({"test", dir_.path().string(), true, {}}));
  }
  // Takes a specimen through start, begun Save and done Save, the state lastSavedEntry looks for.
  // It uses EXPECT because gtest's ASSERT macros need a void function, and this one returns the
  // specimen's id.
  RowId savedSpecimen(const std::string& name, const std::string& note, double angle1) {
    SpecimenStart s;
    s.name = name;
    s.note = note;
    s.angles[0].value = angle1;
    s.angles[1].value = 30;
    s.orientationParams = {12, 0, 12, 0};
    s.tectonicMode = TectonicCorrection::Tilt;
    s.volume = 10.8;
    RowId id = 0, save = 0;
    EXPECT_TRUE(j_->startSpecimen(s, id));
    EXPECT_TRUE(j_->beginSave({id, 0, "A.TK4", "A.TXT", 1, "r", "b", 0, 0}, save));
    EXPECT_TRUE(j_->setSaveState(save, SaveState::Done));
    return id;
  }
  TempDir dir_;
  VirtualClock clock_;
  std::unique_ptr<Journal> j_;
};

TEST_F(QualityRecords, EveryTryKeptWithItsVerdict) {
  SpecimenStart s;
  s.name = "SA01A";
  RowId sp = 0;
  ASSERT_TRUE(j_->startSpecimen(s, sp));
  RowId first = 0;
  ASSERT_TRUE(
      j_->addPositionTry({sp, 0, 3, 1, 1.5, 1.5, -3, std::nullopt, TryVerdict::Used, ""}, &first));
  // Rejection changes the row already written: the verdict, reason and departure are replaced
  // while m1 stays 1.5, and the second try gets its own row.
  ASSERT_TRUE(
      j_->rejectPositionTry(first, "position departs 5.9 deg from the mean (limit 5.0)", 5.92));
  ASSERT_TRUE(j_->addPositionTry({sp, 0, 3, 2, 0.01, 0.02, -3, 0.1, TryVerdict::Used, ""}));
  const std::vector<StoredTry> tries = j_->positionTries(sp);
  ASSERT_EQ(tries.size(), 2u);
  EXPECT_EQ(tries[0].tried.verdict, TryVerdict::Rejected);
  EXPECT_EQ(tries[0].tried.why, "position departs 5.9 deg from the mean (limit 5.0)");
  EXPECT_DOUBLE_EQ(*tries[0].tried.departure, 5.92);
  EXPECT_DOUBLE_EQ(*tries[0].tried.m1, 1.5);
  EXPECT_EQ(tries[1].tried.tryNumber, 2);
  EXPECT_EQ(tries[1].tried.verdict, TryVerdict::Used);
  // An id with no row must be reported as false, not pass as a rejection that changed nothing.
  EXPECT_FALSE(j_->rejectPositionTry(9999, "none such", std::nullopt));
}

TEST_F(QualityRecords, WeakRatioAndDriftChecksReadBack) {
  SpecimenStart s;
  s.name = "W1";
  RowId sp = 0;
  ASSERT_TRUE(j_->startSpecimen(s, sp));
  EXPECT_FALSE(j_->specimenCheck(sp));
  ASSERT_TRUE(j_->addSpecimenCheck({sp, 0, 4.0, std::nullopt, true, ""}));
  const std::optional<SpecimenCheck> c = j_->specimenCheck(sp);
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(*c->holderRatio, 4.0);
  EXPECT_FALSE(c->noiseRatio);
  EXPECT_TRUE(c->weak);

  ASSERT_TRUE(j_->addDriftCheck({true, "gain", 1.02, 1.0, 1.5e-3, 10, true, "*** Gain ...", ""}));
  ASSERT_TRUE(j_->addDriftCheck(
      {false, "holder 1 X", 1e-3, std::nullopt, std::nullopt, 2, false, "*** No drift check", ""}));
  // Rows come back by time and then by id, so two checks stamped with the same time keep the order
  // they were added in.
  const std::vector<DriftCheck> d = j_->driftChecks({});
  ASSERT_EQ(d.size(), 2u);
  EXPECT_TRUE(d[0].calibration && d[0].flagged);
  EXPECT_EQ(d[0].history, 10);
  EXPECT_FALSE(d[1].calibration);
  EXPECT_FALSE(d[1].median);
}

TEST_F(QualityRecords, LastSavedEntryByNameAsNamesCompare) {
  EXPECT_FALSE(j_->lastSavedEntry("SA01A"));
  savedSpecimen("SA01A", "NRM", 120);
  savedSpecimen("SA01A", "AF5", 121);
  savedSpecimen("SA01B", "AF10", 5);
  SpecimenStart open;  // never saved: not the last saved step
  open.name = "SA01A";
  open.angles[0].value = 7;
  RowId id = 0;
  ASSERT_TRUE(j_->startSpecimen(open, id));
  // The three spellings share the key SA01A. Of its two done Saves the later, AF5, must win,
  // though SA01B was saved after it.
  for (const char* name : {"SA01A", "sa01a", " SA01A  "}) {
    const std::optional<SavedEntry> e = j_->lastSavedEntry(name);
    ASSERT_TRUE(e) << name;
    EXPECT_EQ(e->note, "AF5");
    EXPECT_DOUBLE_EQ(e->angles[0], 121);
    EXPECT_EQ(e->tectonicMode, TectonicCorrection::Tilt);
    EXPECT_DOUBLE_EQ(e->volume, 10.8);
    EXPECT_DOUBLE_EQ(e->params[2], 12);
  }
  // The whole key has to match; the start of a saved name finds nothing.
  EXPECT_FALSE(j_->lastSavedEntry("SA01"));
}

}  // namespace
}  // namespace tarvo
