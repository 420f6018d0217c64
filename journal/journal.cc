/*
 * Opens or refuses a SQLite journal file, brings it to the newest schema, then writes events to it
 * and reads them back. Writes go through event into a queue that flush empties in order, one
 * transaction per entry. A lock held by another program leaves entries queued for a later pass,
 * while any other failure drops the queue and stops writing until retry reopens the file. A row
 * still waiting is known by a negative id, which resolve translates when a write runs. Reads go
 * straight to the database, so waiting rows do not show in them.
 */
#include "journal/journal.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace tarvo {

namespace {

// A prepared statement with its parameters bound by position (1-based); values are never
// spliced into SQL text.
class Stmt {
 public:
  // Without a connection rc_ keeps its initial SQLITE_ERROR, so ok() is false and row() and run()
  // do nothing. That lets version() and the reads be called on a closed journal.
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (db_) rc_ = sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr);
  }
  ~Stmt() { sqlite3_finalize(st_); }
  // A copy would finalize the same statement twice.
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // SQLITE_ROW and SQLITE_DONE count as good because rc_ also holds the result of the last step.
  bool ok() const {
    return st_ != nullptr && (rc_ == SQLITE_OK || rc_ == SQLITE_ROW || rc_ == SQLITE_DONE);
  }
  int rc() const { return rc_; }

  Stmt& bind(int i, double v) { return check(sqlite3_bind_double(st_, i, v)); }
  Stmt& bind(int i, long long v) { return check(sqlite3_bind_int64(st_, i, v)); }
  Stmt& bind(int i, int v) { return check(sqlite3_bind_int64(st_, i, v)); }
  Stmt& bind(int i, bool v) { return check(sqlite3_bind_int(st_, i, v ? 1 : 0)); }
  Stmt& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may be a temporary that is
    // gone before the statement runs.
    return check(sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  Stmt& bindBlob(int i, const std::string& v) {
    return check(sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  Stmt& bindNull(int i) { return check(sqlite3_bind_null(st_, i)); }
  Stmt& bind(int i, const std::optional<double>& v) { return v ? bind(i, *v) : bindNull(i); }
  Stmt& bind(int i, const std::optional<int>& v) { return v ? bind(i, *v) : bindNull(i); }
  // Row ids start at 1, so 0 stands for "no row" and is stored as NULL. Use this for links that
  // may be absent; a plain bind would store the 0.
  Stmt& bindId(int i, RowId v) { return v ? bind(i, v) : bindNull(i); }
  Stmt& bindOptText(int i, const std::string& v) { return v.empty() ? bindNull(i) : bind(i, v); }

  // One step; true on a row. A statement that had an error stays failed.
  bool row() {
    if (!ok()) return false;
    rc_ = sqlite3_step(st_);
    return rc_ == SQLITE_ROW;
  }
  // Runs a statement that returns no rows; true when it completed.
  bool run() {
    if (!ok()) return false;
    rc_ = sqlite3_step(st_);
    return rc_ == SQLITE_DONE;
  }

  bool isNull(int c) const { return sqlite3_column_type(st_, c) == SQLITE_NULL; }
  // SQLite returns 0 for a NULL read as a number. Where NULL has to be told from zero, use optReal
  // or optWhole.
  double real(int c) const { return sqlite3_column_double(st_, c); }
  long long integer(int c) const { return sqlite3_column_int64(st_, c); }
  int whole(int c) const { return static_cast<int>(sqlite3_column_int64(st_, c)); }
  std::optional<double> optReal(int c) const {
    return isNull(c) ? std::nullopt : std::optional<double>(real(c));
  }
  std::optional<int> optWhole(int c) const {
    return isNull(c) ? std::nullopt : std::optional<int>(whole(c));
  }
  std::string text(int c) const {
    // Reads by length instead of up to a zero byte, so the same function serves text columns and
    // the stored file bytes. NULL comes back as an empty string.
    const void* p = sqlite3_column_blob(st_, c);
    int n = sqlite3_column_bytes(st_, c);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
             : std::string();
  }

 private:
  Stmt& check(int rc) {
    // Keeps the first error. A later successful bind in the chain cannot hide it, and the
    // statement is then not run with a value missing.
    if (rc != SQLITE_OK && (rc_ == SQLITE_OK)) rc_ = rc;
    return *this;
  }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

bool exec(sqlite3* db, const char* sql) {
  // sqlite3_exec runs all statements in the string and stops at the first error, so one migration
  // step may hold several.
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// SQLite keeps just the latest error of a connection, so this has to be called before a ROLLBACK
// or another call replaces it.
std::string errorOf(sqlite3* db) {
  return db ? sqlite3_errmsg(db) : "not open";
}

bool isBusy(int rc) {
  // The low byte of an extended code is its primary code. SQLITE_BUSY_SNAPSHOT, 517, gives 517 &
  // 0xff = 5, which is SQLITE_BUSY.
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Days since 1970-01-01 to the civil date (proleptic Gregorian).
void civilFromDays(long long z, int& y, int& m, int& d) {
  // Moves the origin to 1 March of year 0, which puts the leap day at the end of a counted year.
  // Day 0 becomes 719468, which gives era 4, year of era 369, day of year 306 and month index 10:
  // 1 January, and since that month belongs to the next civil year, 1970.
  z += 719468;
  // An era is 400 years, or 146097 days. The correction for negative values makes the division
  // round down, where C++ would round towards zero.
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

// Both tables are indexed by the enum's value, and toText and the two functions below rely on
// that. The words are also what the file stores and what the SQL compares with, so neither the
// order nor the spelling can change freely.
const char* kSpecimenStates[] = {"open", "saved", "killed", "abandoned"};
const char* kSaveStates[] = {"begun", "record_written", "report_written", "done", "failed"};

SaveState saveStateFrom(const std::string& s) {
  for (int i = 0; i < 5; ++i)
    if (s == kSaveStates[i]) return static_cast<SaveState>(i);
  // An unknown word is read as an ended state, here and for specimens below.
  return SaveState::Failed;
}
SpecimenState specimenStateFrom(const std::string& s) {
  for (int i = 0; i < 4; ++i)
    if (s == kSpecimenStates[i]) return static_cast<SpecimenState>(i);
  return SpecimenState::Killed;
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
  // The transaction holds one snapshot, so the version and the table count describe the same state
  // of the file even if another program is writing.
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
    // Folds the codes of an ordinary step into SQLITE_OK, so the caller has a single value to test
    // for success.
    if (p.rc != SQLITE_OK && p.rc != SQLITE_ROW && p.rc != SQLITE_DONE)
      p.error = errorOf(db);
    else
      p.rc = SQLITE_OK;
  }
  // Both statements were finalized at the end of the block above, so this ends the read and the
  // caller can close the connection; sqlite3_close refuses while a statement is alive.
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
  // An empty folder gives the bare file name, relative to the working directory. "/data" and
  // "/data/" lead to the same path.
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
  // Rounds to whole milliseconds before splitting, so that 0.9996 s becomes 1.000 s and not a
  // fraction of 1000 ms.
  long long ms = std::llround(utcSeconds * 1000.0);
  // Rounds down for times before 1970 as well. At -1 ms this gives second -1 and 999 ms, then day
  // -1 and second 86399 of it: 1969-12-31T23:59:59.999Z.
  long long secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  int milli = static_cast<int>(ms - secs * 1000);
  long long days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
  int sod = static_cast<int>(secs - days * 86400);
  int y, m, d;
  civilFromDays(days, y, m, d);
  char buf[40];
  // The fixed width makes timestamps sort as text in time order for years 0 to 9999. The queries
  // that compare or order by these columns depend on it.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", y, m, d, sod / 3600,
                sod / 60 % 60, sod % 60, milli);
  return buf;
}

const char* toText(SpecimenState s) {
  return kSpecimenStates[static_cast<int>(s)];
}
const char* toText(SaveState s) {
  return kSaveStates[static_cast<int>(s)];
}

// The journal keeps a pointer to the clock, so the clock must outlive it.
JournalOpen Journal::open(const std::string& hostPath, const Clock& clock, JournalOptions options) {
  return openImpl(hostPath, &clock, options, false);
}

JournalOpen Journal::openReadOnly(const std::string& hostPath, JournalOptions options) {
  return openImpl(hostPath, nullptr, options, true);
}

// Shared by both ways of opening and by retry. It looks at the file, refuses what is not ours or
// not usable, opens it properly, migrates it if writing is allowed and only then builds the
// Journal. Each refusal carries a status and a message for the operator, and no journal.
JournalOpen Journal::openImpl(const std::string& hostPath, const Clock* clock,
                              JournalOptions options, bool readOnly) {
  const std::vector<std::string>& steps =
      options.migrations ? *options.migrations : journalMigrations();
  // The schema version is the number of steps applied, so adding a step to the end of the list
  // raises it by one. Steps already in use must keep their place.
  const int latest = static_cast<int>(steps.size());
  const std::string& name = hostPath;

  // First look with a read-only connection, which can change nothing in the file (it
  // cannot even checkpoint a write-ahead log): only a journal of ours, at our version or an
  // older one, is opened for writing.
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  bool exists = rc == SQLITE_OK;
  // For writing, a failed look is not the end: the file may simply not exist yet, and the second
  // open creates it.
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
    // A newer program may have changed tables in ways this one does not know, so the file is not
    // opened for writing or for reading.
    if (p.version > latest)
      return refused(JournalStatus::NewerVersion,
                     name + " is from a newer version (" + std::to_string(p.version) +
                         ", this program knows " + std::to_string(latest) + "); left as it is");
    // No version of ours is negative: user_version is any 32-bit number another program set.
    if (p.version < 0 || (p.version == 0 && p.objects > 0))
      return refused(JournalStatus::NotADatabase,
                     name + " is a database of another program; left as it is");
    // A read-only connection cannot migrate, and the queries here name columns an older file may
    // lack.
    if (readOnly && p.version < latest)
      return refused(JournalStatus::Failed, name + " is at version " + std::to_string(p.version) +
                                                "; the program brings it to version " +
                                                std::to_string(latest) + " at its next start");
  } else {
    sqlite3_close(db);
    db = nullptr;
  }

  // The create flag lets a first start make the file. It then has version 0 and no tables, and
  // goes through all steps below.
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
    // The code and the message are read before the connection is closed, since they belong to it.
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
    // In write-ahead mode this syncs the log at every commit, so a committed event also survives a
    // power cut.
    if (!exec(db, "PRAGMA synchronous = FULL")) return fault("synchronous");
    // Forward, one version per transaction; the version is read again inside each, in case
    // another program migrated meanwhile.
    for (;;) {
      // Takes the write lock before the version is read, so no other program can migrate between
      // the reading and the step.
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
      // Ends the loop. A file at version 3 with 5 steps known runs steps[3], then steps[4], and
      // arrives here with 5. A new file starts from steps[0].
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
      // The step and its version number are committed together. A kill in between leaves the file
      // at the old version, and the step is run again at the next start.
      if (!exec(db, steps[static_cast<std::size_t>(at)].c_str()) || !exec(db, bump.c_str()) ||
          !exec(db, "COMMIT")) {
        // Composed before the ROLLBACK, which would replace the error text.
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
    exec(db,
         "UPDATE specimens SET state = 'saved', "
         "ended_at = (SELECT v.ended_at FROM saves v WHERE v.specimen_id = specimens.id AND "
         "v.state = 'done' ORDER BY v.id DESC LIMIT 1), "
         "ended_run_id = (SELECT v.ended_run_id FROM saves v WHERE v.specimen_id = specimens.id "
         "AND v.state = 'done' ORDER BY v.id DESC LIMIT 1) "
         "WHERE state = 'open' AND id IN (SELECT specimen_id FROM saves WHERE state = 'done')");
  }

  JournalOpen r;
  r.status = JournalStatus::Ok;
  r.journal.reset(new Journal());
  Journal& j = *r.journal;
  // From here the Journal owns the connection and closes it in its destructor.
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
  // Cleared so that a second close, such as the destructor after a failed retry, does nothing.
  db_ = nullptr;
}

int Journal::version() const {
  Stmt v(db_, "PRAGMA user_version");
  return v.row() ? v.whole(0) : -1;
}

// Hands out the notice once: the flag is cleared by reading it, and fail sets it again only after
// the journal has recovered in between.
bool Journal::takeFailureNotice() {
  bool n = noticePending_;
  noticePending_ = false;
  return n;
}

bool Journal::fail(const std::string& what) {
  lastError_ = path_ + ": " + what + ": " + errorOf(db_);
  // The notice is raised on the change from working to failing. Further errors replace lastError_
  // without another notice.
  if (!failing_) noticePending_ = true;
  failing_ = true;
  return false;
}

// Records a read error without making the journal fail: writing goes on. The read functions return
// what they had so far, so a short or empty result can also mean an error, which readError_ then
// shows.
void Journal::noteRead(int rc) {
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) readError_ = path_ + ": read: " + errorOf(db_);
}

std::string Journal::now() const {
  return utcTimestamp(clock_ ? clock_->utcSeconds() : 0.0);
}

// Turns an id a caller holds into the file's id. Positive ids and 0 pass unchanged; a negative
// name is looked up among the rows written since. A name not found gives 0, which is no row's id.
RowId Journal::resolve(RowId id) const {
  if (id >= 0) return id;
  auto it = written_.find(id);
  return it == written_.end() ? 0 : it->second;
}

std::optional<double> Journal::waitingSince() const {
  if (queue_.empty()) return std::nullopt;
  // Entries are added at the back and removed at the front, so the first one has waited longest.
  return queue_.front().since;
}

// Runs one body as one transaction. The result separates a lock, after which the same body can run
// again, from a real failure. A body may therefore run more than once and must not leave effects
// outside the database that a second run would spoil.
Journal::Outcome Journal::runWrite(const char* what, const std::function<bool()>& body,
                                   RowId creates) {
  if (!exec(db_, "BEGIN IMMEDIATE")) {
    if (isBusy(sqlite3_extended_errcode(db_))) return Outcome::Locked;
    fail(what);
    return Outcome::Failed;
  }
  made_ = 0;
  if (!body()) {
    // fail comes first because the ROLLBACK would overwrite the SQLite error it reports.
    fail(what);
    exec(db_, "ROLLBACK");
    return Outcome::Failed;
  }
  if (!exec(db_, "COMMIT")) {
    // The commit can meet a lock as well. The rollback below then undoes the body's work, so
    // running it again does not add the rows twice.
    bool locked = isBusy(sqlite3_extended_errcode(db_));
    if (!locked) fail(what);
    exec(db_, "ROLLBACK");
    return locked ? Outcome::Locked : Outcome::Failed;
  }
  // Recorded after the commit, so written_ names only rows that are really in the file.
  if (creates != 0) written_[creates] = made_;
  return Outcome::Written;
}

void Journal::flush(bool wait) {
  if (!db_ || failing_) return;
  // With no timeout a held lock is reported at once, and the caller is not held up. The normal
  // timeout is put back at the end.
  if (!wait) sqlite3_busy_timeout(db_, 0);
  while (!queue_.empty()) {
    const Waiting& w = queue_.front();
    Outcome o = runWrite(w.what, w.body, w.creates);
    // Stops at the first locked write instead of trying the next, because later entries may refer
    // to the rows of earlier ones.
    if (o == Outcome::Locked) break;
    if (o == Outcome::Failed) {
      queue_.clear();  // the journal is failing: what waited is lost with it
      break;
    }
    queue_.pop_front();
  }
  if (!wait) sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
}

// The single way in for writes. True means the event was accepted, and it may still be waiting for
// a lock; false means the journal is failing and the event is lost. A read-only or closed journal
// enters the failing state on the first attempt, with one notice.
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
  // The body moves into the queue even when it can run at once, so direct and delayed writes take
  // the same path and keep their order.
  queue_.push_back({what, std::move(body), creates, clock_ ? clock_->now() : 0.0});
  flush(first);
  return !failing_;
}

template <class Bind>
bool Journal::insert(const char* what, const char* sql, Bind bind, RowId* id) {
  // Reserved before the write is tried, so the row has a name to be known by if the lock is held.
  RowId name = nextWaitingId_--;
  bool ok = event(
      what,
      [this, sql, bind] {
        Stmt s(db_, sql);
        bind(s);
        if (!s.run()) return false;
        // Read inside the transaction, right after the insert. runWrite links it to the name when
        // the commit succeeds.
        made_ = sqlite3_last_insert_rowid(db_);
        return true;
      },
      name);
  RowId given = ok ? name : 0;
  // Written at once: the caller gets the file's id and the negative one is never seen.
  if (auto it = written_.find(name); it != written_.end()) {
    given = it->second;
    // Safe to drop, as no caller knows the negative name. A row that is still waiting has no entry
    // yet; it gets one when it is written, and that entry stays for resolve.
    written_.erase(it);
  }
  if (id) *id = given;
  return ok;
}

// Meant for quiet moments: it tries the waiting writes without blocking, then does a checkpoint if
// a finished save asked for one. While writes are still waiting the checkpoint is put off.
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
  // Gives the waiting writes one longer chance at the lock, for use at the end, when no later pass
  // will come. The usual timeout is restored afterwards.
  sqlite3_busy_timeout(db_, options_.endWaitMs);
  flush(true);
  if (db_) sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
  return queue_.empty();
}

bool Journal::retry() {
  if (healthy()) return true;
  // The old connection is closed before the file is opened again. If that fails, the journal stays
  // closed and retry can be called again later.
  close();
  JournalOpen again = openImpl(path_, clock_, options_, readOnly_);
  if (again.status != JournalStatus::Ok) {
    lastError_ = again.message;
    return false;
  }
  // The old handle is null after close(), so the temporary journal is left with null and its
  // destructor does not close the connection taken here.
  std::swap(db_, again.journal->db_);
  failing_ = false;
  noticePending_ = false;
  // Without a run in the file, later rows would have nothing to belong to, so the start and the
  // files are written again from the remembered copies. This follows the clearing of failing_,
  // because event refuses writes while it is set.
  if (runId() == 0 && runStart_) {
    RunStart start = *runStart_;
    if (!startRun(start)) return false;
    if (runFiles_ && !setRunFiles(*runFiles_)) return false;
  }
  return true;
}

// ---- Writes ------------------------------------------------------------------------------
// Each body owns copies of what it writes and looks the run's and other rows' ids up when it
// runs: a write that waited may refer to rows that were waiting too.

bool Journal::startRun(const RunStart& run) {
  runStart_ = run;
  std::string at = now();
  RowId name = nextWaitingId_--;
  bool ok = event(
      "run start",
      [this, run, at] {
        Stmt s(db_,
               "INSERT INTO runs (started_at, program_version, working_folder, simulated) "
               "VALUES (?, ?, ?, ?)");
        s.bind(1, at).bind(2, run.programVersion).bind(3, run.workingFolder).bind(4, run.simulated);
        if (!s.run()) return false;
        made_ = sqlite3_last_insert_rowid(db_);
        for (const PortRecord& p : run.ports) {
          Stmt q(db_,
                 "INSERT INTO run_ports (run_id, at, port, device_path, by_id_name) "
                 "VALUES (?, ?, ?, ?, ?)");
          q.bind(1, made_)
              .bind(2, at)
              .bind(3, p.port)
              .bind(4, p.devicePath)
              .bindOptText(5, p.byIdName);
          if (!q.run()) return false;
        }
        return true;
      },
      name);
  // Either the file's id or the negative name; the bodies below resolve it each time they run, so
  // both work.
  if (ok) runId_ = written_.count(name) ? written_[name] : name;
  return ok;
}

bool Journal::setRunFiles(const RunFiles& files) {
  runFiles_ = files;
  return event("run files", [this, files] {
    Stmt s(db_, "UPDATE runs SET data_folder = ?, data_file = ?, report_file = ? WHERE id = ?");
    s.bind(1, files.dataFolder).bind(2, files.dataFile).bind(3, files.reportFile);
    s.bind(4, resolve(runId_));
    return s.run() && sqlite3_changes(db_) == 1;
  });
}

bool Journal::endRun() {
  std::string at = now();
  return event("run end", [this, at] {
    Stmt s(db_, "UPDATE runs SET ended_at = ? WHERE id = ?");
    s.bind(1, at).bind(2, resolve(runId_));
    return s.run() && sqlite3_changes(db_) == 1;
  });
}

bool Journal::addCalibration(const CalibrationEvent& e) {
  std::string at = now();
  return insert("calibration",
                "INSERT INTO calibrations (run_id, at, speed, reply, gain, phase, accepted) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                [this, e, at](Stmt& s) {
                  s.bind(1, resolve(runId_)).bind(2, at).bind(3, e.speed).bind(4, e.reply);
                  s.bind(5, e.gain).bind(6, e.phase).bind(7, e.accepted);
                });
}

bool Journal::addHolderCorrection(const HolderCorrectionEvent& e) {
  std::string at = now();
  // More pairs than the table has columns for are reported as a failed write instead of losing the
  // surplus.
  if (e.pairs.size() > 3) return event("holder correction", [] { return false; });
  return insert(
      "holder correction",
      "INSERT INTO holder_corrections (run_id, at, holder_type, pairs, pair1_a, pair1_b, "
      "pair2_a, pair2_b, pair3_a, pair3_b, accepted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      [this, e, at](Stmt& s) {
        s.bind(1, resolve(runId_))
            .bind(2, at)
            .bind(3, e.holderType)
            .bind(4, static_cast<int>(e.pairs.size()));
        for (std::size_t i = 0; i < 3; ++i) {
          int col = 5 + static_cast<int>(2 * i);
          if (i < e.pairs.size()) {
            s.bind(col, e.pairs[i][0]).bind(col + 1, e.pairs[i][1]);
          } else {
            s.bindNull(col).bindNull(col + 1);
          }
        }
        s.bind(11, e.accepted);
      });
}

bool Journal::addSettingChange(const std::string& name, const std::string& oldValue,
                               const std::string& newValue) {
  std::string at = now();
  return insert("setting change",
                "INSERT INTO setting_changes (run_id, at, name, old_value, new_value) "
                "VALUES (?, ?, ?, ?, ?)",
                [this, at, name, oldValue, newValue](Stmt& s) {
                  s.bind(1, resolve(runId_)).bind(2, at).bind(3, name).bind(4, oldValue);
                  s.bind(5, newValue);
                });
}

bool Journal::addConfigSave(const std::string& bytes, bool ok) {
  std::string at = now();
  return insert("configuration save",
                "INSERT INTO config_saves (run_id, at, content, ok) VALUES (?, ?, ?, ?)",
                [this, at, bytes, ok](Stmt& s) {
                  s.bind(1, resolve(runId_)).bind(2, at).bindBlob(3, bytes).bind(4, ok);
                });
}

bool Journal::startSpecimen(const SpecimenStart& sp, RowId& id) {
  std::string at = now();
  return insert(
      "specimen",
      "INSERT INTO specimens (run_id, at, name, note, input_way, "
      "angle1_text, angle1, angle2_text, angle2, foliation_azimuth_text, foliation_azimuth, "
      "foliation_dip_text, foliation_dip, lineation_trend_text, lineation_trend, "
      "lineation_plunge_text, lineation_plunge, p1, p2, p3, p4, tectonic_mode, volume, "
      "holder_type, shape, speed, gain, phase, standard_holder_a, standard_holder_b, "
      "auto1_a, auto1_b, auto2_a, auto2_b, auto3_a, auto3_b, positions, state) VALUES "
      "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'open')",
      [this, sp, at](Stmt& s) {
        int c = 1;
        // Numbers the parameters in calling order, so this sequence, the INSERT's column list and
        // the readers' kSpecimenColumns must change together.
        auto put = [&](const auto& v) { s.bind(c++, v); };
        put(resolve(runId_));
        put(at);
        put(sp.name);
        put(sp.note);
        put(sp.inputWay);
        for (const EnteredAngle& a : sp.angles) {
          put(a.text);
          put(a.value);
        }
        for (double p : sp.orientationParams) put(p);
        put(sp.tectonicMode);
        put(sp.volume);
        put(sp.holderType);
        put(sp.shape);
        put(sp.speed);
        put(sp.gain);
        put(sp.phase);
        put(sp.standardHolder[0]);
        put(sp.standardHolder[1]);
        for (const auto& pair : sp.autoHolder) {
          put(pair[0]);
          put(pair[1]);
        }
        s.bind(c++, sp.positions);
      },
      &id);
}

bool Journal::setSpecimenState(RowId specimen, SpecimenState state) {
  std::string at = now();
  return event("specimen state", [this, specimen, state, at] {
    Stmt s(db_, "UPDATE specimens SET state = ?, ended_at = ?, ended_run_id = ? WHERE id = ?");
    s.bind(1, std::string(toText(state)));
    if (state == SpecimenState::Open)
      s.bindNull(2).bindNull(3);
    else
      s.bind(2, at).bind(3, resolve(runId_));
    s.bind(4, resolve(specimen));
    return s.run() && sqlite3_changes(db_) == 1;
  });
}

bool Journal::setSpecimenPositions(RowId specimen, int positions) {
  return event("specimen positions", [this, specimen, positions] {
    Stmt s(db_, "UPDATE specimens SET positions = ? WHERE id = ?");
    s.bind(1, positions).bind(2, resolve(specimen));
    return s.run() && sqlite3_changes(db_) == 1;
  });
}

bool Journal::addReading(const ReadingEvent& r, RowId* id) {
  std::string at = now();
  return insert(
      "reading",
      "INSERT INTO readings (run_id, at, specimen_id, position, repetition, reply, range, "
      "before_1, before_2, after_1, after_2, stored) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      [this, r, at](Stmt& s) {
        s.bind(1, resolve(runId_)).bind(2, at).bind(3, resolve(r.specimen)).bind(4, r.position);
        s.bind(5, r.repetition);
        s.bind(6, r.reply).bind(7, r.range).bind(8, r.before1).bind(9, r.before2);
        s.bind(10, r.after1).bind(11, r.after2).bind(12, r.stored);
      },
      id);
}

bool Journal::addResult(const ResultEvent& r, RowId& id) {
  std::string at = now();
  return insert(
      "result",
      "INSERT INTO results (run_id, at, specimen_id, x, y, z, exponent, modulus, precision, "
      "deviation, dec_specimen, inc_specimen, dec_geographic, inc_geographic, dec_tilt, "
      "inc_tilt, dec_full, inc_full) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?)",
      [this, r, at](Stmt& s) {
        s.bind(1, resolve(runId_)).bind(2, at).bind(3, resolve(r.specimen)).bind(4, r.x);
        s.bind(5, r.y).bind(6, r.z);
        s.bind(7, r.exponent).bind(8, r.modulus).bind(9, r.precision).bind(10, r.deviation);
        for (int i = 0; i < 4; ++i) s.bind(11 + 2 * i, r.dec[i]).bind(12 + 2 * i, r.inc[i]);
      },
      &id);
}

bool Journal::beginSave(const SaveBegin& b, RowId& id) {
  std::string at = now();
  return insert(
      "save begun",
      "INSERT INTO saves (run_id, at, specimen_id, result_id, data_path, report_path, "
      "record_number, record, report_block, data_length_before, report_length_before, "
      "state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'begun')",
      [this, b, at](Stmt& s) {
        s.bind(1, resolve(runId_)).bind(2, at).bind(3, resolve(b.specimen));
        s.bindId(4, resolve(b.result)).bind(5, b.dataPath);
        s.bind(6, b.reportPath).bind(7, b.recordNumber).bindBlob(8, b.record);
        s.bindBlob(9, b.reportBlock).bind(10, b.dataLengthBefore).bind(11, b.reportLengthBefore);
      },
      &id);
}

bool Journal::setSaveState(RowId save, SaveState state, const std::string& why) {
  std::string at = now();
  return event("save state", [this, save, state, why, at] {
    const char* sql = nullptr;
    switch (state) {
      case SaveState::Begun:
        sql = "UPDATE saves SET state = ?, why = ? WHERE id = ?";
        break;
      case SaveState::RecordWritten:
        sql = "UPDATE saves SET state = ?, why = ?, record_written_at = ? WHERE id = ?";
        break;
      case SaveState::ReportWritten:
        sql = "UPDATE saves SET state = ?, why = ?, report_written_at = ? WHERE id = ?";
        break;
      case SaveState::Done:
      case SaveState::Failed:
        sql = "UPDATE saves SET state = ?, why = ?, ended_at = ?, ended_run_id = ? WHERE id = ?";
        break;
    }
    Stmt s(db_, sql);
    s.bind(1, std::string(toText(state))).bindOptText(2, why);
    int c = 3;
    if (state != SaveState::Begun) s.bind(c++, at);
    if (state == SaveState::Done || state == SaveState::Failed) s.bindId(c++, resolve(runId_));
    s.bind(c, resolve(save));
    // An UPDATE that finds no row is no error to SQLite, so the count is what reveals an unknown
    // save.
    if (!s.run() || sqlite3_changes(db_) != 1) return false;
    // The steps before Done, and Failed, leave the specimen's row alone: its state changes here
    // only when the save is complete.
    if (state != SaveState::Done) return true;
    // The Save's end is its specimen's: both or neither, so that no kill between two
    // writes leaves a saved specimen open.
    Stmt p(db_,
           "UPDATE specimens SET state = 'saved', ended_at = ?, ended_run_id = ? "
           "WHERE id = (SELECT specimen_id FROM saves WHERE id = ?)");
    p.bind(1, at).bindId(2, resolve(runId_)).bind(3, resolve(save));
    if (!p.run() || sqlite3_changes(db_) != 1) return false;
    checkpointDue_ = true;
    return true;
  });
}

// ---- Reads -------------------------------------------------------------------------------

std::vector<PendingSave> Journal::pendingSaves() {
  // Collects the saves that were begun and neither finished nor given up, in the order they began,
  // with the bytes and file lengths stored by beginSave.
  std::vector<PendingSave> out;
  Stmt s(db_,
         "SELECT s.id, s.specimen_id, s.result_id, s.run_id, p.name, s.data_path, s.report_path, "
         "s.record_number, s.record, s.report_block, s.data_length_before, "
         "s.report_length_before, s.state, s.at FROM saves s JOIN specimens p "
         "ON p.id = s.specimen_id WHERE s.state NOT IN ('done', 'failed') ORDER BY s.id");
  while (s.row()) {
    PendingSave p;
    p.id = s.integer(0);
    p.specimen = p.bytes.specimen = s.integer(1);
    p.result = p.bytes.result = s.isNull(2) ? 0 : s.integer(2);
    p.run = s.integer(3);
    p.specimenName = s.text(4);
    p.bytes.dataPath = s.text(5);
    p.bytes.reportPath = s.text(6);
    p.bytes.recordNumber = s.whole(7);
    // Stored as a blob; text() takes it by length, so the bytes come back unchanged.
    p.bytes.record = s.text(8);
    p.bytes.reportBlock = s.text(9);
    p.bytes.dataLengthBefore = s.integer(10);
    p.bytes.reportLengthBefore = s.integer(11);
    p.state = saveStateFrom(s.text(12));
    p.begunAt = s.text(13);
    out.push_back(std::move(p));
  }
  noteRead(s.rc());
  return out;
}

std::vector<StoredReading> Journal::readings(RowId specimen) {
  std::vector<StoredReading> out;
  Stmt s(db_,
         "SELECT id, at, position, repetition, reply, range, before_1, before_2, after_1, "
         "after_2, stored FROM readings WHERE specimen_id = ? ORDER BY id");
  // Takes the file's own id without resolving it; a negative name matches no reading.
  s.bind(1, specimen);
  while (s.row()) {
    StoredReading r;
    r.id = s.integer(0);
    r.at = s.text(1);
    r.reading.specimen = specimen;
    r.reading.position = s.whole(2);
    r.reading.repetition = s.whole(3);
    r.reading.reply = s.text(4);
    r.reading.range = s.optWhole(5);
    r.reading.before1 = s.optReal(6);
    r.reading.before2 = s.optReal(7);
    r.reading.after1 = s.optReal(8);
    r.reading.after2 = s.optReal(9);
    r.reading.stored = s.integer(10) != 0;
    out.push_back(std::move(r));
  }
  noteRead(s.rc());
  return out;
}

namespace {

// The specimen's columns in the order readSpecimenColumns takes them.
constexpr const char* kSpecimenColumns[] = {"name",
                                            "note",
                                            "input_way",
                                            "angle1_text",
                                            "angle1",
                                            "angle2_text",
                                            "angle2",
                                            "foliation_azimuth_text",
                                            "foliation_azimuth",
                                            "foliation_dip_text",
                                            "foliation_dip",
                                            "lineation_trend_text",
                                            "lineation_trend",
                                            "lineation_plunge_text",
                                            "lineation_plunge",
                                            "p1",
                                            "p2",
                                            "p3",
                                            "p4",
                                            "tectonic_mode",
                                            "volume",
                                            "holder_type",
                                            "shape",
                                            "speed",
                                            "gain",
                                            "phase",
                                            "standard_holder_a",
                                            "standard_holder_b",
                                            "auto1_a",
                                            "auto1_b",
                                            "auto2_a",
                                            "auto2_b",
                                            "auto3_a",
                                            "auto3_b",
                                            "positions"};

// "p.name, p.note, ..." for a table named by the prefix ("p.") or none ("").
std::string specimenColumns(const std::string& prefix) {
  std::string out;
  for (const char* c : kSpecimenColumns) out += (out.empty() ? "" : ", ") + prefix + c;
  return out;
}

// Reads the specimen columns starting at column c.
SpecimenStart readSpecimenColumns(Stmt& s, int c) {
  // The order below repeats kSpecimenColumns, which names 35 columns. A query that starts them at
  // column 26 has them at 26 to 60, so callers put them last in the SELECT.
  SpecimenStart sp;
  sp.name = s.text(c++);
  sp.note = s.text(c++);
  sp.inputWay = s.text(c++);
  for (EnteredAngle& a : sp.angles) {
    a.text = s.text(c++);
    a.value = s.real(c++);
  }
  for (double& p : sp.orientationParams) p = s.real(c++);
  sp.tectonicMode = s.whole(c++);
  sp.volume = s.real(c++);
  sp.holderType = s.whole(c++);
  sp.shape = s.whole(c++);
  sp.speed = s.whole(c++);
  sp.gain = s.real(c++);
  sp.phase = s.real(c++);
  sp.standardHolder[0] = s.real(c++);
  sp.standardHolder[1] = s.real(c++);
  for (auto& pair : sp.autoHolder) {
    pair[0] = s.real(c++);
    pair[1] = s.real(c++);
  }
  sp.positions = s.whole(c++);
  return sp;
}

}  // namespace

std::optional<OpenSpecimen> Journal::lastOpenSpecimen() {
  const std::string sql = "SELECT id, run_id, at, " + specimenColumns("") +
                          " FROM specimens WHERE state = 'open' AND run_id IS NOT ? "
                          "AND id NOT IN (SELECT specimen_id FROM saves WHERE state = 'done') "
                          "ORDER BY id DESC LIMIT 1";
  Stmt s(db_, sql.c_str());
  // With no run yet the parameter is NULL, and "run_id IS NOT NULL" lets the specimens of all runs
  // through. A plain != would compare with NULL and find none.
  s.bindId(1, resolve(runId_));
  if (!s.row()) {
    noteRead(s.rc());
    return std::nullopt;
  }
  OpenSpecimen o;
  o.id = s.integer(0);
  o.run = s.integer(1);
  o.startedAt = s.text(2);
  o.specimen = readSpecimenColumns(s, 3);
  // A second query, made after the specimen is known, gives the readings taken so far in the order
  // they were stored.
  o.readings = readings(o.id);
  return o;
}

// Returns the run's data file with the highest record number completed in it, counted over all
// runs that wrote to that path. With records 1 to 3 done and 4 failed the number is 3; with none
// done it is 0. A run without a data file gives nothing.
std::optional<std::pair<std::string, int>> Journal::dataFileOfRun(RowId run) {
  Stmt s(db_, "SELECT data_file FROM runs WHERE id = ? AND data_file IS NOT NULL");
  s.bindId(1, resolve(run));
  if (!s.row()) {
    noteRead(s.rc());
    return std::nullopt;
  }
  std::string file = s.text(0);
  Stmt m(db_,
         "SELECT coalesce(max(record_number), 0) FROM saves WHERE data_path = ? AND "
         "state = 'done'");
  m.bind(1, file);
  if (!m.row()) {
    noteRead(m.rc());
    return std::nullopt;
  }
  return std::make_pair(file, static_cast<int>(m.integer(0)));
}

std::optional<SettingChange> Journal::unsavedSettingChange(const std::string& name) {
  // A save in the same millisecond counts as after: then the file may hold the value.
  Stmt s(db_,
         "SELECT c.run_id, c.at, c.old_value, c.new_value FROM setting_changes c "
         "WHERE c.id = (SELECT max(id) FROM setting_changes WHERE name = ?) "
         "AND NOT EXISTS (SELECT 1 FROM config_saves v WHERE v.ok AND v.at >= c.at)");
  // Looks at the latest change of this setting alone. A change at 10:00 with the last good save at
  // 09:59 is returned; a good save at 10:01 means the file holds it, and nothing is returned.
  s.bind(1, name);
  if (!s.row()) {
    noteRead(s.rc());
    return std::nullopt;
  }
  SettingChange c;
  c.run = s.integer(0);
  c.at = s.text(1);
  c.oldValue = s.text(2);
  c.newValue = s.text(3);
  return c;
}

std::vector<SavedResult> Journal::savedResults(const JournalFilter& f) {
  std::vector<SavedResult> out;
  const std::string sql =
      "SELECT v.id, v.ended_at, v.record_number, v.data_path, v.report_path, p.id, p.at, "
      "t.id, t.x, t.y, t.z, t.exponent, t.modulus, t.precision, t.deviation, t.dec_specimen, "
      "t.inc_specimen, t.dec_geographic, t.inc_geographic, t.dec_tilt, t.inc_tilt, t.dec_full, "
      "t.inc_full, r.id, r.program_version, r.simulated, " +
      specimenColumns("p.") +
      " FROM saves v JOIN specimens p ON p.id = v.specimen_id JOIN results t ON t.id = "
      "v.result_id JOIN runs r ON r.id = v.run_id WHERE v.state = 'done' AND v.ended_at >= ? "
      "AND (? = '' OR p.name = ? COLLATE NOCASE) ORDER BY v.ended_at, v.id";
  Stmt s(db_, sql.c_str());
  s.bind(1, f.since).bind(2, f.specimen).bind(3, f.specimen);
  // Runs parallel to out, so that runs[i] is the run of out[i] when the ports are added below.
  std::vector<RowId> runs;
  while (s.row()) {
    SavedResult r;
    r.saveId = s.integer(0);
    r.savedAt = s.text(1);
    r.recordNumber = s.whole(2);
    r.dataPath = s.text(3);
    r.reportPath = s.text(4);
    r.specimenId = r.result.specimen = s.integer(5);
    r.startedAt = s.text(6);
    r.resultId = s.integer(7);
    r.result.x = s.real(8);
    r.result.y = s.real(9);
    r.result.z = s.real(10);
    r.result.exponent = s.real(11);
    r.result.modulus = s.real(12);
    r.result.precision = s.real(13);
    r.result.deviation = s.real(14);
    for (int i = 0; i < 4; ++i) {
      r.result.dec[i] = s.optReal(15 + 2 * i);
      r.result.inc[i] = s.optReal(16 + 2 * i);
    }
    runs.push_back(s.integer(23));
    r.programVersion = s.text(24);
    r.simulated = s.integer(25) != 0;
    // The specimen's columns follow the 26 fixed ones, 0 to 25. A column added before them shifts
    // this number.
    r.specimen = readSpecimenColumns(s, 26);
    out.push_back(std::move(r));
  }
  noteRead(s.rc());
  // Many steps share a run: its ports are read once.
  std::map<RowId, std::vector<PortRecord>> portsOfRun;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // try_emplace reports whether the run is new to the map. Just then its ports are queried; a
    // run without ports keeps an empty list and is not asked for again.
    auto [it, fresh] = portsOfRun.try_emplace(runs[i]);
    if (fresh) {
      Stmt ports(db_,
                 "SELECT port, device_path, by_id_name FROM run_ports WHERE run_id = ? "
                 "ORDER BY id");
      ports.bind(1, runs[i]);
      while (ports.row()) it->second.push_back({ports.text(0), ports.text(1), ports.text(2)});
      noteRead(ports.rc());
    }
    out[i].ports = it->second;
  }
  return out;
}

std::vector<SpecimenSummary> Journal::specimens(const JournalFilter& f) {
  std::vector<SpecimenSummary> out;
  Stmt s(db_,
         "SELECT p.id, p.at, p.name, p.note, p.positions, p.state, "
         "(SELECT count(DISTINCT position) FROM readings r WHERE r.specimen_id = p.id AND "
         "r.stored), "
         "t.modulus, t.dec_specimen, t.inc_specimen, t.dec_geographic, t.inc_geographic, "
         "t.dec_tilt, t.inc_tilt, t.dec_full, t.inc_full, v.state, v.record_number, t.exponent "
         "FROM specimens p "
         "LEFT JOIN results t ON t.id = (SELECT max(id) FROM results WHERE specimen_id = p.id) "
         "LEFT JOIN saves v ON v.id = (SELECT max(id) FROM saves WHERE specimen_id = p.id) "
         "WHERE p.at >= ? AND (? = '' OR p.name = ? COLLATE NOCASE) ORDER BY p.at, p.id");
  // The results and saves are joined from the left by their highest id, so a specimen without
  // either is still listed, and one measured or saved again shows the latest.
  s.bind(1, f.since).bind(2, f.specimen).bind(3, f.specimen);
  while (s.row()) {
    SpecimenSummary r;
    r.id = s.integer(0);
    r.at = s.text(1);
    r.name = s.text(2);
    r.note = s.text(3);
    r.positions = s.whole(4);
    r.state = specimenStateFrom(s.text(5));
    r.positionsStored = s.whole(6);
    // Results keep the modulus on the readings' common exponent; the summary is in A/m.
    std::optional<double> mantissa = s.optReal(7), exponent = s.optReal(18);
    // A stored modulus of 1.5 with exponent -3 becomes 0.0015 A/m. When no result exists both are
    // NULL and the modulus stays unset.
    if (mantissa && exponent) r.modulus = *mantissa * std::pow(10.0, *exponent);
    for (int i = 0; i < 4; ++i) {
      r.dec[i] = s.optReal(8 + 2 * i);
      r.inc[i] = s.optReal(9 + 2 * i);
    }
    r.saveState = s.text(16);
    r.recordNumber = s.optWhole(17);
    out.push_back(std::move(r));
  }
  noteRead(s.rc());
  return out;
}

std::vector<InstrumentEntry> Journal::instrumentHistory(const JournalFilter& f) {
  std::vector<InstrumentEntry> out;
  // Merges two tables into one timeline, so both halves must supply the same 15 columns, with NULL
  // or a constant where one has no such value. At equal times calibrations come first, then the
  // lower id.
  Stmt s(db_,
         "SELECT at, 1, speed, gain, phase, 0, NULL, NULL, NULL, NULL, NULL, NULL, accepted, "
         "reply, id FROM calibrations WHERE at >= ? "
         "UNION ALL SELECT at, 0, holder_type, NULL, NULL, pairs, pair1_a, pair1_b, pair2_a, "
         "pair2_b, pair3_a, pair3_b, accepted, '', id FROM holder_corrections WHERE at >= ? "
         "ORDER BY 1, 2 DESC, 15");
  s.bind(1, f.since).bind(2, f.since);
  while (s.row()) {
    InstrumentEntry e;
    e.at = s.text(0);
    e.calibration = s.integer(1) != 0;
    e.speedOrHolder = s.whole(2);
    e.gain = s.optReal(3);
    e.phase = s.optReal(4);
    int pairs = s.whole(5);
    // Takes as many pairs as the row says it has, and at most the three there are columns for:
    // pair 0 from columns 6 and 7, pair 2 from 10 and 11. A calibration row has 0 pairs.
    for (int i = 0; i < pairs && i < 3; ++i)
      e.pairs.push_back({s.real(6 + 2 * i), s.real(7 + 2 * i)});
    e.accepted = s.integer(12) != 0;
    e.reply = s.text(13);
    out.push_back(std::move(e));
  }
  noteRead(s.rc());
  return out;
}

}  // namespace tarvo
