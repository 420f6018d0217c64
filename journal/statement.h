// The journal's own access to SQLite: a prepared statement and the few calls beside it.
// Only the journal's files include this; nothing outside journal/ speaks SQL.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "journal/journal.h"

namespace tarvo {

// A prepared statement with its parameters bound by position (1-based); values are never
// spliced into SQL text.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (db_) rc_ = sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr);
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const {
    return st_ != nullptr && (rc_ == SQLITE_OK || rc_ == SQLITE_ROW || rc_ == SQLITE_DONE);
  }
  int rc() const { return rc_; }

  Stmt& bind(int i, double v) { return check(sqlite3_bind_double(st_, i, v)); }
  Stmt& bind(int i, long long v) { return check(sqlite3_bind_int64(st_, i, v)); }
  Stmt& bind(int i, int v) { return check(sqlite3_bind_int64(st_, i, v)); }
  Stmt& bind(int i, bool v) { return check(sqlite3_bind_int(st_, i, v ? 1 : 0)); }
  Stmt& bind(int i, const std::string& v) {
    return check(sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  Stmt& bindBlob(int i, const std::string& v) {
    return check(sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  Stmt& bindNull(int i) { return check(sqlite3_bind_null(st_, i)); }
  Stmt& bind(int i, const std::optional<double>& v) { return v ? bind(i, *v) : bindNull(i); }
  Stmt& bind(int i, const std::optional<int>& v) { return v ? bind(i, *v) : bindNull(i); }
  Stmt& bindId(int i, RowId v) { return v ? bind(i, v) : bindNull(i); }
  Stmt& bindOptText(int i, const std::string& v) { return v.empty() ? bindNull(i) : bind(i, v); }
  // The program's enumerations are stored as their numbers, and read back by enumOf.
  template <class E>
  requires std::is_enum_v<E> Stmt& bind(int i, E v) { return bind(i, static_cast<int>(v)); }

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
  double real(int c) const { return sqlite3_column_double(st_, c); }
  long long integer(int c) const { return sqlite3_column_int64(st_, c); }
  int whole(int c) const { return static_cast<int>(sqlite3_column_int64(st_, c)); }
  std::optional<double> optReal(int c) const {
    return isNull(c) ? std::nullopt : std::optional<double>(real(c));
  }
  template <class E>
  E enumOf(int c) const {
    return static_cast<E>(whole(c));
  }
  std::optional<int> optWhole(int c) const {
    return isNull(c) ? std::nullopt : std::optional<int>(whole(c));
  }
  std::string text(int c) const {
    const void* p = sqlite3_column_blob(st_, c);
    int n = sqlite3_column_bytes(st_, c);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
             : std::string();
  }

 private:
  Stmt& check(int rc) {
    if (rc != SQLITE_OK && (rc_ == SQLITE_OK)) rc_ = rc;
    return *this;
  }
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

template <class Map>
auto Journal::allRows(Stmt& s, Map map) {
  std::vector<std::invoke_result_t<Map>> out;
  while (s.row()) out.push_back(map());
  noteRead(s.rc());
  return out;
}

template <class Map>
auto Journal::firstRow(Stmt& s, Map map) {
  using Row = std::optional<std::invoke_result_t<Map>>;
  if (!s.row()) {
    noteRead(s.rc());
    return Row();
  }
  return Row(map());
}

template <class Bind>
bool Journal::insert(const char* what, const char* sql, Bind bind, RowId* id) {
  RowId name = nextWaitingId_--;
  bool ok = event(
      what,
      [this, sql, bind] {
        Stmt s(db_, sql);
        // A binder that looks rows up first says whether it could.
        if constexpr (std::is_void_v<std::invoke_result_t<Bind, Stmt&>>)
          bind(s);
        else if (!bind(s))
          return false;
        if (!s.run()) return false;
        made_ = sqlite3_last_insert_rowid(db_);
        return true;
      },
      name);
  settleId(name, ok, id);
  return ok;
}

inline bool exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

inline std::string errorOf(sqlite3* db) {
  return db ? sqlite3_errmsg(db) : "not open";
}

inline bool isBusy(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace tarvo
