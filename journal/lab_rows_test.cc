// The rows a lab receives: the identity they carry, a copied folder told apart, and the
// changes made in place turned into rows of their own.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "journal/journal.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Reads the first column of the first row through a separate read-only connection, past the
// Journal class. A failed open, bad SQL, no row or a null all give "?", so a comparison with a
// real value fails visibly.
std::string one(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string v = "?";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
    v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  // The statement goes first, because sqlite3_close() refuses to close while one is unfinalized.
  // Finalizing a null statement does nothing.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

// A misspelt name throws and fails the test, where a fallback table would let it check the wrong
// rows. The reference stays valid because labTables() keeps its list.
const LabTable& labTable(const std::string& name) {
  for (const LabTable& t : labTables())
    if (t.name == name) return t;
  throw std::runtime_error(name);
}

// The 4 positions reappear in the JSON that the migration test compares, so the two must change
// together.
SpecimenStart specimen(const std::string& name) {
  SpecimenStart s;
  s.name = name;
  s.note = "AF 20MT";
  s.inputWay = "keyboard";
  s.holderType = HolderType::Manual;
  s.positions = 4;
  s.volume = 10.8f;
  return s;
}

// Each test has a temporary folder of its own, with the journal in the subfolder a so that a copy
// can sit beside it.
class LabRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/labrows-XXXXXX";
    // mkdtemp() writes the final name over the X characters, so the template must be a writable
    // array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ + "/a");
    path_ = journalPathIn(dir_ + "/a");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::unique_ptr<Journal> open(const std::string& path, JournalOptions o = {}) {
    JournalOpen r = Journal::open(path, clock_, o);
    // EXPECT is needed here, as gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(r.status, JournalStatus::Ok) << r.message;
    return std::move(r.journal);
  }
  std::string dir_, path_;
  VirtualClock clock_;
};

TEST_F(LabRowsTest, ACopiedFolderWritesUnderAnIdentityOfItsOwn) {
  RowId sp = 0;
  std::string original;
  {
    auto j = open(path_);
    original = j->instanceId();
    // 32 hex digits and 4 dashes.
    ASSERT_EQ(original.size(), 36u);
    ASSERT_TRUE(j->startRun({"TARVO", dir_, false, {}}));
    ASSERT_TRUE(j->startSpecimen(specimen("S1"), sp));
  }
  EXPECT_EQ(open(path_)->instanceId(), original) << "reopened in place: the same identity";

  // The journal is closed by now, as the scope above has ended and the reopened one was a
  // temporary. The copied file has an inode of its own, which is what makes the next open add an
  // identity.
  fs::copy(dir_ + "/a", dir_ + "/b");
  std::string copyPath = journalPathIn(dir_ + "/b");
  auto c = open(copyPath);
  std::string copy = c->instanceId();
  EXPECT_NE(copy, original);
  ASSERT_TRUE(c->startRun({"TARVO", dir_ + "/b", false, {}}));
  // The specimen left open before the copy is resumed in it: its readings name its identity.
  ASSERT_TRUE(c->addReading({sp, 1, 1, "G+1", 3, 1.0, 2.0, 1.0, 2.0, true}));
  auto runs = c->labRows(labTable("runs"), 0, 10);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(*runs[0].values[0], original) << "a row from before the copy keeps its identity";
  EXPECT_EQ(*runs[1].values[0], copy);
  const LabTable& rt = labTable("readings");
  auto readings = c->labRows(rt, 0, 10);
  ASSERT_EQ(readings.size(), 1u);
  EXPECT_EQ(*readings[0].values[0], copy);
  // Column 5 is specimen_instance, after instance, id, run_id, at and specimen_id.
  EXPECT_EQ(*readings[0].values[5], original) << rt.columns[5].name;
  auto inst = c->labRows(labTable("instances"), 0, 10);
  ASSERT_GE(inst.size(), 2u);
  // Rows come in id order, so the last is the copy's identity; its column 3 is parent.
  EXPECT_EQ(*inst.back().values[3], original) << "the copy names what it came from";
  c.reset();
  EXPECT_EQ(open(path_)->instanceId(), original) << "the original is not disturbed by its copy";
}

TEST_F(LabRowsTest, AChangeInPlaceIsAlsoARowOfItsOwn) {
  auto j = open(path_);
  ASSERT_TRUE(j->startRun({"TARVO", dir_, false, {}}));
  RowId sp = 0;
  ASSERT_TRUE(j->startSpecimen(specimen("S1"), sp));
  ASSERT_TRUE(j->setSpecimenPositions(sp, 6));
  ASSERT_TRUE(j->setSpecimenState(sp, SpecimenState::Killed));
  std::vector<std::string> vals;
  // In row_changes, column 2 is table_name and column 5 is vals. The filter drops the changes
  // recorded for other tables, such as the run's.
  for (const LabRow& r : j->labRows(labTable("row_changes"), 0, 100))
    if (*r.values[2] == "specimens") vals.push_back(*r.values[5]);
  // One row for the start and one for each of the two changes, in the order they were made.
  ASSERT_EQ(vals.size(), 3u);
  EXPECT_NE(vals[0].find("\"state\":\"open\""), std::string::npos) << vals[0];
  EXPECT_NE(vals[1].find("\"positions\":6"), std::string::npos) << vals[1];
  EXPECT_NE(vals[2].find("\"state\":\"killed\""), std::string::npos) << vals[2];
  // The lab's specimen row has none of the columns that change.
  for (const LabColumn& c : labTable("specimens").columns) EXPECT_NE(c.name, "state");
}

TEST_F(LabRowsTest, AnOlderJournalIsMigratedWithItsRowsUnderOneIdentity) {
  // Applying only the first migration produces a journal with the oldest schema. The options hold
  // a pointer to this vector, so it must outlive the open.
  std::vector<std::string> first = {journalMigrations().front()};
  JournalOptions o;
  o.migrations = &first;
  {
    auto j = open(path_, o);
    ASSERT_TRUE(j->startRun({"TARVO", "/lab/a", false, {}}));
    RowId sp = 0;
    ASSERT_TRUE(j->startSpecimen(specimen("S1"), sp));
  }
  // Opening with the default options applies the remaining migrations to the rows written above.
  auto j = open(path_);
  EXPECT_EQ(one(path_, "SELECT count(*) FROM specimens WHERE instance_id = 1"), "1");
  // Named from the first run: two copies of this file made before it was migrated agree.
  EXPECT_EQ(one(path_, "SELECT uuid FROM instances WHERE id = 1").rfind("v1 ", 0), 0u);
  EXPECT_EQ(one(path_, "SELECT vals FROM row_changes WHERE table_name = 'specimens'"),
            "{\"state\":\"open\",\"ended_at\":null,\"ended_run_id\":null,\"positions\":4}");
  EXPECT_NE(j->instanceId(), one(path_, "SELECT uuid FROM instances WHERE id = 1"))
      << "new rows carry an identity of their own";
}

TEST_F(LabRowsTest, AcknowledgementsOnlyMoveForward) {
  auto j = open(path_);
  ASSERT_TRUE(j->startRun({"TARVO", dir_, false, {}}));
  // Taken before lab1 acknowledges anything, so its marks are all 0 and the whole journal counts.
  long long all = j->labBacklog("lab1");
  EXPECT_GE(all, 3);  // the instance, the run, the run's change
  ASSERT_TRUE(j->acknowledge("lab1", "runs", 1));
  // The lower id is accepted without an error but leaves the mark at 1.
  ASSERT_TRUE(j->acknowledge("lab1", "runs", 0));
  EXPECT_EQ(j->labAcknowledged("lab1", "runs"), 1);
  EXPECT_EQ(j->labAcknowledged("lab2", "runs"), 0);
  // The one run has id 1, so acknowledging it takes exactly one row off the backlog.
  EXPECT_EQ(j->labBacklog("lab1"), all - 1);
}

}  // namespace
}  // namespace tarvo
