// The push on a real PostgreSQL server (the test tier's own, scripts/pg_test_server.sh):
// two instruments' journals sent, cut short at every batch, sent again, and the lab holding
// each row exactly once, row for row what each journal holds.
#include "lab/lab_push.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "lab/lab_command.h"
#include "tests/lab_fixture.h"

namespace tarvo {
namespace {

using namespace labtest;
namespace fs = std::filesystem;

TEST_F(LabPushTest, TwoInstrumentsCutShortAtEveryBatchHoldEachRowOnce) {
  initLabOk();
  std::string a = journalOf("a"), b = journalOf("b");
  measure(*open(a), clock_, "A", 9);
  measure(*open(b), clock_, "B", 5);
  PushOptions o;
  o.batchRows = 7;
  o.statementRows = 3;
  // For every batch k of each journal, from an empty lab: killed in the middle of batch k
  // (its first INSERT done, no COMMIT), then right after the COMMIT of batch k (before the
  // journal notes it), then pushed to the end.
  std::string truncate = "TRUNCATE ";
  for (const LabTable& t : labTables()) truncate += "tarvo." + t.name + ", ";
  truncate += "tarvo.lab";
  int kills = 0;
  for (const std::string& p : {a, b}) {
    bool beyond = false;
    for (int k = 1; !beyond && k < 200; ++k) {
      PgConnection c(lab());
      // A new lab identity: the journal's acknowledgements are of another lab.
      ASSERT_TRUE(c.exec(truncate).ok);
      ASSERT_TRUE(c.exec("INSERT INTO tarvo.lab (version) VALUES ($1)",
                         {{std::to_string(labSchemaVersion())}})
                      .ok);
      PushOptions mid = o, boundary = o;
      mid.afterStatement = [k](int batch, int) {
        if (batch == k) raise(SIGKILL);
      };
      boundary.afterCommit = [k](int batch) {
        if (batch == k) raise(SIGKILL);
      };
      int m = pushInChild(p, mid);
      int e = pushInChild(p, boundary);
      ASSERT_TRUE(m == -1 || m == 0) << m;
      ASSERT_TRUE(e == -1 || e == 0) << e;
      kills += (m == -1) + (e == -1);
      beyond = m == 0;
      ASSERT_EQ(pushInChild(p, o), 0);
      expectLabHolds({p});
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(kills, 40) << "every batch of both journals was cut short";
  // Both journals into one lab; the push of a goes on from where its acknowledgements are.
  EXPECT_EQ(pushInChild(a, o), 0);
  expectLabHolds({a, b});

  // More measuring, then both instruments push at once, twice over.
  measure(*open(a), clock_, "A", 2);
  pid_t p1 = fork();
  if (p1 == 0) _exit(pushInChild(a, o));
  EXPECT_EQ(pushInChild(b, o), 0);
  EXPECT_EQ(pushInChild(a, o), 0);
  int st = 0;
  waitpid(p1, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  expectLabHolds({a, b});

  // A push with nothing new sends nothing; a copy of a folder sends only its new identity.
  {
    auto j = open(a);
    PgConnection c(lab());
    PushReport r = pushJournal(*j, c, o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.sent + r.alreadyThere, 0);
  }
  std::string copy = journalOf("copy");
  fs::copy_file(a, copy);
  {
    auto j = open(copy);
    PgConnection c(lab());
    PushReport r = pushJournal(*j, c, o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.sent, 1) << "the copy's identity";
    // Its acknowledgements lost: everything is sent again and nothing counted twice.
  }
  {
    auto j = open(b);
    PgConnection c(lab());
    // A different lab identity stands for acknowledgements lost (a journal from backup).
    ASSERT_TRUE(c.exec("UPDATE tarvo.lab SET lab_id = gen_random_uuid()").ok);
    PushReport r = pushJournal(*j, c, o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.sent, 0);
    EXPECT_GT(r.alreadyThere, 50);
  }
  expectLabHolds({a, b, copy});
}

TEST_F(LabPushTest, AQuoteOrAStrayByteInAChangedValueLeavesTheViewsReadable) {
  initLabOk();
  std::string a = journalOf("a");
  const std::string folder = "/lab/\"7\" \\ caf\xe9";  // a quote, a backslash, a CP-1252 letter
  {
    auto j = open(a);
    ASSERT_TRUE(j->startRun({"TARVO 1.7", folder, true, {{"COM1", "sim", ""}}}));
    ASSERT_TRUE(j->setRunFiles({folder, folder + "/A.TK4", folder + "/A.TXT"}));
    ASSERT_TRUE(j->endRun());
  }
  ASSERT_EQ(pushInChild(a, {}), 0);
  PgConnection c(lab());
  PgResult r = c.exec("SELECT data_folder, data_file FROM tarvo.run_states");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.rows.size(), 1u);
  ASSERT_TRUE(r.rows[0][0] && r.rows[0][1]);
  EXPECT_EQ(fromLabText(*r.rows[0][0]), folder);
  EXPECT_EQ(fromLabText(*r.rows[0][1]), folder + "/A.TK4");
  expectLabHolds({a});
}

TEST_F(LabPushTest, AConnectionCutMidBatchLosesNothing) {
  initLabOk();
  std::string a = journalOf("a");
  measure(*open(a), clock_, "A", 4);
  auto j = open(a);
  long long backlog0 = 0;
  PushOptions o;
  o.batchRows = 10;
  o.statementRows = 4;
  int cuts = 0;
  o.afterStatement = [&](int batch, int statement) {
    if (batch == 3 && statement == 1 && cuts++ == 0)
      admin_->exec(
          "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1 AND "
          "application_name = 'tarvo' AND pid <> pg_backend_pid()",
          {{db_}});
  };
  PgConnection c(lab());
  PushReport first = pushJournal(*j, c, o);
  EXPECT_FALSE(first.ok);
  EXPECT_NE(first.error.find("sent again"), std::string::npos) << first.error;
  PushReport probe;
  {
    PgConnection c2(lab());
    PgResult lab = c2.exec("SELECT lab_id::text FROM tarvo.lab");
    ASSERT_TRUE(lab.ok);
    backlog0 = j->labBacklog(*lab.rows[0][0]);
  }
  EXPECT_GT(backlog0, 0);
  PgConnection again(lab());
  PushReport second = pushJournal(*j, again, o);
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(second.sent + second.alreadyThere, backlog0);
  EXPECT_EQ(j->labBacklog(second.lab), 0);
  expectLabHolds({a});
}

TEST_F(LabPushTest, RefusalsNameTheServerAndLeaveTheJournalAsItWas) {
  std::string a = journalOf("a");
  measure(*open(a), clock_, "A", 2);
  std::string before;
  {
    auto j = open(a);
    before = std::to_string(j->labBacklog("x"));
  }
  std::string folder = fs::path(a).parent_path();
  auto run = [&](std::vector<std::string> args, std::string* err = nullptr) {
    std::ostringstream out, e;
    int st = runLabCommand(args, folder, out, e);
    if (err) *err = e.str();
    return st;
  };
  std::string err;
  // No lab schema yet.
  EXPECT_EQ(run({"push", lab()}, &err), 1);
  EXPECT_NE(err.find("run tarvo lab init"), std::string::npos) << err;
  EXPECT_NE(err.find("postgres@" + pgHost()), std::string::npos) << err;
  EXPECT_EQ(run({"init", lab()}), 0);
  EXPECT_EQ(run({"init", lab()}), 0) << "init again changes nothing";

  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {"server down", {"push", "host=" + dir_ + " dbname=x user=postgres"}, 1, "cannot connect"},
      {"password in a URI", {"push", "postgresql://u:secret@localhost/lab"}, 2, "~/.pgpass"},
      {"password in key=value", {"push", "host=/tmp password=secret"}, 2, "PGPASSWORD"},
      {"wrong password", {"push", lab(db_ + "_inst")}, 1, "password authentication failed"},
      {"no insert rights", {"push", lab(db_ + "_reader")}, 1, "permission denied"},
      {"no command", {}, 2, "init or push"},
  };
  ASSERT_TRUE(
      admin_->exec("CREATE ROLE " + db_ + "_inst LOGIN PASSWORD 'right' IN ROLE tarvo_instrument")
          .ok);
  ASSERT_TRUE(
      admin_->exec("CREATE ROLE " + db_ + "_reader LOGIN PASSWORD 'right' IN ROLE tarvo_analysis")
          .ok);
  setenv("PGPASSWORD", "wrong", 1);
  for (const Case& c : cases) {
    if (std::string(c.what) == "no insert rights") setenv("PGPASSWORD", "right", 1);
    EXPECT_EQ(run(c.args, &err), c.status) << c.what << ": " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(err.find("secret"), std::string::npos) << c.what << ": " << err;
  }
  // The instrument's role may push, and only insert.
  EXPECT_EQ(run({"push", lab(db_ + "_inst")}, &err), 0) << err;
  unsetenv("PGPASSWORD");
  // A lab schema from a newer program: refused by push and init alike.
  ASSERT_TRUE(PgConnection(lab()).exec("UPDATE tarvo.lab SET version = 99").ok);
  for (const char* what : {"push", "init"}) {
    EXPECT_EQ(run({what, lab()}, &err), 1);
    EXPECT_NE(err.find("newer"), std::string::npos) << err;
  }
  auto j = open(a);
  EXPECT_EQ(std::to_string(j->labBacklog("x")), before) << "the journal's rows are as they were";
  admin_->exec("DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE)");
  admin_->exec("DROP ROLE IF EXISTS " + db_ + "_inst");
  admin_->exec("DROP ROLE IF EXISTS " + db_ + "_reader");
}

}  // namespace
}  // namespace tarvo
