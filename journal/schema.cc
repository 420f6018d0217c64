// The journal's schema, one script per version. Never edit a step once released: a
// journal in the field is at some version and only the steps after it run on it.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "journal/journal.h"

namespace tarvo {

namespace {

// These write part of the identity step below: once it is released they stay as they are,
// as its text would.

// `sql` with each "$NAME" of `values` replaced by its text.
std::string filledIn(std::string sql,
                     std::initializer_list<std::pair<std::string, std::string>> values) {
  for (const auto& [name, text] : values)
    for (std::size_t at = sql.find(name); at != std::string::npos;
         at = sql.find(name, at + text.size()))
      sql.replace(at, name.size(), text);
  return sql;
}

// Which journal wrote each row of `table`: instance 1 for the rows already there, the newest
// identity for a new row that names none.
std::string rowIdentity(const std::string& table) {
  return filledIn(R"sql(ALTER TABLE $TABLE ADD COLUMN instance_id INTEGER;
UPDATE $TABLE SET instance_id = 1;
CREATE TRIGGER $TABLE_instance AFTER INSERT ON $TABLE WHEN NEW.instance_id IS NULL BEGIN
  UPDATE $TABLE SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
)sql",
                  {{"$TABLE", table}});
}

// The values of `table` that change in place, appended to row_changes as a JSON object of
// `columns`: by trigger at each insert and each change, and once now for the rows there.
std::string rowChanges(const std::string& table, const std::vector<std::string>& columns) {
  std::string list, values, newValues;
  for (const std::string& c : columns) {
    const std::string comma = list.empty() ? "" : ", ";
    list += comma + c;
    values += comma + "'" + c + "', " + c;
    newValues += comma + "'" + c + "', NEW." + c;
  }
  return filledIn(
      R"sql(CREATE TRIGGER $TABLE_inserted AFTER INSERT ON $TABLE BEGIN
  INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  VALUES ((SELECT max(id) FROM instances), '$TABLE', NEW.id, coalesce(NEW.instance_id, (SELECT max(id) FROM instances)),
          json_object($NEW_VALUES));
END;
CREATE TRIGGER $TABLE_changed AFTER UPDATE OF $COLUMNS ON $TABLE BEGIN
  INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  VALUES ((SELECT max(id) FROM instances), '$TABLE', NEW.id, coalesce(NEW.instance_id, (SELECT max(id) FROM instances)),
          json_object($NEW_VALUES));
END;
INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  SELECT 1, '$TABLE', id, 1, json_object($VALUES) FROM $TABLE ORDER BY id;
)sql",
      {{"$TABLE", table}, {"$COLUMNS", list}, {"$NEW_VALUES", newValues}, {"$VALUES", values}});
}

// Every table names its rows' identity; these four also change in place.
std::string identityTriggers() {
  std::string sql;
  for (const char* t :
       {"runs", "run_ports", "calibrations", "holder_corrections", "setting_changes",
        "config_saves", "specimens", "readings", "results", "saves", "interpretations",
        "position_tries", "specimen_checks", "drift_checks"})
    sql += rowIdentity(t);
  sql += rowChanges("position_tries", {"departure", "verdict", "why"});
  sql += rowChanges("runs", {"ended_at", "data_folder", "data_file", "report_file"});
  sql += rowChanges("specimens", {"state", "ended_at", "ended_run_id", "positions"});
  sql += rowChanges("saves", {"state", "why", "record_written_at", "report_written_at", "ended_at",
                              "ended_run_id"});
  return sql;
}

}  // namespace

const std::vector<std::string>& journalMigrations() {
  static const std::vector<std::string> steps = {
      // Version 1.
      R"sql(
CREATE TABLE runs (
  id INTEGER PRIMARY KEY,
  started_at TEXT NOT NULL,
  ended_at TEXT,
  program_version TEXT NOT NULL,
  working_folder TEXT NOT NULL,
  simulated INTEGER NOT NULL,
  data_folder TEXT,
  data_file TEXT,
  report_file TEXT
);
CREATE TABLE run_ports (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  at TEXT NOT NULL,
  port TEXT NOT NULL,
  device_path TEXT NOT NULL,
  by_id_name TEXT
);
CREATE TABLE calibrations (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  at TEXT NOT NULL,
  speed INTEGER NOT NULL,
  reply TEXT NOT NULL,
  gain REAL,
  phase REAL,
  accepted INTEGER NOT NULL
);
CREATE TABLE holder_corrections (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  at TEXT NOT NULL,
  holder_type INTEGER NOT NULL,
  pairs INTEGER NOT NULL,
  pair1_a REAL, pair1_b REAL,
  pair2_a REAL, pair2_b REAL,
  pair3_a REAL, pair3_b REAL,
  accepted INTEGER NOT NULL
);
CREATE TABLE setting_changes (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  at TEXT NOT NULL,
  name TEXT NOT NULL,
  old_value TEXT NOT NULL,
  new_value TEXT NOT NULL
);
CREATE TABLE config_saves (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  at TEXT NOT NULL,
  content BLOB NOT NULL,
  ok INTEGER NOT NULL
);
CREATE TABLE specimens (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  at TEXT NOT NULL,
  name TEXT NOT NULL,
  note TEXT NOT NULL,
  input_way TEXT NOT NULL,
  angle1_text TEXT NOT NULL, angle1 REAL NOT NULL,
  angle2_text TEXT NOT NULL, angle2 REAL NOT NULL,
  foliation_azimuth_text TEXT NOT NULL, foliation_azimuth REAL NOT NULL,
  foliation_dip_text TEXT NOT NULL, foliation_dip REAL NOT NULL,
  lineation_trend_text TEXT NOT NULL, lineation_trend REAL NOT NULL,
  lineation_plunge_text TEXT NOT NULL, lineation_plunge REAL NOT NULL,
  p1 REAL NOT NULL, p2 REAL NOT NULL, p3 REAL NOT NULL, p4 REAL NOT NULL,
  tectonic_mode INTEGER NOT NULL,
  volume REAL NOT NULL,
  holder_type INTEGER NOT NULL,
  shape INTEGER NOT NULL,
  speed INTEGER NOT NULL,
  gain REAL NOT NULL,
  phase REAL NOT NULL,
  standard_holder_a REAL NOT NULL, standard_holder_b REAL NOT NULL,
  auto1_a REAL NOT NULL, auto1_b REAL NOT NULL,
  auto2_a REAL NOT NULL, auto2_b REAL NOT NULL,
  auto3_a REAL NOT NULL, auto3_b REAL NOT NULL,
  positions INTEGER NOT NULL,
  state TEXT NOT NULL CHECK (state IN ('open', 'saved', 'killed', 'abandoned')),
  ended_at TEXT,
  ended_run_id INTEGER REFERENCES runs(id)
);
CREATE INDEX specimens_by_name ON specimens(name COLLATE NOCASE);
CREATE INDEX specimens_by_state ON specimens(state);
CREATE TABLE readings (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  at TEXT NOT NULL,
  specimen_id INTEGER NOT NULL REFERENCES specimens(id),
  position INTEGER NOT NULL,
  repetition INTEGER NOT NULL,
  reply TEXT NOT NULL,
  range INTEGER,
  before_1 REAL, before_2 REAL,
  after_1 REAL, after_2 REAL,
  stored INTEGER NOT NULL
);
CREATE INDEX readings_by_specimen ON readings(specimen_id);
CREATE TABLE results (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  at TEXT NOT NULL,
  specimen_id INTEGER NOT NULL REFERENCES specimens(id),
  x REAL NOT NULL, y REAL NOT NULL, z REAL NOT NULL,
  exponent REAL NOT NULL,
  modulus REAL NOT NULL,
  precision REAL NOT NULL,
  deviation REAL NOT NULL,
  dec_specimen REAL, inc_specimen REAL,
  dec_geographic REAL, inc_geographic REAL,
  dec_tilt REAL, inc_tilt REAL,
  dec_full REAL, inc_full REAL
);
CREATE INDEX results_by_specimen ON results(specimen_id);
CREATE TABLE saves (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  at TEXT NOT NULL,
  specimen_id INTEGER NOT NULL REFERENCES specimens(id),
  result_id INTEGER REFERENCES results(id),
  data_path TEXT NOT NULL,
  report_path TEXT NOT NULL,
  record_number INTEGER NOT NULL,
  record BLOB NOT NULL,
  report_block BLOB NOT NULL,
  data_length_before INTEGER NOT NULL,
  report_length_before INTEGER NOT NULL,
  state TEXT NOT NULL
    CHECK (state IN ('begun', 'record_written', 'report_written', 'done', 'failed')),
  why TEXT,
  record_written_at TEXT,
  report_written_at TEXT,
  ended_at TEXT,
  ended_run_id INTEGER REFERENCES runs(id)
);
CREATE INDEX saves_by_state ON saves(state);
CREATE INDEX saves_by_specimen ON saves(specimen_id);
)sql",
      // An interpretation, kept: a new one of the same specimen and system names the one it
      // supersedes, which stays as it was.
      R"sql(
CREATE TABLE interpretations (
  id INTEGER PRIMARY KEY,
  at TEXT NOT NULL,
  specimen TEXT NOT NULL,
  data_file TEXT NOT NULL,
  system TEXT NOT NULL CHECK (system IN ('specimen', 'geographic', 'tilt')),
  kind TEXT NOT NULL CHECK (kind IN ('line', 'anchored', 'origin', 'plane')),
  first_note TEXT NOT NULL,
  last_note TEXT NOT NULL,
  step_min REAL,
  step_max REAL,
  step_unit TEXT NOT NULL,
  n INTEGER NOT NULL,
  dec REAL NOT NULL,
  inc REAL NOT NULL,
  mad REAL NOT NULL,
  dang REAL,
  comment TEXT NOT NULL,
  supersedes INTEGER UNIQUE REFERENCES interpretations(id)
);
CREATE INDEX interpretations_by_specimen ON interpretations(specimen COLLATE NOCASE);
)sql",
      // Quality at the source: every try of a position with its verdict, the specimen's
      // weak ratios and readings verdict, and each drift check of a calibration or holder
      // correction.
      R"sql(
CREATE TABLE position_tries (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  at TEXT NOT NULL,
  specimen_id INTEGER NOT NULL REFERENCES specimens(id),
  reading_id INTEGER REFERENCES readings(id),
  position INTEGER NOT NULL,
  try INTEGER NOT NULL,
  m1 REAL, m2 REAL, exponent REAL,
  departure REAL,
  verdict TEXT NOT NULL CHECK (verdict IN ('used', 'rejected')),
  why TEXT
);
CREATE INDEX position_tries_by_specimen ON position_tries(specimen_id);
CREATE TABLE specimen_checks (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  at TEXT NOT NULL,
  specimen_id INTEGER NOT NULL REFERENCES specimens(id),
  result_id INTEGER REFERENCES results(id),
  holder_ratio REAL,
  noise_ratio REAL,
  weak INTEGER NOT NULL,
  readings_verdict TEXT
);
CREATE INDEX specimen_checks_by_specimen ON specimen_checks(specimen_id);
CREATE TABLE drift_checks (
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id),
  at TEXT NOT NULL,
  subject TEXT NOT NULL CHECK (subject IN ('calibration', 'holder correction')),
  quantity TEXT NOT NULL,
  value REAL NOT NULL,
  median REAL, spread REAL,
  history INTEGER NOT NULL,
  flagged INTEGER NOT NULL,
  line TEXT
);
)sql",
      // Rows that merge. Every row names the identity of the journal that wrote
      // it (instance_id), and a value changed in place is also appended to row_changes, so
      // that a copy which only ever inserts can follow it; lab_acks holds what a lab
      // database has acknowledged. docs/LAB.md. Instance 1 names the rows written before:
      // from the first run's start and folder, so two copies of an older journal agree on it.
      R"sql(
CREATE TABLE instances (
  id INTEGER PRIMARY KEY,
  at TEXT,
  uuid TEXT NOT NULL UNIQUE,
  parent_id INTEGER REFERENCES instances(id),
  host TEXT,
  path TEXT,
  device INTEGER,
  inode INTEGER
);
WITH r(h) AS (SELECT lower(hex(randomblob(16))))
INSERT INTO instances (id, uuid)
  SELECT 1, coalesce((SELECT 'v1 ' || started_at || ' ' || working_folder FROM runs
                      ORDER BY id LIMIT 1),
                     substr(h, 1, 8) || '-' || substr(h, 9, 4) || '-' || substr(h, 13, 4) || '-' ||
                     substr(h, 17, 4) || '-' || substr(h, 21))
  FROM r;
CREATE TABLE row_changes (
  id INTEGER PRIMARY KEY,
  instance_id INTEGER,
  table_name TEXT NOT NULL,
  row_id INTEGER NOT NULL,
  row_instance_id INTEGER,
  vals TEXT NOT NULL
);
CREATE TABLE lab_acks (
  lab TEXT NOT NULL,
  table_name TEXT NOT NULL,
  last_id INTEGER NOT NULL,
  at TEXT NOT NULL,
  PRIMARY KEY (lab, table_name)
);
)sql" + identityTriggers(),
      // Indices for the readers of a journal of a year's measurements, each for
      // a query of read_views.cc (read_queries_test.cc checks their plans), and the names
      // of the saved specimens in the order of their first Save, kept by a trigger, so
      // that the view reads its list a page at a time.
      R"sql(
CREATE INDEX run_ports_by_run ON run_ports(run_id);
CREATE INDEX saves_done_by_end ON saves(ended_at, id) WHERE state = 'done';
CREATE INDEX saves_done_by_file ON saves(data_path, record_number) WHERE state = 'done';
CREATE INDEX specimens_by_at ON specimens(at, id);
CREATE INDEX specimens_by_key ON specimens(upper(trim(name, ' ')));
CREATE INDEX setting_changes_by_name ON setting_changes(name);
CREATE INDEX config_saves_by_at ON config_saves(at) WHERE ok;
CREATE TABLE saved_names (
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL
);
INSERT OR IGNORE INTO saved_names (key, name)
  SELECT upper(trim(p.name, ' ')), p.name FROM saves v JOIN specimens p ON p.id = v.specimen_id
  WHERE v.state = 'done' ORDER BY v.ended_at, v.id;
CREATE TRIGGER saved_names_on_done AFTER UPDATE OF state ON saves
  WHEN NEW.state = 'done' AND OLD.state IS NOT 'done'
BEGIN
  INSERT OR IGNORE INTO saved_names (key, name)
    SELECT upper(trim(name, ' ')), name FROM specimens WHERE id = NEW.specimen_id;
END;
)sql",
  };
  return steps;
}

}  // namespace tarvo
