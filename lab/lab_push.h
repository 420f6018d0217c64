// A journal's rows into the lab database: the schema made or brought up to date, and the
// push of every row the lab has not acknowledged, in batches of one transaction each.
// Idempotent (a row already there is skipped by its key) and resumable: a batch cut short
// is rolled back by the server and sent again; a batch the server kept but the journal
// never acknowledged is skipped when sent again.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "lab/pg_connection.h"

namespace tarvo {

// The lab schema version this program writes.
int labSchemaVersion();

struct LabInit {
  bool ok = false;
  int from = 0, to = 0;  // the versions before and after
  std::string error;
};

// Creates the schema, or brings it to labSchemaVersion(); refuses a newer one.
LabInit initLab(PgConnection& c);

struct PushOptions {
  // The name the lab gives this folder's identities; empty: leave them as they are named.
  std::string instrument;
  int batchRows = 500;      // rows per transaction
  int statementRows = 100;  // rows per INSERT within one
  // Tests cut a push short here: after each INSERT of a batch (before its COMMIT), and
  // after each COMMIT (before the journal's acknowledgement).
  std::function<void(int batch, int statement)> afterStatement;
  std::function<void(int batch)> afterCommit;
};

struct TablePush {
  std::string table;
  long long sent = 0, alreadyThere = 0;
};

struct PushReport {
  bool ok = false;
  std::string lab;  // the lab's identity
  std::vector<TablePush> tables;
  long long sent = 0, alreadyThere = 0;
  int batches = 0;
  std::string error;  // what failed; the server is named by the caller
};

PushReport pushJournal(Journal& journal, PgConnection& c, const PushOptions& options = {});

// A journal text as the lab keeps it: as it is when it is UTF-8 without NUL (PostgreSQL's
// text holds nothing else) or backslash, else escaped as `tarvo journal` prints it.
std::string labText(const std::string& s);
// A text as the lab keeps it back to the journal's.
std::string fromLabText(const std::string& s);
// A JSON text of the journal's (row_changes.vals, as SQLite's json_object writes it) as the
// lab keeps it: valid JSON still, each of its strings holding the labText of the journal's.
// Escaping the whole text instead would break the JSON at a quote or a stray byte, and every
// read through the lab's views with it. Text that is not such JSON is given labText.
std::string labJsonText(const std::string& json);

}  // namespace tarvo
