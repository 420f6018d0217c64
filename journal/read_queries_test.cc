/*
 * Asks SQLite how it would run each journal read and fails if a plan leaves its indices. The
 * fixture lets Journal::open create an empty journal with its schema, closes it, and opens the
 * same file again through plain SQLite. The test then passes each query's text through EXPLAIN
 * QUERY PLAN and looks for three things in the lines: a bare table scan, a temporary sort, and the
 * index names expected. Parameters stay unbound, since the queries are planned but not run.
 */
#include "journal/read_queries.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace tarvo {
namespace {

// Each reader's query keeps to its indices: a plan that scans a table, or sorts what the
// index should give in order, reads the whole journal for a page of it.
class ReadQueryPlans : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/journal-plans-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    VirtualClock clock;
    JournalOpen made = Journal::open(journalPathIn(dir_), clock);
    ASSERT_EQ(made.status, JournalStatus::Ok) << made.message;
    made.journal.reset();
    // Read-only is enough even for the mending UPDATE, because EXPLAIN QUERY PLAN describes a
    // statement without carrying it out.
    ASSERT_EQ(sqlite3_open_v2(journalPathIn(dir_).c_str(), &db_, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
  }
  void TearDown() override {
    sqlite3_close(db_);
    std::filesystem::remove_all(dir_);
  }

  // The plan's lines, one per step of it.
  std::vector<std::string> plan(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db_);
    // Column 3 of a plan row is its readable text. If the prepare failed, st is null: the step
    // returns an error code, the loop ends, and an empty plan goes back to the caller.
    while (sqlite3_step(st) == SQLITE_ROW)
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    // A statement still alive would make sqlite3_close in TearDown refuse to close the connection.
    sqlite3_finalize(st);
    return out;
  }

  std::string dir_;
  sqlite3* db_ = nullptr;
};

TEST_F(ReadQueryPlans, EveryReaderKeepsToItsIndices) {
  struct Case {
    const char* reader;
    std::string sql;
    std::vector<std::string> indices;  // each must be in the plan
    bool sortsFew = false;             // a sort of one specimen's few rows is no cost
  };
  // Only an empty or given specimen name changes the SQL text; the date is a bound value.
  const JournalFilter all{}, one{"", "S1"}, since{"2026-12-25", ""};
  const Case cases[] = {
      {"a saved specimen left open, at start-up",
       read_sql::kMendSavedSpecimens,
       {"specimens_by_state", "saves_by_specimen"},
       true},
      {"pending Saves at start-up", read_sql::kPendingSaves, {"saves_by_state"}, true},
      {"a specimen's readings", read_sql::kReadings, {"readings_by_specimen"}},
      {"the specimen left open",
       read_sql::lastOpenSpecimen(),
       {"specimens_by_state", "saves_by_specimen"}},
      {"a run's data file", read_sql::kRunDataFile, {"INTEGER PRIMARY KEY"}},
      {"the last record of a data file", read_sql::kDataFileLastRecord, {"saves_done_by_file"}},
      {"a setting not saved",
       read_sql::kUnsavedSetting,
       {"setting_changes_by_name", "config_saves_by_at"}},
      {"every saved step", read_sql::savedSteps(all), {"saves_done_by_end"}},
      {"saved steps since a date", read_sql::savedSteps(since), {"saves_done_by_end"}},
      {"one specimen's saved steps",
       read_sql::savedSteps(one),
       {"specimens_by_key", "saves_by_specimen"},
       true},
      {"a run's ports", read_sql::kRunPorts, {"run_ports_by_run"}},
      {"every specimen",
       read_sql::specimens(all),
       {"specimens_by_at", "readings_by_specimen", "results_by_specimen", "saves_by_specimen"}},
      {"one specimen", read_sql::specimens(one), {"specimens_by_name"}, true},
      {"how many specimens were saved", read_sql::kSavedNameCount, {"saved_names"}},
      {"the newest Save's time", read_sql::kLastSavedAt, {"saves_done_by_end"}},
      {"a page of the saved specimens", read_sql::kSavedNamePage, {"INTEGER PRIMARY KEY"}},
      {"a saved specimen by the start of its name",
       read_sql::kSavedNameFirst,
       {"sqlite_autoindex_saved_names"}},
      {"a saved specimen by its name", read_sql::kSavedNameIndex, {"sqlite_autoindex_saved_names"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    std::vector<std::string> lines = plan(c.sql);
    std::string whole;
    for (const std::string& l : lines) {
      whole += l + "\n";
      // SQLite writes "SCAN t USING INDEX i" when it walks an index in order, which is allowed
      // here; "SCAN t" alone reads the table itself and fails.
      bool walksIndex = l.find("USING") != std::string::npos;
      EXPECT_FALSE(l.rfind("SCAN ", 0) == 0 && !walksIndex) << l;
      // Counting a specimen's distinct positions needs a small B-tree for that specimen, so it is
      // let through in any case.
      bool fewSorted = l.find("count(DISTINCT)") != std::string::npos || c.sortsFew;
      EXPECT_FALSE(l.find("TEMP B-TREE") != std::string::npos && !fewSorted) << l;
    }
    // Names are sought in the joined plan, so this shows that an index is used, not at which step.
    for (const std::string& index : c.indices)
      EXPECT_NE(whole.find(index), std::string::npos) << index << " not in:\n" << whole;
  }
}

}  // namespace
}  // namespace tarvo
