// The lab database's schema, one script per version, as the journal's: never edit a step
// once released. Every table lives in the schema "tarvo"; tarvo.lab holds the lab's identity
// and the version. docs/LAB.md describes the tables and the roles.
#include "lab/lab_schema.h"

namespace tarvo {

// Hands out, in order, the SQL scripts that bring a lab database up to date. A journal's rows keep
// their own ids, and the instance beside each id keeps row 7 of one journal apart from row 7 of
// another; a reference to another row therefore carries an instance too. Values that change in
// place are added to row_changes as JSON text, and views pick out the latest, so an instrument
// needs no right to update. The second script builds on the first one's instances table and roles.
// Neither creates the schema "tarvo" or tarvo.lab, which must exist before they run.
const std::vector<std::string>& labMigrations() {
  // DISTINCT ON keeps the first row of each group, so a view's ORDER BY must start with the same
  // columns and end with the id descending. If A changes its row 7 in changes 3 and 9, and B in
  // change 5, the view gives 9 for A and 5 for B. Values are not merged: a key absent from the
  // latest change reads as null even if an earlier one had it. Roles belong to the whole server,
  // not one database, so they may exist already; the exception handler covers another session
  // creating them between the check and the CREATE.
  static const std::vector<std::string> steps = {
      // Version 1: the journal's tables keyed by (instance, id), the changes in place as
      // rows, their latest values as views, and the two roles.
      R"sql(
CREATE TABLE tarvo.instances (
  instance text NOT NULL,
  id bigint NOT NULL,
  at text,
  parent text,
  host text,
  path text,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.runs (
  instance text NOT NULL,
  id bigint NOT NULL,
  started_at text,
  program_version text,
  working_folder text,
  simulated bigint,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.run_ports (
  instance text NOT NULL,
  id bigint NOT NULL,
  run_id bigint,
  at text,
  port text,
  device_path text,
  by_id_name text,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.calibrations (
  instance text NOT NULL,
  id bigint NOT NULL,
  run_id bigint,
  at text,
  speed bigint,
  reply text,
  gain double precision,
  phase double precision,
  accepted bigint,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.holder_corrections (
  instance text NOT NULL,
  id bigint NOT NULL,
  run_id bigint,
  at text,
  holder_type bigint,
  pairs bigint,
  pair1_a double precision,
  pair1_b double precision,
  pair2_a double precision,
  pair2_b double precision,
  pair3_a double precision,
  pair3_b double precision,
  accepted bigint,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.setting_changes (
  instance text NOT NULL,
  id bigint NOT NULL,
  run_id bigint,
  at text,
  name text,
  old_value text,
  new_value text,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.config_saves (
  instance text NOT NULL,
  id bigint NOT NULL,
  run_id bigint,
  at text,
  content bytea,
  ok bigint,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.specimens (
  instance text NOT NULL,
  id bigint NOT NULL,
  run_id bigint,
  at text,
  name text,
  note text,
  input_way text,
  angle1_text text,
  angle1 double precision,
  angle2_text text,
  angle2 double precision,
  foliation_azimuth_text text,
  foliation_azimuth double precision,
  foliation_dip_text text,
  foliation_dip double precision,
  lineation_trend_text text,
  lineation_trend double precision,
  lineation_plunge_text text,
  lineation_plunge double precision,
  p1 double precision,
  p2 double precision,
  p3 double precision,
  p4 double precision,
  tectonic_mode bigint,
  volume double precision,
  holder_type bigint,
  shape bigint,
  speed bigint,
  gain double precision,
  phase double precision,
  standard_holder_a double precision,
  standard_holder_b double precision,
  auto1_a double precision,
  auto1_b double precision,
  auto2_a double precision,
  auto2_b double precision,
  auto3_a double precision,
  auto3_b double precision,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.readings (
  instance text NOT NULL,
  id bigint NOT NULL,
  run_id bigint,
  at text,
  specimen_id bigint,
  specimen_instance text,
  position bigint,
  repetition bigint,
  reply text,
  range bigint,
  before_1 double precision,
  before_2 double precision,
  after_1 double precision,
  after_2 double precision,
  stored bigint,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.results (
  instance text NOT NULL,
  id bigint NOT NULL,
  run_id bigint,
  at text,
  specimen_id bigint,
  specimen_instance text,
  x double precision,
  y double precision,
  z double precision,
  exponent double precision,
  modulus double precision,
  precision double precision,
  deviation double precision,
  dec_specimen double precision,
  inc_specimen double precision,
  dec_geographic double precision,
  inc_geographic double precision,
  dec_tilt double precision,
  inc_tilt double precision,
  dec_full double precision,
  inc_full double precision,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.saves (
  instance text NOT NULL,
  id bigint NOT NULL,
  run_id bigint,
  at text,
  specimen_id bigint,
  specimen_instance text,
  result_id bigint,
  result_instance text,
  data_path text,
  report_path text,
  record_number bigint,
  record bytea,
  report_block bytea,
  data_length_before bigint,
  report_length_before bigint,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.interpretations (
  instance text NOT NULL,
  id bigint NOT NULL,
  at text,
  specimen text,
  data_file text,
  system text,
  kind text,
  first_note text,
  last_note text,
  step_min double precision,
  step_max double precision,
  step_unit text,
  n bigint,
  dec double precision,
  inc double precision,
  mad double precision,
  dang double precision,
  comment text,
  supersedes bigint,
  supersedes_instance text,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.position_tries (
  instance text NOT NULL,
  id bigint NOT NULL,
  run_id bigint,
  at text,
  specimen_id bigint,
  specimen_instance text,
  reading_id bigint,
  reading_instance text,
  position bigint,
  try bigint,
  m1 double precision,
  m2 double precision,
  exponent double precision,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.specimen_checks (
  instance text NOT NULL,
  id bigint NOT NULL,
  run_id bigint,
  at text,
  specimen_id bigint,
  specimen_instance text,
  result_id bigint,
  result_instance text,
  holder_ratio double precision,
  noise_ratio double precision,
  weak bigint,
  readings_verdict text,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.drift_checks (
  instance text NOT NULL,
  id bigint NOT NULL,
  run_id bigint,
  at text,
  subject text,
  quantity text,
  value double precision,
  median double precision,
  spread double precision,
  history bigint,
  flagged bigint,
  line text,
  PRIMARY KEY (instance, id)
);
CREATE TABLE tarvo.row_changes (
  instance text NOT NULL,
  id bigint NOT NULL,
  table_name text,
  row_id bigint,
  row_instance text,
  vals text,
  PRIMARY KEY (instance, id)
);
-- What changed in place in a journal, as its latest value for each row and each instance
-- that changed it (a copied folder may take a row it inherited its own way).
CREATE VIEW tarvo.specimen_states AS
  SELECT DISTINCT ON (c.row_instance, c.row_id, c.instance)
         c.row_instance AS instance, c.row_id AS id, c.instance AS changed_by,
         c.vals::jsonb ->> 'state' AS state, c.vals::jsonb ->> 'ended_at' AS ended_at,
         (c.vals::jsonb ->> 'ended_run_id')::bigint AS ended_run_id,
         (c.vals::jsonb ->> 'positions')::int AS positions
  FROM tarvo.row_changes c WHERE c.table_name = 'specimens'
  ORDER BY c.row_instance, c.row_id, c.instance, c.id DESC;
CREATE VIEW tarvo.save_states AS
  SELECT DISTINCT ON (c.row_instance, c.row_id, c.instance)
         c.row_instance AS instance, c.row_id AS id, c.instance AS changed_by,
         c.vals::jsonb ->> 'state' AS state, c.vals::jsonb ->> 'why' AS why,
         c.vals::jsonb ->> 'record_written_at' AS record_written_at,
         c.vals::jsonb ->> 'report_written_at' AS report_written_at,
         c.vals::jsonb ->> 'ended_at' AS ended_at,
         (c.vals::jsonb ->> 'ended_run_id')::bigint AS ended_run_id
  FROM tarvo.row_changes c WHERE c.table_name = 'saves'
  ORDER BY c.row_instance, c.row_id, c.instance, c.id DESC;
CREATE VIEW tarvo.position_try_states AS
  SELECT DISTINCT ON (c.row_instance, c.row_id, c.instance)
         c.row_instance AS instance, c.row_id AS id, c.instance AS changed_by,
         (c.vals::jsonb ->> 'departure')::double precision AS departure,
         c.vals::jsonb ->> 'verdict' AS verdict, c.vals::jsonb ->> 'why' AS why
  FROM tarvo.row_changes c WHERE c.table_name = 'position_tries'
  ORDER BY c.row_instance, c.row_id, c.instance, c.id DESC;
CREATE VIEW tarvo.run_states AS
  SELECT DISTINCT ON (c.row_instance, c.row_id, c.instance)
         c.row_instance AS instance, c.row_id AS id, c.instance AS changed_by,
         c.vals::jsonb ->> 'ended_at' AS ended_at, c.vals::jsonb ->> 'data_folder' AS data_folder,
         c.vals::jsonb ->> 'data_file' AS data_file, c.vals::jsonb ->> 'report_file' AS report_file
  FROM tarvo.row_changes c WHERE c.table_name = 'runs'
  ORDER BY c.row_instance, c.row_id, c.instance, c.id DESC;
-- Instruments only add rows; analysis only reads. Both are roles without login: the lab
-- grants them to the login roles of its instruments and its people.
DO $roles$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tarvo_instrument') THEN
    BEGIN
      CREATE ROLE tarvo_instrument NOLOGIN;
    EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
    END;
  END IF;
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tarvo_analysis') THEN
    BEGIN
      CREATE ROLE tarvo_analysis NOLOGIN;
    EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
    END;
  END IF;
END
$roles$;
REVOKE ALL ON SCHEMA tarvo FROM PUBLIC;
GRANT USAGE ON SCHEMA tarvo TO tarvo_instrument, tarvo_analysis;
GRANT SELECT ON ALL TABLES IN SCHEMA tarvo TO tarvo_analysis;
GRANT INSERT ON ALL TABLES IN SCHEMA tarvo TO tarvo_instrument;
REVOKE INSERT ON tarvo.lab FROM tarvo_instrument;
GRANT SELECT ON tarvo.lab TO tarvo_instrument;
)sql",
      // Version 2: instruments by name. Each push names the identities of its folder; a
      // new name is a new row, and the latest one given is the instrument's.
      R"sql(
CREATE TABLE tarvo.instrument_names (
  instance text NOT NULL,
  name text NOT NULL,
  at timestamptz NOT NULL DEFAULT clock_timestamp(),
  PRIMARY KEY (instance, name)
);
CREATE VIEW tarvo.instruments AS
  SELECT i.instance, i.host, i.path,
         coalesce((SELECT n.name FROM tarvo.instrument_names n WHERE n.instance = i.instance
                   ORDER BY n.at DESC, n.name LIMIT 1), i.host, i.instance) AS name
  FROM tarvo.instances i;
GRANT SELECT ON tarvo.instrument_names, tarvo.instruments TO tarvo_analysis;
GRANT INSERT ON tarvo.instrument_names TO tarvo_instrument;
)sql",
  };
  // The list is built once and lives as long as the process, so the reference stays valid; its
  // size is the newest version. A grant on all tables reaches only those existing when it runs,
  // views included, which is why the second script grants its own and a later one must do so for
  // whatever it adds. It also explains the REVOKE in the first: the broad INSERT had taken in
  // tarvo.lab, which instruments may only read. In the instruments view the latest name wins,
  // equal times are settled by alphabetical order, and without a name the host, then the instance,
  // stands in.
  return steps;
}

}  // namespace tarvo
