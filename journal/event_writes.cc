// The journal's event writes: one transaction each, with copies of what they write, so a
// write that waits for another program's lock still writes what it was given.
#include <sqlite3.h>

#include <utility>

#include "journal/journal.h"
#include "journal/statement.h"

namespace tarvo {

// Chooses the id a caller gets for a new row. A failed write gives 0, a row still waiting for the
// lock gives its negative name, and a row already written gives the file's own id. For example,
// with name -3 and a row stored as 41, written_ holds -3 -> 41 and the caller gets 41; had the
// lock been held, it would get -3 and resolve would translate that later.
void Journal::settleId(RowId name, bool ok, RowId* id) {
  RowId given = ok ? name : 0;
  // Written at once: the caller gets the file's id and the negative one is never seen.
  if (auto it = written_.find(name); it != written_.end()) {
    given = it->second;
    // The entry can go because the negative name was not handed out. Entries whose name did reach
    // a caller have to stay, since resolve looks them up for later writes.
    written_.erase(it);
  }
  if (id) *id = given;
}

// Each body owns copies of what it writes and looks the run's and other rows' ids up when it
// runs: a write that waited may refer to rows that were waiting too.

bool Journal::startRun(const RunStart& run) {
  // Kept before the write is tried, so that retry can start the run again from this copy when the
  // first attempt failed.
  runStart_ = run;
  std::string at = now();
  // The name stands for the row until it has an id in the file. Counting down keeps these names
  // apart from one another and from SQLite's positive row ids.
  RowId name = nextWaitingId_--;
  bool ok = event(
      "run start",
      [this, run, at] {
        Stmt s(db_,
               "INSERT INTO runs (started_at, program_version, working_folder, simulated) "
               "VALUES (?, ?, ?, ?)");
        s.bind(1, at).bind(2, run.programVersion).bind(3, run.workingFolder).bind(4, run.simulated);
        if (!s.run()) return false;
        // Taken before the ports are inserted, because each of those inserts changes
        // sqlite3_last_insert_rowid. runWrite files this value under the run's negative name once
        // the commit succeeds.
        made_ = sqlite3_last_insert_rowid(db_);
        for (const PortRecord& p : run.ports) {
          Stmt q(db_,
                 "INSERT INTO run_ports (run_id, at, port, device_path, by_id_name) "
                 "VALUES (?, ?, ?, ?, ?)");
          q.bind(1, made_)
              .bind(2, at)
              .bind(3, p.port)
              .bind(4, p.devicePath)
              .bindOptText(5, p.byIdName);
          // Returning false rolls back the whole transaction, so a run is not left in the file
          // with only part of its ports.
          if (!q.run()) return false;
        }
        return true;
      },
      name);
  // runId_ may hold the negative name for as long as the run row waits; the later bodies pass it
  // through resolve when they execute. On failure the previous runId_ stays as it was.
  if (ok) runId_ = written_.count(name) ? written_[name] : name;
  return ok;
}

// Remembers the files for retry, then updates the run's row. An UPDATE that matches no row still
// succeeds in SQLite, so the change count is checked as well. A run id that resolves to 0 matches
// nothing, and the write counts as failed.
bool Journal::setRunFiles(const RunFiles& files) {
  runFiles_ = files;
  return event("run files", [this, files] {
    Stmt s(db_, "UPDATE runs SET data_folder = ?, data_file = ?, report_file = ? WHERE id = ?");
    s.bind(1, files.dataFolder).bind(2, files.dataFile).bind(3, files.reportFile);
    s.bind(4, resolve(runId_));
    return s.run() && sqlite3_changes(db_) == 1;
  });
}

bool Journal::endRun() {
  // The time is taken when the run ends and copied into the body, so a write delayed by a lock
  // still records the real end.
  std::string at = now();
  return event("run end", [this, at] {
    Stmt s(db_, "UPDATE runs SET ended_at = ? WHERE id = ?");
    s.bind(1, at).bind(2, resolve(runId_));
    return s.run() && sqlite3_changes(db_) == 1;
  });
}

bool Journal::addCalibration(const CalibrationEvent& e) {
  std::string at = now();
  return insert("calibration",
                "INSERT INTO calibrations (run_id, at, speed, reply, gain, phase, accepted) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                [this, e, at](Stmt& s) {
                  s.bind(1, resolve(runId_)).bind(2, at).bind(3, e.speed).bind(4, e.reply);
                  s.bind(5, e.gain).bind(6, e.phase).bind(7, e.accepted);
                });
}

bool Journal::addHolderCorrection(const HolderCorrectionEvent& e) {
  std::string at = now();
  // The table has room for three pairs. A longer list goes through event with a body that fails,
  // so it is reported like a failed write and puts the journal in its failing state, instead of
  // being cut short silently.
  if (e.pairs.size() > 3) return event("holder correction", [] { return false; });
  return insert(
      "holder correction",
      "INSERT INTO holder_corrections (run_id, at, holder_type, pairs, pair1_a, pair1_b, "
      "pair2_a, pair2_b, pair3_a, pair3_b, accepted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      [this, e, at](Stmt& s) {
        s.bind(1, resolve(runId_))
            .bind(2, at)
            .bind(3, e.holderType)
            .bind(4, static_cast<int>(e.pairs.size()));
        for (std::size_t i = 0; i < 3; ++i) {
          // Pair i takes two neighbouring columns starting at 5 + 2i: pair 0 goes to 5 and 6, pair
          // 1 to 7 and 8, pair 2 to 9 and 10. That leaves 11 for the accepted flag. Pairs that
          // were not given are stored as NULL, and the pairs column tells readers how many to
          // take.
          int col = 5 + static_cast<int>(2 * i);
          if (i < e.pairs.size()) {
            s.bind(col, e.pairs[i][0]).bind(col + 1, e.pairs[i][1]);
          } else {
            s.bindNull(col).bindNull(col + 1);
          }
        }
        s.bind(11, e.accepted);
      });
}

bool Journal::addSettingChange(const std::string& name, const std::string& oldValue,
                               const std::string& newValue) {
  std::string at = now();
  return insert("setting change",
                "INSERT INTO setting_changes (run_id, at, name, old_value, new_value) "
                "VALUES (?, ?, ?, ?, ?)",
                [this, at, name, oldValue, newValue](Stmt& s) {
                  s.bind(1, resolve(runId_)).bind(2, at).bind(3, name).bind(4, oldValue);
                  s.bind(5, newValue);
                });
}

bool Journal::addConfigSave(const std::string& bytes, bool ok) {
  std::string at = now();
  return insert("configuration save",
                "INSERT INTO config_saves (run_id, at, content, ok) VALUES (?, ?, ?, ?)",
                [this, at, bytes, ok](Stmt& s) {
                  // The content is bound as a blob, so the configuration is kept byte for byte
                  // whatever it contains. The ok flag matters later: unsavedSettingChange counts
                  // only saves that succeeded.
                  s.bind(1, resolve(runId_)).bind(2, at).bindBlob(3, bytes).bind(4, ok);
                });
}

bool Journal::startSpecimen(const SpecimenStart& sp, RowId& id) {
  std::string at = now();
  return insert(
      "specimen",
      "INSERT INTO specimens (run_id, at, name, note, input_way, "
      "angle1_text, angle1, angle2_text, angle2, foliation_azimuth_text, foliation_azimuth, "
      "foliation_dip_text, foliation_dip, lineation_trend_text, lineation_trend, "
      "lineation_plunge_text, lineation_plunge, p1, p2, p3, p4, tectonic_mode, volume, "
      "holder_type, shape, speed, gain, phase, standard_holder_a, standard_holder_b, "
      "auto1_a, auto1_b, auto2_a, auto2_b, auto3_a, auto3_b, positions, state) VALUES "
      "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'open')",
      [this, sp, at](Stmt& s) {
        // Parameters are numbered by running order, so the calls below must follow the column list
        // of the INSERT exactly. There are 37 of them, from run_id to positions; state is the
        // literal 'open' and takes none. A value added here needs its column and its question mark
        // at the same place.
        int c = 1;
        auto put = [&](const auto& v) { s.bind(c++, v); };
        put(resolve(runId_));
        put(at);
        put(sp.name);
        put(sp.note);
        put(sp.inputWay);
        // Each angle fills two columns, the text as entered and its number. The columns of the
        // statement leave room for six angles, which makes parameters 6 to 17.
        for (const EnteredAngle& a : sp.angles) {
          put(a.text);
          put(a.value);
        }
        for (double p : sp.orientationParams) put(p);
        put(sp.tectonicMode);
        put(sp.volume);
        put(sp.holderType);
        put(sp.shape);
        put(sp.speed);
        put(sp.gain);
        put(sp.phase);
        put(sp.standardHolder[0]);
        put(sp.standardHolder[1]);
        for (const auto& pair : sp.autoHolder) {
          put(pair[0]);
          put(pair[1]);
        }
        s.bind(c++, sp.positions);
      },
      &id);
}

bool Journal::setSpecimenState(RowId specimen, SpecimenState state) {
  std::string at = now();
  return event("specimen state", [this, specimen, state, at] {
    Stmt s(db_, "UPDATE specimens SET state = ?, ended_at = ?, ended_run_id = ? WHERE id = ?");
    s.bind(1, std::string(toText(state)));
    // Opening a specimen again clears the end time and the ending run, so an open row carries no
    // trace of an earlier end. Any other state records both.
    if (state == SpecimenState::Open)
      s.bindNull(2).bindNull(3);
    else
      s.bind(2, at).bind(3, resolve(runId_));
    s.bind(4, resolve(specimen));
    return s.run() && sqlite3_changes(db_) == 1;
  });
}

// Changes the planned number of positions of a specimen that is already stored. The id may still
// be a negative name: the queue runs in order, so the specimen's own insert has been done by the
// time this body resolves it.
bool Journal::setSpecimenPositions(RowId specimen, int positions) {
  return event("specimen positions", [this, specimen, positions] {
    Stmt s(db_, "UPDATE specimens SET positions = ? WHERE id = ?");
    s.bind(1, positions).bind(2, resolve(specimen));
    return s.run() && sqlite3_changes(db_) == 1;
  });
}

// The id pointer may be null when the caller does not need to refer to the reading again. A caller
// that will link a position try to this reading must keep the id, even while it is negative.
bool Journal::addReading(const ReadingEvent& r, RowId* id) {
  std::string at = now();
  return insert(
      "reading",
      "INSERT INTO readings (run_id, at, specimen_id, position, repetition, reply, range, "
      "before_1, before_2, after_1, after_2, stored) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      [this, r, at](Stmt& s) {
        s.bind(1, resolve(runId_)).bind(2, at).bind(3, resolve(r.specimen)).bind(4, r.position);
        s.bind(5, r.repetition);
        s.bind(6, r.reply).bind(7, r.range).bind(8, r.before1).bind(9, r.before2);
        s.bind(10, r.after1).bind(11, r.after2).bind(12, r.stored);
      },
      id);
}

bool Journal::addResult(const ResultEvent& r, RowId& id) {
  std::string at = now();
  return insert(
      "result",
      "INSERT INTO results (run_id, at, specimen_id, x, y, z, exponent, modulus, precision, "
      "deviation, dec_specimen, inc_specimen, dec_geographic, inc_geographic, dec_tilt, "
      "inc_tilt, dec_full, inc_full) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
      "?, ?, ?)",
      [this, r, at](Stmt& s) {
        s.bind(1, resolve(runId_)).bind(2, at).bind(3, resolve(r.specimen)).bind(4, r.x);
        s.bind(5, r.y).bind(6, r.z);
        s.bind(7, r.exponent).bind(8, r.modulus).bind(9, r.precision).bind(10, r.deviation);
        // Declination and inclination alternate, one pair for each of the four coordinate systems:
        // i = 0 fills 11 and 12, i = 3 fills 17 and 18, matching the column order from
        // dec_specimen to inc_full.
        for (int i = 0; i < 4; ++i) s.bind(11 + 2 * i, r.dec[i]).bind(12 + 2 * i, r.inc[i]);
      },
      &id);
}

// Must be written before the data and report files are touched. It stores the exact bytes to be
// appended and both file lengths from before, which pendingSaves hands back after a kill so that
// the save can be judged and finished.
bool Journal::beginSave(const SaveBegin& b, RowId& id) {
  std::string at = now();
  return insert(
      "save begun",
      "INSERT INTO saves (run_id, at, specimen_id, result_id, data_path, report_path, "
      "record_number, record, report_block, data_length_before, report_length_before, "
      "state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'begun')",
      [this, b, at](Stmt& s) {
        s.bind(1, resolve(runId_)).bind(2, at).bind(3, resolve(b.specimen));
        s.bindId(4, resolve(b.result)).bind(5, b.dataPath);
        s.bind(6, b.reportPath).bind(7, b.recordNumber).bindBlob(8, b.record);
        s.bindBlob(9, b.reportBlock).bind(10, b.dataLengthBefore).bind(11, b.reportLengthBefore);
      },
      &id);
}

bool Journal::setSaveState(RowId save, SaveState state, const std::string& why) {
  std::string at = now();
  return event("save state", [this, save, state, why, at] {
    const char* sql = nullptr;
    switch (state) {
      case SaveState::Begun:
        sql = "UPDATE saves SET state = ?, why = ? WHERE id = ?";
        break;
      case SaveState::RecordWritten:
        sql = "UPDATE saves SET state = ?, why = ?, record_written_at = ? WHERE id = ?";
        break;
      case SaveState::ReportWritten:
        sql = "UPDATE saves SET state = ?, why = ?, report_written_at = ? WHERE id = ?";
        break;
      case SaveState::Done:
      case SaveState::Failed:
        sql = "UPDATE saves SET state = ?, why = ?, ended_at = ?, ended_run_id = ? WHERE id = ?";
        break;
    }
    Stmt s(db_, sql);
    s.bind(1, std::string(toText(state))).bindOptText(2, why);
    // The remaining parameters depend on the state. Begun has the save's id at 3; RecordWritten
    // and ReportWritten have the time at 3 and the id at 4; Done and Failed have the time at 3,
    // the run at 4 and the id at 5. The order must agree with the SQL chosen above.
    int c = 3;
    if (state != SaveState::Begun) s.bind(c++, at);
    if (state == SaveState::Done || state == SaveState::Failed) s.bindId(c++, resolve(runId_));
    s.bind(c, resolve(save));
    if (!s.run() || sqlite3_changes(db_) != 1) return false;
    if (state != SaveState::Done) return true;
    // The Save's end is its specimen's: both or neither, so that no kill between two
    // writes leaves a saved specimen open.
    Stmt p(db_,
           "UPDATE specimens SET state = 'saved', ended_at = ?, ended_run_id = ? "
           "WHERE id = (SELECT specimen_id FROM saves WHERE id = ?)");
    p.bind(1, at).bindId(2, resolve(runId_)).bind(3, resolve(save));
    if (!p.run() || sqlite3_changes(db_) != 1) return false;
    // Only asks for a checkpoint; idle does it later, outside this transaction and once no write
    // is waiting.
    checkpointDue_ = true;
    return true;
  });
}

// ---- Quality at the source ----

bool Journal::addPositionTry(const PositionTry& t, RowId* id) {
  std::string at = now();
  return insert(
      "position try",
      "INSERT INTO position_tries (run_id, at, specimen_id, reading_id, position, try, m1, m2, "
      "exponent, departure, verdict, why) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      [this, t, at](Stmt& s) {
        s.bind(1, resolve(runId_)).bind(2, at).bind(3, resolve(t.specimen));
        s.bindId(4, resolve(t.reading)).bind(5, t.position).bind(6, t.tryNumber);
        s.bind(7, t.m1).bind(8, t.m2).bind(9, t.exponent).bind(10, t.departure);
        s.bind(11, std::string(toText(t.verdict))).bindOptText(12, t.why);
      },
      id);
}

// Marks an earlier try as rejected. The coalesce keeps the stored departure when none is passed:
// with 2.5 in the row, an absent value leaves 2.5, while 3.1 replaces it.
bool Journal::rejectPositionTry(RowId tryId, const std::string& why,
                                std::optional<double> departure) {
  return event("position try rejected", [this, tryId, why, departure] {
    Stmt s(db_,
           "UPDATE position_tries SET verdict = 'rejected', why = ?, "
           "departure = coalesce(?, departure) WHERE id = ?");
    s.bind(1, why).bind(2, departure).bind(3, resolve(tryId));
    return s.run() && sqlite3_changes(db_) == 1;
  });
}

bool Journal::addSpecimenCheck(const SpecimenCheck& c) {
  std::string at = now();
  return insert("specimen check",
                "INSERT INTO specimen_checks (run_id, at, specimen_id, result_id, holder_ratio, "
                "noise_ratio, weak, readings_verdict) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                [this, c, at](Stmt& s) {
                  s.bind(1, resolve(runId_)).bind(2, at).bind(3, resolve(c.specimen));
                  s.bindId(4, resolve(c.result)).bind(5, c.holderRatio).bind(6, c.noiseRatio);
                  s.bind(7, c.weak).bindOptText(8, c.readingsVerdict);
                });
}

bool Journal::addDriftCheck(const DriftCheck& c) {
  std::string at = now();
  return insert("drift check",
                "INSERT INTO drift_checks (run_id, at, subject, quantity, value, median, spread, "
                "history, flagged, line) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                [this, c, at](Stmt& s) {
                  s.bind(1, resolve(runId_)).bind(2, at);
                  // Both kinds of drift check share one table, and this word in the subject column
                  // is what tells them apart.
                  s.bind(3, std::string(c.calibration ? "calibration" : "holder correction"));
                  s.bind(4, c.quantity).bind(5, c.value).bind(6, c.median).bind(7, c.spread);
                  s.bind(8, c.history).bind(9, c.flagged).bindOptText(10, c.line);
                });
}

}  // namespace tarvo
