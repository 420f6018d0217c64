// The journal as a lab database receives it: the tables and columns sent, the rows read in
// id order, the lab's acknowledgements, and the identity rows are written under.
#include <sqlite3.h>

#include <filesystem>
#include <initializer_list>

#include "journal/instance.h"
#include "journal/journal.h"
#include "journal/statement.h"
#include "platform/file_io.h"
#include "platform/host_name.h"
#include "text/number_text.h"

namespace tarvo {

namespace {

// Works only inside a SELECT that calls the sent table t, as labRows() does. It turns the row's
// instance_id, a number local to one journal file, into the uuid that still means the same row
// after the file is copied.
constexpr const char* kInstanceOfRow =
    "(SELECT i.uuid FROM instances i WHERE i.id = t.instance_id)";

// The t. prefix ties the name to the table being sent. The name goes out as the column name and is
// read unchanged from the journal, so one string serves both.
LabColumn col(const char* name, LabKind kind) {
  return {name, kind, std::string("t.") + name};
}

// The instance and id of the row, its run, then its own columns.
LabTable table(const char* name, bool ofRun, std::initializer_list<LabColumn> own) {
  // Position matters here: instance is column 0 and id is column 1, and labRows() takes the row's
  // id from column 1. A table built by hand must keep the same two in front.
  LabTable t{name, {{"instance", LabKind::Text, kInstanceOfRow}, col("id", LabKind::Integer)}};
  if (ofRun) {
    // Tables passed with ofRun false lack these two columns or list their own: interpretations
    // brings its own at, while runs is itself the run and has started_at.
    t.columns.push_back(col("run_id", LabKind::Integer));
    t.columns.push_back(col("at", LabKind::Text));
  }
  t.columns.insert(t.columns.end(), own);
  return t;
}

// A reference to a row that may belong to an older instance (a specimen resumed in a copy).
LabColumn instanceOf(const char* name, const char* column, const char* target) {
  // For ("specimen", "specimen_id", "specimens") this gives a column specimen_instance that looks
  // up the specimens row whose id is t.specimen_id and returns the uuid of that row's instance.
  // The inner names r and i keep clear of the outer t. A null reference, or one whose row is not
  // found, yields null.
  return {std::string(name) + "_instance", LabKind::Text,
          std::string("(SELECT i.uuid FROM ") + target +
              " r JOIN instances i ON i.id = r.instance_id WHERE r.id = t." + column + ")"};
}

// Shorthand for a run of Real columns whose sent name equals the journal's column name.
std::vector<LabColumn> reals(std::initializer_list<const char*> names) {
  std::vector<LabColumn> v;
  for (const char* n : names) v.push_back(col(n, LabKind::Real));
  return v;
}

// Takes the table by value and appends to that copy, so the caller must use the returned table.
// The new columns land after those already there, which is why columns that follow the reals are
// pushed in separate steps below.
LabTable withReals(LabTable t, std::initializer_list<const char*> names) {
  for (LabColumn& c : reals(names)) t.columns.push_back(std::move(c));
  return t;
}

}  // namespace

const std::vector<LabTable>& labTables() {
  using K = LabKind;
  // Built once, on the first call, and kept until the program ends, so references to the list and
  // to its tables stay valid for callers.
  static const std::vector<LabTable> tables = [] {
    std::vector<LabTable> v;
    // Written out instead of going through table(), because a row here is an identity: its uuid is
    // its own column and is not reached through instance_id. The parent is sent as a uuid too, and
    // is null when parent_id is null.
    LabTable instances{
        "instances",
        {{"instance", K::Text, "t.uuid"},
         col("id", K::Integer),
         col("at", K::Text),
         {"parent", K::Text, "(SELECT p.uuid FROM instances p WHERE p.id = t.parent_id)"},
         col("host", K::Text),
         col("path", K::Text)}};
    v.push_back(instances);
    v.push_back(table("runs", false,
                      {col("started_at", K::Text), col("program_version", K::Text),
                       col("working_folder", K::Text), col("simulated", K::Integer)}));
    v.push_back(
        table("run_ports", true,
              {col("port", K::Text), col("device_path", K::Text), col("by_id_name", K::Text)}));
    v.push_back(table("calibrations", true,
                      {col("speed", K::Integer), col("reply", K::Text), col("gain", K::Real),
                       col("phase", K::Real), col("accepted", K::Integer)}));
    // The pairs are reals that sit between integer columns, so accepted is added only after
    // withReals() returns.
    LabTable holder = withReals(table("holder_corrections", true,
                                      {col("holder_type", K::Integer), col("pairs", K::Integer)}),
                                {"pair1_a", "pair1_b", "pair2_a", "pair2_b", "pair3_a", "pair3_b"});
    holder.columns.push_back(col("accepted", K::Integer));
    v.push_back(holder);
    v.push_back(
        table("setting_changes", true,
              {col("name", K::Text), col("old_value", K::Text), col("new_value", K::Text)}));
    v.push_back(table("config_saves", true, {col("content", K::Blob), col("ok", K::Integer)}));
    LabTable specimens = table(
        "specimens", true, {col("name", K::Text), col("note", K::Text), col("input_way", K::Text)});
    // Each name gives two columns side by side, the text and the number: angle1 yields angle1_text
    // as Text and then angle1 as Real.
    for (const char* a : {"angle1", "angle2", "foliation_azimuth", "foliation_dip",
                          "lineation_trend", "lineation_plunge"}) {
      specimens.columns.push_back(
          {std::string(a) + "_text", K::Text, std::string("t.") + a + "_text"});
      specimens.columns.push_back(col(a, K::Real));
    }
    specimens = withReals(specimens, {"p1", "p2", "p3", "p4"});
    specimens.columns.push_back(col("tectonic_mode", K::Integer));
    specimens.columns.push_back(col("volume", K::Real));
    for (const char* n : {"holder_type", "shape", "speed"})
      specimens.columns.push_back(col(n, K::Integer));
    specimens =
        withReals(specimens, {"gain", "phase", "standard_holder_a", "standard_holder_b", "auto1_a",
                              "auto1_b", "auto2_a", "auto2_b", "auto3_a", "auto3_b"});
    v.push_back(specimens);
    // specimen_id alone could be mistaken for a row of the instance that wrote the reading, so
    // specimen_instance travels beside it. With the four leading columns from table(), it is
    // column 5.
    LabTable readings =
        table("readings", true,
              {col("specimen_id", K::Integer), instanceOf("specimen", "specimen_id", "specimens"),
               col("position", K::Integer), col("repetition", K::Integer), col("reply", K::Text),
               col("range", K::Integer)});
    readings = withReals(readings, {"before_1", "before_2", "after_1", "after_2"});
    readings.columns.push_back(col("stored", K::Integer));
    v.push_back(readings);
    v.push_back(withReals(
        table("results", true,
              {col("specimen_id", K::Integer), instanceOf("specimen", "specimen_id", "specimens")}),
        {"x", "y", "z", "exponent", "modulus", "precision", "deviation", "dec_specimen",
         "inc_specimen", "dec_geographic", "inc_geographic", "dec_tilt", "inc_tilt", "dec_full",
         "inc_full"}));
    // A save points at two rows, a specimen and a result, and each reference has its own instance
    // column, since the two may have been written under different identities.
    v.push_back(table(
        "saves", true,
        {col("specimen_id", K::Integer), instanceOf("specimen", "specimen_id", "specimens"),
         col("result_id", K::Integer), instanceOf("result", "result_id", "results"),
         col("data_path", K::Text), col("report_path", K::Text), col("record_number", K::Integer),
         col("record", K::Blob), col("report_block", K::Blob),
         col("data_length_before", K::Integer), col("report_length_before", K::Integer)}));
    LabTable interpretations =
        table("interpretations", false,
              {col("at", K::Text), col("specimen", K::Text), col("data_file", K::Text),
               col("system", K::Text), col("kind", K::Text), col("first_note", K::Text),
               col("last_note", K::Text), col("step_min", K::Real), col("step_max", K::Real),
               col("step_unit", K::Text), col("n", K::Integer)});
    interpretations = withReals(interpretations, {"dec", "inc", "mad", "dang"});
    interpretations.columns.push_back(col("comment", K::Text));
    interpretations.columns.push_back(col("supersedes", K::Integer));
    // supersedes refers to another row of this same table, so the replaced interpretation is also
    // named by id and instance together.
    interpretations.columns.push_back(instanceOf("supersedes", "supersedes", "interpretations"));
    v.push_back(interpretations);
    LabTable tries =
        table("position_tries", true,
              {col("specimen_id", K::Integer), instanceOf("specimen", "specimen_id", "specimens"),
               col("reading_id", K::Integer), instanceOf("reading", "reading_id", "readings"),
               col("position", K::Integer), col("try", K::Integer)});
    v.push_back(withReals(tries, {"m1", "m2", "exponent"}));
    v.push_back(withReals(
        table("specimen_checks", true,
              {col("specimen_id", K::Integer), instanceOf("specimen", "specimen_id", "specimens"),
               col("result_id", K::Integer), instanceOf("result", "result_id", "results")}),
        {"holder_ratio", "noise_ratio"}));
    // v.back() is the specimen_checks table pushed just above; another push_back in between would
    // give these two columns to the wrong table.
    v.back().columns.push_back(col("weak", K::Integer));
    v.back().columns.push_back(col("readings_verdict", K::Text));
    LabTable drift =
        withReals(table("drift_checks", true, {col("subject", K::Text), col("quantity", K::Text)}),
                  {"value", "median", "spread"});
    for (LabColumn c :
         {col("history", K::Integer), col("flagged", K::Integer), col("line", K::Text)})
      drift.columns.push_back(c);
    v.push_back(drift);
    // Two identities appear in these rows: instance comes from the change row's own instance_id,
    // row_instance from its row_instance_id, which goes with table_name and row_id to name the
    // changed row.
    v.push_back(table("row_changes", false,
                      {col("table_name", K::Text),
                       col("row_id", K::Integer),
                       {"row_instance", K::Text,
                        "(SELECT i.uuid FROM instances i WHERE i.id = t.row_instance_id)"},
                       col("vals", K::Json)}));
    return v;
  }();
  return tables;
}

// The newest row is the current identity, because placeInstance() only appends. The result is an
// empty string when the table has no rows.
std::string Journal::instanceId() {
  Stmt s(db_, "SELECT uuid FROM instances ORDER BY id DESC LIMIT 1");
  return s.row() ? s.text(0) : std::string();
}

// Reads one page of rows with an id above after. To go on, a caller passes the last returned id as
// the next after; as the rows come in id order, none is skipped or repeated among those already
// there.
std::vector<LabRow> Journal::labRows(const LabTable& table, RowId after, int limit) {
  // The names and expressions are the program's own (labTables()), never input.
  std::string sql = "SELECT ";
  // The select list follows table.columns exactly, so result column i belongs to table.columns[i]
  // all through the reading below.
  for (std::size_t i = 0; i < table.columns.size(); ++i)
    sql += (i ? ", " : "") + table.columns[i].expr;
  // The alias t is required: the column expressions and their subqueries refer to it.
  sql += " FROM " + table.name + " t WHERE t.id > ? ORDER BY t.id LIMIT ?";
  Stmt s(db_, sql.c_str());
  s.bind(1, after).bind(2, limit);
  return allRows(s, [&] {
    LabRow r;
    r.id = s.integer(1);
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      int c = static_cast<int>(i);
      // Checked before the kind, because SQLite reads a null as 0 when asked for a number. The
      // empty entry keeps null apart from zero and from empty text, and keeps values in step with
      // the columns.
      if (s.isNull(c)) {
        r.values.emplace_back();
        continue;
      }
      // Values leave here as text whatever their kind, so a receiver must look at
      // table.columns[i].kind to tell the integer 12 from the text 12.
      switch (table.columns[i].kind) {
        case LabKind::Integer:
          r.values.emplace_back(std::to_string(s.integer(c)));
          break;
        case LabKind::Real:
          r.values.emplace_back(shortestText(s.real(c)));
          break;
        case LabKind::Text:
        case LabKind::Json:
        case LabKind::Blob:
          r.values.emplace_back(s.text(c));
          break;
      }
    }
    return r;
  });
}

// Gives 0 when this lab has not acknowledged anything in this table. Passed to labRows() as after,
// that starts from the first row, since ids that SQLite assigns start at 1.
RowId Journal::labAcknowledged(const std::string& lab, const std::string& table) {
  Stmt s(db_, "SELECT last_id FROM lab_acks WHERE lab = ? AND table_name = ?");
  s.bind(1, lab).bind(2, table);
  return firstRow(s, [&] { return s.integer(0); }).value_or(0);
}

// One row is kept per lab and table, and the upsert needs a unique key on that pair. Taking max()
// means a late or repeated acknowledgement cannot move the mark back: with 7 stored, 5 leaves 7
// and 9 makes it 9. The time is renewed in either case.
bool Journal::acknowledge(const std::string& lab, const std::string& table, RowId lastId) {
  Stmt s(db_,
         "INSERT INTO lab_acks (lab, table_name, last_id, at) VALUES (?, ?, ?, ?) "
         "ON CONFLICT (lab, table_name) DO UPDATE SET last_id = max(last_id, excluded.last_id), "
         "at = excluded.at");
  s.bind(1, lab).bind(2, table).bind(3, lastId).bind(4, now());
  if (s.run()) return true;
  // Set only on failure; a success leaves an earlier message in place.
  lastError_ = path_ + ": acknowledgement: " + errorOf(db_);
  return false;
}

// Adds up, over the tables sent, the rows above each table's mark. A table with ids 1 to 5 and a
// mark of 3 adds 2. Rows at or below the mark count as received, so a lab must acknowledge an id
// only once it holds the rows before it.
long long Journal::labBacklog(const std::string& lab) {
  long long n = 0;
  for (const LabTable& t : labTables()) {
    std::string sql = "SELECT count(*) FROM " + t.name + " WHERE id > ?";
    Stmt s(db_, sql.c_str());
    s.bind(1, labAcknowledged(lab, t.name));
    n += firstRow(s, [&] { return s.integer(0); }).value_or(0);
  }
  return n;
}

// A lab appears here once it has acknowledged something; one that has never done so is absent.
std::vector<std::string> Journal::labsPushedTo() {
  Stmt s(db_, "SELECT DISTINCT lab FROM lab_acks ORDER BY lab");
  return allRows(s, [&] { return s.text(0); });
}

// Lists the identities recorded at the same host and path as the newest one, itself included,
// oldest first. IS is used instead of = so that two nulls match. Rows with no host are included
// too, as they cannot be told to belong elsewhere.
std::vector<std::string> Journal::instancesHere() {
  Stmt s(
      db_,
      "SELECT i.uuid FROM instances i, (SELECT host, path FROM instances ORDER BY id DESC "
      "LIMIT 1) n WHERE (i.host IS n.host AND i.path IS n.path) OR i.host IS NULL ORDER BY i.id");
  return allRows(s, [&] { return s.text(0); });
}

// Compares the file's device and inode with those of the newest instance and adds an instance when
// they differ. A copy is a new file with its own inode, so it gets a new identity, while a rename
// within one file system keeps the old one. True also covers the cases with nothing to do; false
// means the insert failed.
bool placeInstance(sqlite3* db, const std::string& path, const std::string& at,
                   std::string* error) {
  std::optional<FileIdentity> here = fileIdentity(path);
  if (!here) return true;  // nothing to compare with; the rows keep the identity they had
  long long lastId = 0;
  {
    // The inner block destroys this statement before the insert, so no read of instances is still
    // open then.
    Stmt last(db, "SELECT id, device, inode FROM instances ORDER BY id DESC LIMIT 1");
    if (!last.row()) return true;  // a schema without identities (a test's own migrations)
    lastId = last.integer(0);
    // A null device or inode counts as no match, where reading it unchecked would give 0. The
    // casts undo the signed storage used in the insert: a value above the signed range is stored
    // as a negative number and compares equal again once cast back.
    if (!last.isNull(1) && !last.isNull(2) &&
        static_cast<unsigned long long>(last.integer(1)) == here->device &&
        static_cast<unsigned long long>(last.integer(2)) == here->inode)
      return true;
  }
  // First use of this file: a new journal, an older one just migrated, or a copy. Its rows
  // from now on take an identity of their own; the rows it holds keep theirs.
  Stmt add(db,
           "WITH r(h) AS (SELECT lower(hex(randomblob(16)))) "
           "INSERT INTO instances (at, uuid, parent_id, host, path, device, inode) "
           "SELECT ?, substr(h, 1, 8) || '-' || substr(h, 9, 4) || '-' || substr(h, 13, 4) || "
           "'-' || substr(h, 17, 4) || '-' || substr(h, 21), ?, ?, ?, ?, ? FROM r");
  std::error_code ec;
  // The resolved path gives one spelling for a file reached through links or relative names, which
  // matters because instancesHere() compares paths as text. If resolving fails, ec is set without
  // a throw and the path is stored as given.
  std::string where = std::filesystem::canonical(path, ec).string();
  // The uuid is made in the SQL and takes no bind: 16 random bytes become 32 hex digits, cut
  // 8-4-4-4-12. The former newest instance is bound as parent, which links a copy to its origin.
  add.bind(1, at).bind(2, lastId).bind(3, hostName()).bind(4, ec ? path : where);
  add.bind(5, static_cast<long long>(here->device)).bind(6, static_cast<long long>(here->inode));
  if (add.run()) return true;
  if (error) *error = errorOf(db);
  return false;
}

}  // namespace tarvo
