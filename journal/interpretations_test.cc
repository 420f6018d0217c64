/*
 * Checks the interpretations table through real journal files in temporary folders. One test adds
 * three fits under a clock it sets by hand and reads them back with and without the superseded
 * ones. The other builds a file with a shortened migration list, reopens it with the full list and
 * checks that the old rows and the new table are both there.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "journal/journal.h"
#include "platform/clock.h"
#include "tests/line_fit.h"
#include "tests/sqlite_scalar.h"
#include "tests/temp_dir.h"

namespace tarvo {
namespace {

TEST(Interpretations, ANewOneSupersedesAndTheOldStays) {
  TempDir dir;
  VirtualClock clock;
  clock.setUtc(1798174512.345);
  JournalOpen opened = Journal::open(journalPathIn(dir.path().string()), clock);
  ASSERT_EQ(opened.status, JournalStatus::Ok) << opened.message;
  Journal& j = *opened.journal;
  RowId first = 0, second = 0, other = 0;
  ASSERT_TRUE(j.addInterpretation(lineFit("S1", CoordinateSystem::Geographic, 10), &first));
  // Same specimen but another coordinate system, so this fit must leave the first one standing.
  ASSERT_TRUE(j.addInterpretation(lineFit("S1", CoordinateSystem::Specimen, 20), &other));
  // Moves the time on by about 88 seconds, so the third fit sorts last by time; the first two
  // share a time and are ordered by id.
  clock.setUtc(1798174600);
  // The lower-case name is deliberate: it must still find the fit stored under "S1".
  Interpretation again = lineFit("s1", CoordinateSystem::Geographic, 30);
  again.kind = FitKind::Plane;
  again.dang.reset();
  again.comment = "plane, after all";
  ASSERT_TRUE(j.addInterpretation(again, &second));

  std::vector<Interpretation> all = j.interpretations({}, true);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].id, first);
  EXPECT_EQ(all[0].supersededBy, second);
  EXPECT_EQ(all[0].dec, 10);  // kept as it was
  EXPECT_EQ(all[0].at, "2026-12-25T04:55:12.345Z");
  EXPECT_EQ(all[1].supersededBy, 0) << "another system stands on its own";
  EXPECT_EQ(all[2].kind, FitKind::Plane);
  EXPECT_FALSE(all[2].dang);
  EXPECT_EQ(all[2].comment, "plane, after all");
  EXPECT_EQ(all[2].stepUnit, "mT");
  EXPECT_EQ(*all[2].stepMax, 40);

  std::vector<Interpretation> standing = j.interpretations({}, false);
  // Of the three fits, the first is superseded by the third, which leaves the one in specimen
  // coordinates and the plane.
  ASSERT_EQ(standing.size(), 2u);
  EXPECT_EQ(standing[0].id, other);
  EXPECT_EQ(standing[1].id, second);
  JournalFilter f;
  f.specimen = "S2";
  EXPECT_TRUE(j.interpretations(f, true).empty());
}

TEST(Interpretations, AJournalOfThePreviousVersionIsMigratedForward) {
  TempDir dir;
  VirtualClock clock;
  std::string path = journalPathIn(dir.path().string());
  // The versions before the one that adds the table; later steps may follow it.
  std::vector<std::string> previous;
  for (const std::string& step : journalMigrations()) {
    // Stops at the step that creates the table, so the list describes the journal just before it
    // existed.
    if (step.find("CREATE TABLE interpretations") != std::string::npos) break;
    previous.push_back(step);
  }
  // Guards the test itself: if no step matched, the list would be complete and nothing would be
  // migrated below.
  ASSERT_LT(previous.size(), journalMigrations().size());
  JournalOptions o;
  o.migrations = &previous;
  {
    JournalOpen old = Journal::open(path, clock, o);
    ASSERT_EQ(old.status, JournalStatus::Ok) << old.message;
    // Leaves one row in the old file, to be counted again after the migration.
    ASSERT_TRUE(old.journal->startRun({"TARVO ver. 1.7", dir.path().string(), false, {}}));
  }
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM sqlite_master WHERE name = 'interpretations'"), 0);
  JournalOpen now = Journal::open(path, clock);
  ASSERT_EQ(now.status, JournalStatus::Ok) << now.message;
  EXPECT_EQ(now.journal->version(), static_cast<int>(journalMigrations().size()));
  EXPECT_TRUE(now.journal->addInterpretation(lineFit("S1", CoordinateSystem::Specimen, 1)));
  // Closes the journal before the file is inspected directly.
  now.journal.reset();
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM runs"), 1);
  EXPECT_EQ(scalar(path, "SELECT count(*) FROM interpretations"), 1);
}

}  // namespace
}  // namespace tarvo
