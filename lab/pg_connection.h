// A connection to the lab's PostgreSQL server through libpq, as its users expect: a
// connection URI, key=value pairs or a service name (pg_service.conf), with the rest from
// libpq's own environment (PGHOST, PGSERVICE, PGPASSFILE, PGSSLMODE ...). A password is
// taken only from ~/.pgpass, PGPASSFILE or PGPASSWORD, never from the command line.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace tarvo {

// What `tarvo lab` was given, as libpq's connection string: a URI or key=value pairs as they
// are, a bare word as "service=WORD", nothing as "" (libpq's environment alone). Nullopt,
// with *error, when it holds a password or cannot be read as a connection string.
std::optional<std::string> labConnectionString(const std::string& given, std::string* error);

// One parameter: nullopt for NULL; `binary` for bytes (bytea), else text.
struct PgParam {
  std::optional<std::string> value;
  bool binary = false;
};

// A statement's outcome: its rows as text (nullopt for NULL), the rows it changed, and
// on failure libpq's message and the SQLSTATE.
struct PgResult {
  bool ok = false;
  std::vector<std::vector<std::optional<std::string>>> rows;
  long long changed = 0;
  std::string error, sqlstate;
};

class PgConnection {
 public:
  // Connects; check ok() and error().
  explicit PgConnection(const std::string& connectionString);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  bool ok() const;
  // "USER@HOST:PORT/DATABASE", never the password: how every message names the server.
  const std::string& server() const { return server_; }
  // Why the connection failed, or why the last statement did.
  const std::string& error() const { return error_; }
  // Every value a bound parameter ($1, $2 ...).
  PgResult exec(const std::string& sql, const std::vector<PgParam>& params = {});
  // Several statements of the program's own, no values: the schema's scripts.
  PgResult script(const std::string& sql);
  // The connection is gone (the server went down, the network was cut).
  bool broken() const;

 private:
  pg_conn* conn_ = nullptr;
  std::string server_, error_;
};

}  // namespace tarvo
