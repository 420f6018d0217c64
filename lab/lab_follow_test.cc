// The follower on the test tier's server, its waits scripted: the server down while the
// instrument goes on measuring, the follower trying again with growing pauses, then the
// backlog sent once the server is there, and each later Save pushed.
#include "lab/lab_follow.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/lab_fixture.h"

namespace tarvo {
namespace {

using namespace labtest;

TEST_F(LabPushTest, AFollowerWaitsOutTheServerAndThenPushesEverySave) {
  initLabOk();
  std::string a = journalOf("a");
  measure(*open(a), clock_, "A", 3);
  std::unique_ptr<Journal> follower = open(a);
  FollowOptions o;
  o.connection = "host=" + dir_ + "/no-server dbname=" + db_;  // the server is down
  o.push.instrument = "alpha";
  std::vector<double> waits;
  std::vector<std::string> log;
  FollowHooks h;
  h.log = [&log](const std::string& line) { log.push_back(line); };
  h.stop = [&waits] { return waits.size() >= 9; };
  h.sleep = [&](double s) {
    waits.push_back(s);
    if (waits.size() == 2) {
      // The program measures meanwhile: its Saves go into the journal as ever.
      measure(*open(a), clock_, "A2", 2);
      EXPECT_GT(follower->labBacklog("any"), 0);
    }
    if (waits.size() == 4) o.connection = lab();  // the server is back
    if (waits.size() == 6) measure(*open(a), clock_, "A3", 1);
  };
  int pushes = followJournal(*follower, o, h);
  // Down: 1, 2, 4, 8 s; up: the backlog sent, then a look each second, a push after the
  // Save of wait 6, and no push while nothing changed.
  EXPECT_EQ(waits, (std::vector<double>{1, 2, 4, 8, 1, 1, 1, 1, 1}));
  EXPECT_EQ(pushes, 2);
  expectLabHolds({a});
  ASSERT_GE(log.size(), 3u);
  EXPECT_NE(log[0].find("cannot connect"), std::string::npos) << log[0];
  EXPECT_EQ(log[1].find("cannot connect"), std::string::npos) << "told once: " << log[1];
  EXPECT_NE(log[1].find("every row is there"), std::string::npos) << log[1];
  PgConnection c(lab());
  PgResult names = c.exec("SELECT DISTINCT name FROM tarvo.instruments");
  ASSERT_TRUE(names.ok) << names.error;
  ASSERT_EQ(names.rows.size(), 1u);
  EXPECT_EQ(names.rows[0][0].value_or(""), "alpha");
}

TEST_F(LabPushTest, AFollowerGoesOnAfterAReadOfTheJournalFailed) {
  initLabOk();
  std::string a = journalOf("a");
  measure(*open(a), clock_, "A", 2);
  auto rename = [&a](const char* from, const char* to) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(a.c_str(), &db), SQLITE_OK);
    std::string sql = std::string("ALTER TABLE ") + from + " RENAME TO " + to;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  std::unique_ptr<Journal> follower = open(a);
  // The first push reads the acknowledgements and fails; the table is back at the first wait.
  rename("lab_acks", "lab_acks_away");
  FollowOptions o;
  o.connection = lab();
  std::vector<double> waits;
  std::vector<std::string> log;
  FollowHooks h;
  h.log = [&log](const std::string& line) { log.push_back(line); };
  h.stop = [&waits] { return waits.size() >= 3; };
  h.sleep = [&](double s) {
    waits.push_back(s);
    if (waits.size() == 1) rename("lab_acks_away", "lab_acks");
  };
  EXPECT_EQ(followJournal(*follower, o, h), 1);
  ASSERT_GE(log.size(), 2u);
  EXPECT_NE(log[0].find("no such table: lab_acks"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find("every row is there"), std::string::npos) << log[1];
  expectLabHolds({a});
}

}  // namespace
}  // namespace tarvo
