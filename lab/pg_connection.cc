/*
 * Turns the operator's connection text into a checked libpq string, opens the connection and runs
 * statements, copying what comes back into plain strings. The constructor does not look for a
 * password, so that rule rests on labConnectionString having run first. Both exec and script hand
 * their raw result to outcome, which frees it. A failed statement replaces error_, while a
 * successful one leaves the earlier message standing.
 */
#include "lab/pg_connection.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace tarvo {

namespace {

std::string firstLine(const char* s) {
  std::string m = s ? s : "";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  // libpq's messages may span lines ("connection to server ... failed: FATAL: ..."); kept
  // whole but on one line.
  for (char& c : m)
    if (c == '\n' || c == '\t') c = ' ';
  return m;
}

// Owns res and clears it on both paths, after its text has been copied. A null res, as libpq gives
// when it cannot send the command, counts as a fatal error with the connection's message and an
// empty sqlstate.
PgResult outcome(PGresult* res, pg_conn* conn) {
  PgResult r;
  ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
  r.ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
  if (!r.ok) {
    r.error = firstLine(res ? PQresultErrorMessage(res) : PQerrorMessage(conn));
    if (r.error.empty()) r.error = firstLine(PQerrorMessage(conn));
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    r.sqlstate = state ? state : "";
  } else {
    for (int i = 0; i < PQntuples(res); ++i) {
      std::vector<std::optional<std::string>> row;
      // NULL is asked for separately because PQgetvalue gives an empty string for it, just as for
      // ''.
      for (int c = 0; c < PQnfields(res); ++c)
        row.push_back(
            PQgetisnull(res, i, c)
                ? std::nullopt
                : std::optional<std::string>(std::string(
                      PQgetvalue(res, i, c), static_cast<std::size_t>(PQgetlength(res, i, c)))));
      r.rows.push_back(std::move(row));
    }
    const char* n = PQcmdTuples(res);
    // PQcmdTuples gives "3" after an UPDATE of three rows but an empty string after CREATE TABLE,
    // which counts as 0.
    r.changed = n && *n ? std::atoll(n) : 0;
  }
  PQclear(res);
  return r;
}

// The server's notices ("skipping", "already exists") are no news to the operator.
void quiet(void*, const char*) {}

}  // namespace

std::optional<std::string> labConnectionString(const std::string& given, std::string* error) {
  std::string cs = given;
  bool uri = given.rfind("postgresql://", 0) == 0 || given.rfind("postgres://", 0) == 0;
  if (!given.empty() && !uri && given.find('=') == std::string::npos) cs = "service=" + given;
  char* why = nullptr;
  PQconninfoOption* opts = PQconninfoParse(cs.c_str(), &why);
  if (!opts) {
    if (error) *error = "cannot read the connection string: " + firstLine(why);
    PQfreemem(why);
    return std::nullopt;
  }
  bool password = false;
  // The parsed list, ended by a null keyword, has values only for what the string itself sets, so
  // PGPASSWORD in the environment does not trip this.
  for (PQconninfoOption* o = opts; o->keyword; ++o)
    if (std::string(o->keyword) == "password" && o->val && *o->val) password = true;
  PQconninfoFree(opts);
  if (password) {
    if (error)
      *error =
          "the connection string holds a password; give it in ~/.pgpass (or PGPASSFILE) or "
          "PGPASSWORD, never on the command line";
    return std::nullopt;
  }
  return cs;
}

PgConnection::PgConnection(const std::string& connectionString) {
  // A lab server that does not answer is told within seconds, unless the caller set a time:
  // the connection string comes last, so what it says wins.
  const char* timeout = std::getenv("PGCONNECT_TIMEOUT") ? nullptr : "10";
  const char* keys[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
  const char* values[] = {timeout, "tarvo", connectionString.c_str(), nullptr};
  // The 1 makes libpq expand dbname as a whole connection string; a null timeout is skipped,
  // leaving PGCONNECT_TIMEOUT in force.
  conn_ = PQconnectdbParams(keys, values, 1);
  if (conn_) {
    auto part = [](const char* s) { return std::string(s ? s : ""); };
    std::string host = part(PQhost(conn_));
    server_ = part(PQuser(conn_)) + "@" + (host.empty() ? "localhost" : host) + ":" +
              part(PQport(conn_)) + "/" + part(PQdb(conn_));
  } else {
    server_ = "the lab server";
  }
  // Without a connection the message is the client library's own (it may be missing).
  if (!ok()) error_ = firstLine(PQerrorMessage(conn_));
  if (conn_) PQsetNoticeProcessor(conn_, quiet, nullptr);
}

PgConnection::~PgConnection() {
  PQfinish(conn_);
}

bool PgConnection::ok() const {
  return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

bool PgConnection::broken() const {
  return !conn_ || PQstatus(conn_) == CONNECTION_BAD;
}

// The arrays point into params, which must stay unchanged until the call returns. libpq reads the
// lengths for binary values alone; the last 0 asks for text results.
PgResult PgConnection::exec(const std::string& sql, const std::vector<PgParam>& params) {
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const PgParam& p : params) {
    values.push_back(p.value ? p.value->data() : nullptr);
    lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
    formats.push_back(p.binary ? 1 : 0);
  }
  PgResult r = outcome(PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                    values.data(), lengths.data(), formats.data(), 0),
                       conn_);
  if (!r.ok) error_ = r.error;
  return r;
}

// PQexec accepts several statements separated by semicolons, where PQexecParams takes one. It
// stops at the first failure and returns the last result alone.
PgResult PgConnection::script(const std::string& sql) {
  PgResult r = outcome(PQexec(conn_, sql.c_str()), conn_);
  if (!r.ok) error_ = r.error;
  return r;
}

}  // namespace tarvo
