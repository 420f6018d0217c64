// What a test reads straight from an SQLite file, outside the code under test, so a check
// does not lean on the reads it is checking.
#pragma once

#include <sqlite3.h>

#include <string>

namespace tarvo {

// The first column of the first row `sql` gives on the file at `path`, opened read-only;
// -1 when the query fails or gives no row.
inline long long scalar(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  long long n = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

}  // namespace tarvo
