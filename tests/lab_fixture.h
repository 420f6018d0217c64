// The lab tests' own: a lab database of its own on the test tier's PostgreSQL server
// (scripts/pg_test_server.sh, TARVO_PG_HOST), journals of a measurement day, and the check
// that the lab holds every row of some journals exactly once.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "journal/journal.h"
#include "lab/lab_push.h"
#include "lab/pg_connection.h"
#include "platform/clock.h"
#include "tests/line_fit.h"

namespace tarvo {
namespace labtest {

namespace fs = std::filesystem;

inline std::string pgHost() {
  const char* h = std::getenv("TARVO_PG_HOST");
  return h ? h : "";
}

// A measurement day of one instrument: calibrations, specimens with readings, results and
// Saves, one specimen killed, so every table and every change in place has rows.
inline void measure(Journal& j, VirtualClock& clock, const std::string& prefix, int specimens) {
  ASSERT_TRUE(j.startRun({"TARVO 1.7", "/lab/" + prefix, true, {{"COM1", "sim", ""}}}));
  ASSERT_TRUE(j.setRunFiles({"/lab", "/lab/" + prefix + ".TK4", "/lab/" + prefix + ".TXT"}));
  ASSERT_TRUE(j.addCalibration({RotationSpeed::High, "G 1234 * 0.123", 1.0375, -3.21, true}));
  ASSERT_TRUE(
      j.addHolderCorrection({HolderType::Auto, {{1e-6, 2e-6}, {3e-6, 4e-6}, {5e-6, 6e-6}}, true}));
  ASSERT_TRUE(j.addSettingChange("volume", "10.8", "11"));
  ASSERT_TRUE(j.addDriftCheck({true, "gain", 1.0375, 1.03, 0.01, 5, false, "", ""}));
  ASSERT_TRUE(j.addConfigSave(std::string("12.5\r\n\0\xff", 8), true));
  for (int s = 0; s < specimens; ++s) {
    clock.advance(60);
    SpecimenStart sp;
    sp.name = prefix + "-" + std::to_string(s);
    sp.note = s % 3 ? "AF 20MT" : "noise \x9b\x1b[2J";  // not UTF-8: kept escaped
    sp.inputWay = "keyboard";
    sp.volume = 10.8f;
    sp.gain = 1.0375f;
    sp.positions = 3;
    sp.angles[0] = {"123.456", 123.456};
    RowId id = 0;
    ASSERT_TRUE(j.startSpecimen(sp, id));
    for (int p = 1; p <= 3; ++p)
      ASSERT_TRUE(
          j.addReading({id, p, 1, "G+12345+67890*1", 3, 0.1 * p, -1.5 / p, 0.1f, -1.6, true}));
    RowId reading = 0;
    ASSERT_TRUE(
        j.addReading({id, 1, 2, "G+12345+67891*1", 3, 0.1, -1.5, 0.1f, -1.6, true}, &reading));
    RowId tried = 0;
    ASSERT_TRUE(
        j.addPositionTry({id, reading, 1, 1, 0.1, -1.5, -6, {}, TryVerdict::Used, ""}, &tried));
    ASSERT_TRUE(j.rejectPositionTry(tried, "position departs 5.9 deg", 5.9));
    if (s % 4 == 3) {
      ASSERT_TRUE(j.setSpecimenState(id, SpecimenState::Killed));
      continue;
    }
    RowId res = 0, save = 0;
    ASSERT_TRUE(j.addResult(
        {id, 1.25, -2.5, 3.75e-3, -6, 4.5, 1.5, 0.25, {10.5, 20, {}, {}}, {-5, 45, {}, {}}}, res));
    ASSERT_TRUE(j.addSpecimenCheck({id, res, 12.5, {}, s == 0, s == 0 ? "noisy" : ""}));
    ASSERT_TRUE(j.beginSave({id, res, "/lab/A.TK4", "/lab/A.TXT", s + 1, std::string(82, 'r'),
                             std::string("block\r\n\0", 8), 82LL * s, 100LL * s},
                            save));
    ASSERT_TRUE(j.setSaveState(save, SaveState::RecordWritten));
    ASSERT_TRUE(j.setSaveState(save, SaveState::ReportWritten));
    ASSERT_TRUE(j.setSaveState(save, SaveState::Done));
  }
  ASSERT_TRUE(j.endRun());
  // A fit kept, and a second that supersedes it.
  Interpretation fit = lineFit(prefix + "-0", CoordinateSystem::Specimen, 12.5);
  ASSERT_TRUE(j.addInterpretation(fit));
  fit.dec = 13.25;
  ASSERT_TRUE(j.addInterpretation(fit));
}

inline std::string normalReal(const std::string& s) {
  double v = std::strtod(s.c_str(), nullptr);
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

inline std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) h += {d[c >> 4], d[c & 15]};
  return h;
}

// One row as text, the same whichever side it was read from: reals in shortest form, bytes
// in hex, NULL as \N.
inline std::string rowText(const LabTable& t, const std::vector<std::optional<std::string>>& v,
                           bool fromJournal) {
  std::string r;
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    r += '|';
    if (!v[i]) {
      r += "\\N";
      continue;
    }
    switch (t.columns[i].kind) {
      case LabKind::Real:
        r += normalReal(*v[i]);
        break;
      case LabKind::Blob:
        r += fromJournal ? hex(*v[i]) : *v[i];
        break;
      case LabKind::Text:
        r += fromJournal ? labText(*v[i]) : *v[i];
        break;
      case LabKind::Json:
        r += fromJournal ? labJsonText(*v[i]) : *v[i];
        break;
      case LabKind::Integer:
        r += *v[i];
        break;
    }
  }
  return r;
}

class LabPushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (pgHost().empty()) GTEST_SKIP() << "TARVO_PG_HOST not set: run through ctest";
    char tmpl[] = "/tmp/labpush-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    db_ = "lab_" + std::to_string(getpid());
    admin_ = std::make_unique<PgConnection>("host=" + pgHost() + " user=postgres dbname=postgres");
    ASSERT_TRUE(admin_->ok()) << admin_->error();
    admin_->exec("DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE)");
    ASSERT_TRUE(admin_->exec("CREATE DATABASE " + db_).ok) << admin_->error();
  }
  void TearDown() override {
    if (admin_) admin_->exec("DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE)");
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string lab(const std::string& user = "postgres") const {
    return "host=" + pgHost() + " user=" + user + " dbname=" + db_;
  }
  std::string journalOf(const std::string& name) {
    fs::create_directories(dir_ + "/" + name);
    return journalPathIn(dir_ + "/" + name);
  }
  std::unique_ptr<Journal> open(const std::string& path) {
    JournalOpen r = Journal::open(path, clock_);
    EXPECT_EQ(r.status, JournalStatus::Ok) << r.message;
    return std::move(r.journal);
  }
  void initLabOk() {
    PgConnection c(lab());
    ASSERT_TRUE(c.ok()) << c.error();
    LabInit r = initLab(c);
    ASSERT_TRUE(r.ok) << r.error;
  }
  // Pushes `path` in a child process that `kill` may end with SIGKILL; its exit status, or
  // -1 when it was killed.
  int pushInChild(const std::string& path, PushOptions o) {
    pid_t pid = fork();
    if (pid == 0) {
      VirtualClock clock;
      JournalOpen j = Journal::open(path, clock);
      PgConnection c(lab());
      if (j.status != JournalStatus::Ok || !c.ok()) _exit(3);
      _exit(pushJournal(*j.journal, c, o).ok ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFSIGNALED(st) ? -1 : WEXITSTATUS(st);
  }
  // Every lab table holds exactly the rows of these journals, each once.
  void expectLabHolds(const std::vector<std::string>& journals) {
    PgConnection c(lab());
    ASSERT_TRUE(c.ok()) << c.error();
    for (const LabTable& t : labTables()) {
      std::vector<std::string> want, have;
      std::vector<std::string> seenInstances;
      for (const std::string& p : journals) {
        auto j = Journal::openReadOnly(p);
        ASSERT_EQ(j.status, JournalStatus::Ok) << j.message;
        for (const LabRow& r : j.journal->labRows(t, 0, 1 << 30))
          want.push_back(rowText(t, r.values, true));
      }
      // A copy shares the rows of its original from before the copy: those are one row.
      std::sort(want.begin(), want.end());
      want.erase(std::unique(want.begin(), want.end()), want.end());
      std::string sql = "SELECT ";
      for (std::size_t i = 0; i < t.columns.size(); ++i)
        sql += (i ? ", " : "") + (t.columns[i].kind == LabKind::Blob
                                      ? "encode(" + t.columns[i].name + ", 'hex')"
                                      : t.columns[i].name + "::text");
      PgResult r = c.exec(sql + " FROM tarvo." + t.name);
      ASSERT_TRUE(r.ok) << r.error;
      for (const auto& row : r.rows) have.push_back(rowText(t, row, false));
      std::sort(have.begin(), have.end());
      EXPECT_EQ(have.size(), want.size()) << t.name;
      EXPECT_EQ(have, want) << t.name;
    }
  }
  std::string dir_, db_;
  std::unique_ptr<PgConnection> admin_;
  VirtualClock clock_;
};

}  // namespace labtest
}  // namespace tarvo
