// The journal's schema, one script per version. Never edit a step once released: a
// journal in the field is at some version and only the steps after it run on it.
#include "journal/journal.h"

namespace tarvo {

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
ALTER TABLE runs ADD COLUMN instance_id INTEGER;
UPDATE runs SET instance_id = 1;
CREATE TRIGGER runs_instance AFTER INSERT ON runs WHEN NEW.instance_id IS NULL BEGIN
  UPDATE runs SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
ALTER TABLE run_ports ADD COLUMN instance_id INTEGER;
UPDATE run_ports SET instance_id = 1;
CREATE TRIGGER run_ports_instance AFTER INSERT ON run_ports WHEN NEW.instance_id IS NULL BEGIN
  UPDATE run_ports SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
ALTER TABLE calibrations ADD COLUMN instance_id INTEGER;
UPDATE calibrations SET instance_id = 1;
CREATE TRIGGER calibrations_instance AFTER INSERT ON calibrations WHEN NEW.instance_id IS NULL BEGIN
  UPDATE calibrations SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
ALTER TABLE holder_corrections ADD COLUMN instance_id INTEGER;
UPDATE holder_corrections SET instance_id = 1;
CREATE TRIGGER holder_corrections_instance AFTER INSERT ON holder_corrections WHEN NEW.instance_id IS NULL BEGIN
  UPDATE holder_corrections SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
ALTER TABLE setting_changes ADD COLUMN instance_id INTEGER;
UPDATE setting_changes SET instance_id = 1;
CREATE TRIGGER setting_changes_instance AFTER INSERT ON setting_changes WHEN NEW.instance_id IS NULL BEGIN
  UPDATE setting_changes SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
ALTER TABLE config_saves ADD COLUMN instance_id INTEGER;
UPDATE config_saves SET instance_id = 1;
CREATE TRIGGER config_saves_instance AFTER INSERT ON config_saves WHEN NEW.instance_id IS NULL BEGIN
  UPDATE config_saves SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
ALTER TABLE specimens ADD COLUMN instance_id INTEGER;
UPDATE specimens SET instance_id = 1;
CREATE TRIGGER specimens_instance AFTER INSERT ON specimens WHEN NEW.instance_id IS NULL BEGIN
  UPDATE specimens SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
ALTER TABLE readings ADD COLUMN instance_id INTEGER;
UPDATE readings SET instance_id = 1;
CREATE TRIGGER readings_instance AFTER INSERT ON readings WHEN NEW.instance_id IS NULL BEGIN
  UPDATE readings SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
ALTER TABLE results ADD COLUMN instance_id INTEGER;
UPDATE results SET instance_id = 1;
CREATE TRIGGER results_instance AFTER INSERT ON results WHEN NEW.instance_id IS NULL BEGIN
  UPDATE results SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
ALTER TABLE saves ADD COLUMN instance_id INTEGER;
UPDATE saves SET instance_id = 1;
CREATE TRIGGER saves_instance AFTER INSERT ON saves WHEN NEW.instance_id IS NULL BEGIN
  UPDATE saves SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
ALTER TABLE interpretations ADD COLUMN instance_id INTEGER;
UPDATE interpretations SET instance_id = 1;
CREATE TRIGGER interpretations_instance AFTER INSERT ON interpretations WHEN NEW.instance_id IS NULL BEGIN
  UPDATE interpretations SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
ALTER TABLE position_tries ADD COLUMN instance_id INTEGER;
UPDATE position_tries SET instance_id = 1;
CREATE TRIGGER position_tries_instance AFTER INSERT ON position_tries WHEN NEW.instance_id IS NULL BEGIN
  UPDATE position_tries SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
ALTER TABLE specimen_checks ADD COLUMN instance_id INTEGER;
UPDATE specimen_checks SET instance_id = 1;
CREATE TRIGGER specimen_checks_instance AFTER INSERT ON specimen_checks WHEN NEW.instance_id IS NULL BEGIN
  UPDATE specimen_checks SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
ALTER TABLE drift_checks ADD COLUMN instance_id INTEGER;
UPDATE drift_checks SET instance_id = 1;
CREATE TRIGGER drift_checks_instance AFTER INSERT ON drift_checks WHEN NEW.instance_id IS NULL BEGIN
  UPDATE drift_checks SET instance_id = (SELECT max(id) FROM instances) WHERE id = NEW.id;
END;
CREATE TRIGGER position_tries_inserted AFTER INSERT ON position_tries BEGIN
  INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  VALUES ((SELECT max(id) FROM instances), 'position_tries', NEW.id, coalesce(NEW.instance_id, (SELECT max(id) FROM instances)),
          json_object('departure', NEW.departure, 'verdict', NEW.verdict, 'why', NEW.why));
END;
CREATE TRIGGER position_tries_changed AFTER UPDATE OF departure, verdict, why ON position_tries BEGIN
  INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  VALUES ((SELECT max(id) FROM instances), 'position_tries', NEW.id, coalesce(NEW.instance_id, (SELECT max(id) FROM instances)),
          json_object('departure', NEW.departure, 'verdict', NEW.verdict, 'why', NEW.why));
END;
INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  SELECT 1, 'position_tries', id, 1, json_object('departure', departure, 'verdict', verdict, 'why', why) FROM position_tries ORDER BY id;
CREATE TRIGGER runs_inserted AFTER INSERT ON runs BEGIN
  INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  VALUES ((SELECT max(id) FROM instances), 'runs', NEW.id, coalesce(NEW.instance_id, (SELECT max(id) FROM instances)),
          json_object('ended_at', NEW.ended_at, 'data_folder', NEW.data_folder, 'data_file', NEW.data_file, 'report_file', NEW.report_file));
END;
CREATE TRIGGER runs_changed AFTER UPDATE OF ended_at, data_folder, data_file, report_file ON runs BEGIN
  INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  VALUES ((SELECT max(id) FROM instances), 'runs', NEW.id, coalesce(NEW.instance_id, (SELECT max(id) FROM instances)),
          json_object('ended_at', NEW.ended_at, 'data_folder', NEW.data_folder, 'data_file', NEW.data_file, 'report_file', NEW.report_file));
END;
INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  SELECT 1, 'runs', id, 1, json_object('ended_at', ended_at, 'data_folder', data_folder, 'data_file', data_file, 'report_file', report_file) FROM runs ORDER BY id;
CREATE TRIGGER specimens_inserted AFTER INSERT ON specimens BEGIN
  INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  VALUES ((SELECT max(id) FROM instances), 'specimens', NEW.id, coalesce(NEW.instance_id, (SELECT max(id) FROM instances)),
          json_object('state', NEW.state, 'ended_at', NEW.ended_at, 'ended_run_id', NEW.ended_run_id, 'positions', NEW.positions));
END;
CREATE TRIGGER specimens_changed AFTER UPDATE OF state, ended_at, ended_run_id, positions ON specimens BEGIN
  INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  VALUES ((SELECT max(id) FROM instances), 'specimens', NEW.id, coalesce(NEW.instance_id, (SELECT max(id) FROM instances)),
          json_object('state', NEW.state, 'ended_at', NEW.ended_at, 'ended_run_id', NEW.ended_run_id, 'positions', NEW.positions));
END;
INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  SELECT 1, 'specimens', id, 1, json_object('state', state, 'ended_at', ended_at, 'ended_run_id', ended_run_id, 'positions', positions) FROM specimens ORDER BY id;
CREATE TRIGGER saves_inserted AFTER INSERT ON saves BEGIN
  INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  VALUES ((SELECT max(id) FROM instances), 'saves', NEW.id, coalesce(NEW.instance_id, (SELECT max(id) FROM instances)),
          json_object('state', NEW.state, 'why', NEW.why, 'record_written_at', NEW.record_written_at, 'report_written_at', NEW.report_written_at, 'ended_at', NEW.ended_at, 'ended_run_id', NEW.ended_run_id));
END;
CREATE TRIGGER saves_changed AFTER UPDATE OF state, why, record_written_at, report_written_at, ended_at, ended_run_id ON saves BEGIN
  INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  VALUES ((SELECT max(id) FROM instances), 'saves', NEW.id, coalesce(NEW.instance_id, (SELECT max(id) FROM instances)),
          json_object('state', NEW.state, 'why', NEW.why, 'record_written_at', NEW.record_written_at, 'report_written_at', NEW.report_written_at, 'ended_at', NEW.ended_at, 'ended_run_id', NEW.ended_run_id));
END;
INSERT INTO row_changes (instance_id, table_name, row_id, row_instance_id, vals)
  SELECT 1, 'saves', id, 1, json_object('state', state, 'why', why, 'record_written_at', record_written_at, 'report_written_at', report_written_at, 'ended_at', ended_at, 'ended_run_id', ended_run_id) FROM saves ORDER BY id;
)sql",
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
