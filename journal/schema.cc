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
  };
  return steps;
}

}  // namespace tarvo
