// The journal's store: the file opened, its schema migrated, writes run in their own
// transactions now or queued while another program holds the lock, the retry after a
// failure and the checkpoint after a Save.
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "journal/instance.h"
#include "journal/journal.h"
#include "journal/read_queries.h"
#include "journal/statement.h"

namespace tarvo {

namespace {

// Days since 1970-01-01 to the civil date (proleptic Gregorian).
void civilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long yy = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2 ? 1 : 0));
}

// The version and whether the file holds tables at all; reads only.
struct Probe {
  int rc = SQLITE_OK;
  int version = 0;
  long long objects = 0;
  std::string error;
};

Probe probe(sqlite3* db) {
  Probe p;
  if (!exec(db, "BEGIN")) {
    p.rc = sqlite3_extended_errcode(db);
    p.error = errorOf(db);
    return p;
  }
  {
    Stmt v(db, "PRAGMA user_version");
    if (v.row()) {
      p.version = v.whole(0);
      Stmt o(db, "SELECT count(*) FROM sqlite_master");
      if (o.row())
        p.objects = o.integer(0);
      else
        p.rc = o.rc();
    } else {
      p.rc = v.rc();
    }
    if (p.rc != SQLITE_OK && p.rc != SQLITE_ROW && p.rc != SQLITE_DONE)
      p.error = errorOf(db);
    else
      p.rc = SQLITE_OK;
  }
  exec(db, "COMMIT");
  return p;
}

JournalOpen refused(JournalStatus s, std::string message) {
  JournalOpen r;
  r.status = s;
  r.message = std::move(message);
  return r;
}

}  // namespace

std::string journalPathIn(const std::string& hostFolder) {
  if (hostFolder.empty()) return kJournalFileName;
  return hostFolder.back() == '/' ? hostFolder + kJournalFileName
                                  : hostFolder + "/" + kJournalFileName;
}

std::string folderLockPathIn(const std::string& hostFolder) {
  if (hostFolder.empty()) return kFolderLockFileName;
  return hostFolder.back() == '/' ? hostFolder + kFolderLockFileName
                                  : hostFolder + "/" + kFolderLockFileName;
}

std::string utcTimestamp(double utcSeconds) {
  long long ms = std::llround(utcSeconds * 1000.0);
  long long secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  int milli = static_cast<int>(ms - secs * 1000);
  long long days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  int sod = static_cast<int>(secs - days * 86400);
  int y, m, d;
  civilFromDays(days, y, m, d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", y, m, d, sod / 3600,
                sod / 60 % 60, sod % 60, milli);
  return buf;
}

JournalOpen Journal::open(const std::string& hostPath, const Clock& clock, JournalOptions options) {
  return openImpl(hostPath, &clock, options, false);
}

JournalOpen Journal::openReadOnly(const std::string& hostPath, JournalOptions options) {
  return openImpl(hostPath, nullptr, options, true);
}

namespace {

// SQLite gives every page cache, also each statement's passing temporary table, 20 pages
// (87 kB) up front; the measuring program's whole heap is under 1 MB. Without it pages are
// taken as they are used. Possible only before SQLite's first use in the process (the
// program's first is a journal's open); later it changes nothing.
void noBulkPageCache() {
  static const bool once = [] {
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    return true;
  }();
  (void)once;
}

}  // namespace

JournalOpen Journal::openImpl(const std::string& hostPath, const Clock* clock,
                              JournalOptions options, bool readOnly) {
  noBulkPageCache();
  const std::vector<std::string>& steps =
      options.migrations ? *options.migrations : journalMigrations();
  const int latest = static_cast<int>(steps.size());
  const std::string& name = hostPath;

  // First look with a read-only connection, which can change nothing in the file (it
  // cannot even checkpoint a write-ahead log): only a journal of ours, at our version or an
  // older one, is opened for writing.
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  bool exists = rc == SQLITE_OK;
  if (!exists && readOnly) {
    std::string why = db ? sqlite3_errmsg(db) : "cannot be opened";
    sqlite3_close(db);
    return refused(JournalStatus::Failed, name + ": " + why);
  }
  if (exists) {
    sqlite3_busy_timeout(db, options.busyTimeoutMs);
    Probe p = probe(db);
    sqlite3_close(db);
    db = nullptr;
    if ((p.rc & 0xff) == SQLITE_NOTADB)
      return refused(JournalStatus::NotADatabase,
                     name + " is not a journal database; left as it is");
    if (isBusy(p.rc)) return refused(JournalStatus::Locked, name + " is locked by another program");
    if (p.rc != SQLITE_OK) return refused(JournalStatus::Failed, name + ": " + p.error);
    if (p.version > latest)
      return refused(JournalStatus::NewerVersion,
                     name + " is from a newer version (" + std::to_string(p.version) +
                         ", this program knows " + std::to_string(latest) + "); left as it is");
    // No version of ours is negative: user_version is any 32-bit number another program set.
    if (p.version < 0 || (p.version == 0 && p.objects > 0))
      return refused(JournalStatus::NotADatabase,
                     name + " is a database of another program; left as it is");
    if (readOnly && p.version < latest)
      return refused(JournalStatus::Failed, name + " is at version " + std::to_string(p.version) +
                                                "; the program brings it to version " +
                                                std::to_string(latest) + " at its next start");
  } else {
    sqlite3_close(db);
    db = nullptr;
  }

  int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  rc = sqlite3_open_v2(hostPath.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "cannot be opened";
    sqlite3_close(db);
    return refused(JournalStatus::Failed, name + ": " + why);
  }
  // A file the program may not write (read-only, immutable) is opened for reading without a
  // word: every write would then fail, so it is refused here, where the operator is told.
  if (!readOnly && sqlite3_db_readonly(db, "main") == 1) {
    sqlite3_close(db);
    return refused(JournalStatus::Failed, name + " cannot be written; left as it is");
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, options.busyTimeoutMs);

  auto fault = [&](const char* what) {
    int code = sqlite3_extended_errcode(db);
    std::string msg = name + ": " + what + ": " + sqlite3_errmsg(db);
    sqlite3_close(db);
    if ((code & 0xff) == SQLITE_NOTADB)
      return refused(JournalStatus::NotADatabase,
                     name + " is not a journal database; left as it is");
    return refused(isBusy(code) ? JournalStatus::Locked : JournalStatus::Failed, msg);
  };

  if (!exec(db, "PRAGMA foreign_keys = ON")) return fault("foreign keys");
  if (!readOnly) {
    {
      Stmt wal(db, "PRAGMA journal_mode = WAL");
      if (!wal.row()) return fault("write-ahead log");
    }
    if (!exec(db, "PRAGMA synchronous = FULL")) return fault("synchronous");
    // The program writes an event at a time and reads little: a small page cache keeps its
    // memory flat however large the journal grows (the file's pages stay in the system's).
    exec(db, "PRAGMA cache_size = -256");
    // Forward, one version per transaction; the version is read again inside each, in case
    // another program migrated meanwhile.
    for (;;) {
      if (!exec(db, "BEGIN IMMEDIATE")) return fault("migration");
      int at;
      {
        Stmt v(db, "PRAGMA user_version");
        if (!v.row()) {
          exec(db, "ROLLBACK");
          return fault("migration");
        }
        at = v.whole(0);
      }
      if (at < 0) {  // set by another program since the look above
        exec(db, "ROLLBACK");
        sqlite3_close(db);
        return refused(JournalStatus::NotADatabase,
                       name + " is a database of another program; left as it is");
      }
      if (at >= latest) {
        exec(db, "COMMIT");
        if (at > latest) {
          sqlite3_close(db);
          return refused(JournalStatus::NewerVersion, name + " is from a newer version");
        }
        break;
      }
      // PRAGMA takes no parameters; the number is the program's own, never input.
      std::string bump = "PRAGMA user_version = " + std::to_string(at + 1);
      if (!exec(db, steps[static_cast<std::size_t>(at)].c_str()) || !exec(db, bump.c_str()) ||
          !exec(db, "COMMIT")) {
        std::string msg =
            name + ": migration to version " + std::to_string(at + 1) + ": " + sqlite3_errmsg(db);
        exec(db, "ROLLBACK");
        sqlite3_close(db);
        return refused(JournalStatus::Failed, msg);
      }
    }
    // An older program wrote a Save's end and its specimen's in two transactions; a kill
    // between them left the specimen open although saved. Nothing is lost when this fails
    // (another program holds the lock): such a specimen is never offered for resume.
    exec(db, read_sql::kMendSavedSpecimens);
    std::string why;
    if (!exec(db, "BEGIN IMMEDIATE")) return fault("identity");
    if (!placeInstance(db, hostPath, utcTimestamp(clock ? clock->utcSeconds() : 0.0), &why) ||
        !exec(db, "COMMIT")) {
      exec(db, "ROLLBACK");
      return fault("identity");
    }
  }

  JournalOpen r;
  r.status = JournalStatus::Ok;
  r.journal.reset(new Journal());
  Journal& j = *r.journal;
  j.db_ = db;
  j.path_ = hostPath;
  j.clock_ = clock;
  j.options_ = options;
  j.readOnly_ = readOnly;
  return r;
}

Journal::~Journal() {
  close();
}

void Journal::close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

int Journal::version() const {
  Stmt v(db_, "PRAGMA user_version");
  return v.row() ? v.whole(0) : -1;
}

bool Journal::takeFailureNotice() {
  bool n = noticePending_;
  noticePending_ = false;
  return n;
}

bool Journal::fail(const std::string& what) {
  lastError_ = path_ + ": " + what + ": " + errorOf(db_);
  if (!failing_) noticePending_ = true;
  failing_ = true;
  return false;
}

void Journal::noteRead(int rc) {
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) readError_ = path_ + ": read: " + errorOf(db_);
}

std::string Journal::now() const {
  return utcTimestamp(clock_ ? clock_->utcSeconds() : 0.0);
}

RowId Journal::resolve(RowId id) const {
  if (id >= 0) return id;
  auto it = written_.find(id);
  return it == written_.end() ? 0 : it->second;
}

std::optional<double> Journal::waitingSince() const {
  if (queue_.empty()) return std::nullopt;
  return queue_.front().since;
}

Journal::Outcome Journal::runWrite(const char* what, const std::function<bool()>& body,
                                   RowId creates) {
  if (!exec(db_, "BEGIN IMMEDIATE")) {
    if (isBusy(sqlite3_extended_errcode(db_))) return Outcome::Locked;
    fail(what);
    return Outcome::Failed;
  }
  made_ = 0;
  if (!body()) {
    fail(what);
    exec(db_, "ROLLBACK");
    return Outcome::Failed;
  }
  if (!exec(db_, "COMMIT")) {
    bool locked = isBusy(sqlite3_extended_errcode(db_));
    if (!locked) fail(what);
    exec(db_, "ROLLBACK");
    return locked ? Outcome::Locked : Outcome::Failed;
  }
  if (creates != 0) written_[creates] = made_;
  return Outcome::Written;
}

void Journal::flush(bool wait) {
  if (!db_ || failing_) return;
  if (!wait) sqlite3_busy_timeout(db_, 0);
  while (!queue_.empty()) {
    const Waiting& w = queue_.front();
    Outcome o = runWrite(w.what, w.body, w.creates);
    if (o == Outcome::Locked) break;
    if (o == Outcome::Failed) {
      queue_.clear();  // the journal is failing: what waited is lost with it
      break;
    }
    queue_.pop_front();
  }
  if (!wait) sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
}

bool Journal::event(const char* what, std::function<bool()> body, RowId creates) {
  if (!db_ || failing_ || readOnly_) {
    if (!failing_) {
      lastError_ = path_ + ": " + what + ": " + (readOnly_ ? "opened for reading" : "not open");
      noticePending_ = true;
      failing_ = true;
    }
    queue_.clear();  // closed under them: what waited is lost with the journal
    return false;
  }
  // Behind writes already waiting, never before them: the first write to meet the lock
  // waits the busy timeout, the ones after it not at all.
  bool first = queue_.empty();
  queue_.push_back({what, std::move(body), creates, clock_ ? clock_->now() : 0.0});
  flush(first);
  return !failing_;
}

void Journal::idle() {
  if (!db_ || failing_ || readOnly_) return;
  flush(false);
  if (!queue_.empty() || !checkpointDue_ || failing_) return;
  int logged = -1, copied = -1;
  sqlite3_busy_timeout(db_, 0);
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied);
  sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
  // Busy: a reader still holds an older part of the log; what could be copied was, the
  // rest waits for a later pass. Any other error is left to the close's own checkpoint.
  if (rc == SQLITE_OK || !isBusy(rc) || (logged >= 0 && copied == logged)) checkpointDue_ = false;
}

bool Journal::flushWaiting() {
  if (!db_ || failing_ || queue_.empty()) return queue_.empty();
  sqlite3_busy_timeout(db_, options_.endWaitMs);
  flush(true);
  if (db_) sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
  return queue_.empty();
}

bool Journal::retry() {
  if (healthy()) return true;
  close();
  JournalOpen again = openImpl(path_, clock_, options_, readOnly_);
  if (again.status != JournalStatus::Ok) {
    lastError_ = again.message;
    return false;
  }
  std::swap(db_, again.journal->db_);
  failing_ = false;
  noticePending_ = false;
  if (runId() == 0 && runStart_) {
    RunStart start = *runStart_;
    if (!startRun(start)) return false;
    if (runFiles_ && !setRunFiles(*runFiles_)) return false;
  }
  return true;
}

}  // namespace tarvo
