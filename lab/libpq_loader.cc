// Each libpq function that lab/ calls, defined here with libpq-fe.h's own signature (the
// compiler holds them to it) and forwarded to the same symbol of libpq.so.5, opened and looked
// up on first use. A function lab/ starts to call and that is missing here is a link error
// ("undefined reference to PQ..."): add its forwarder below.
//
// Without the library, a connection cannot be had: PQconnectdbParams gives nullptr,
// PQstatus CONNECTION_BAD and PQerrorMessage says which library could not be loaded and why,
// so `tarvo lab` reports it as it reports a server it cannot reach. A connection string still
// reads (as holding no options), so that the message is the loader's, not a parse error.
#include "lab/libpq_loader.h"

#include <libpq-fe.h>

#include <atomic>

#include "platform/shared_library.h"

namespace tarvo {

namespace {

std::string& fileToOpen() {
  static std::string file = libpqFileName();
  return file;
}

std::atomic<bool> opened{false};

struct Libpq {
  SharedLibrary* library = nullptr;
  std::string why;  // the message when it could not be loaded
};

// Opened once and kept open for the process: results and connections outlive any caller.
Libpq& libpq() {
  static Libpq* l = [] {
    opened = true;
    auto* made = new Libpq;
    made->library = new SharedLibrary(fileToOpen());
    if (!made->library->ok())
      made->why = "the PostgreSQL client library " + libpqFileName() +
                  " could not be loaded: " + made->library->error();
    return made;
  }();
  return *l;
}

void* lookUp(const char* name) {
  Libpq& l = libpq();
  return l.library->ok() ? l.library->symbol(name) : nullptr;
}

// The option list a connection string reads as when there is no library: none.
PQconninfoOption noOptions[1] = {};

}  // namespace

const std::string& libpqFileName() {
  static const std::string name = "libpq.so.5";
  return name;
}

bool openLibpqFromForTesting(const std::string& fileName) {
  if (opened) return false;
  fileToOpen() = fileName;
  return true;
}

}  // namespace tarvo

// The function's address in the library, looked up once; nullptr when it cannot be had.
#define TARVO_LIBPQ(name) \
  static auto* const f = reinterpret_cast<decltype(&::name)>(tarvo::lookUp(#name))

extern "C" {

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values,
                          int expand_dbname) {
  TARVO_LIBPQ(PQconnectdbParams);
  return f ? f(keywords, values, expand_dbname) : nullptr;
}

ConnStatusType PQstatus(const PGconn* conn) {
  TARVO_LIBPQ(PQstatus);
  return f ? f(conn) : CONNECTION_BAD;
}

char* PQerrorMessage(const PGconn* conn) {
  TARVO_LIBPQ(PQerrorMessage);
  if (f) return f(conn);
  return const_cast<char*>(tarvo::libpq().why.c_str());
}

void PQfinish(PGconn* conn) {
  TARVO_LIBPQ(PQfinish);
  if (f) f(conn);
}

PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
  TARVO_LIBPQ(PQconninfoParse);
  if (f) return f(conninfo, errmsg);
  if (errmsg) *errmsg = nullptr;
  return tarvo::noOptions;
}

void PQconninfoFree(PQconninfoOption* connOptions) {
  TARVO_LIBPQ(PQconninfoFree);
  if (connOptions != tarvo::noOptions && f) f(connOptions);
}

void PQfreemem(void* ptr) {
  TARVO_LIBPQ(PQfreemem);
  if (f) f(ptr);
}

// The rest take a connection or a result, which exist only if the library does.
PGresult* PQexec(PGconn* conn, const char* query) {
  TARVO_LIBPQ(PQexec);
  return f ? f(conn, query) : nullptr;
}

PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths,
                       const int* paramFormats, int resultFormat) {
  TARVO_LIBPQ(PQexecParams);
  return f ? f(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
               resultFormat)
           : nullptr;
}

void PQclear(PGresult* res) {
  TARVO_LIBPQ(PQclear);
  if (f) f(res);
}

ExecStatusType PQresultStatus(const PGresult* res) {
  TARVO_LIBPQ(PQresultStatus);
  return f ? f(res) : PGRES_FATAL_ERROR;
}

char* PQresultErrorMessage(const PGresult* res) {
  TARVO_LIBPQ(PQresultErrorMessage);
  return f ? f(res) : PQerrorMessage(nullptr);
}

char* PQresultErrorField(const PGresult* res, int fieldcode) {
  TARVO_LIBPQ(PQresultErrorField);
  return f ? f(res, fieldcode) : nullptr;
}

char* PQcmdTuples(PGresult* res) {
  TARVO_LIBPQ(PQcmdTuples);
  return f ? f(res) : nullptr;
}

int PQntuples(const PGresult* res) {
  TARVO_LIBPQ(PQntuples);
  return f ? f(res) : 0;
}

int PQnfields(const PGresult* res) {
  TARVO_LIBPQ(PQnfields);
  return f ? f(res) : 0;
}

char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
  TARVO_LIBPQ(PQgetvalue);
  return f ? f(res, tup_num, field_num) : nullptr;
}

int PQgetlength(const PGresult* res, int tup_num, int field_num) {
  TARVO_LIBPQ(PQgetlength);
  return f ? f(res, tup_num, field_num) : 0;
}

int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
  TARVO_LIBPQ(PQgetisnull);
  return f ? f(res, tup_num, field_num) : 1;
}

char* PQhost(const PGconn* conn) {
  TARVO_LIBPQ(PQhost);
  return f ? f(conn) : nullptr;
}

char* PQport(const PGconn* conn) {
  TARVO_LIBPQ(PQport);
  return f ? f(conn) : nullptr;
}

char* PQuser(const PGconn* conn) {
  TARVO_LIBPQ(PQuser);
  return f ? f(conn) : nullptr;
}

char* PQdb(const PGconn* conn) {
  TARVO_LIBPQ(PQdb);
  return f ? f(conn) : nullptr;
}

PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) {
  TARVO_LIBPQ(PQsetNoticeProcessor);
  return f ? f(conn, proc, arg) : nullptr;
}

}  // extern "C"
