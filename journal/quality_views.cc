// The journal's reads of the quality checks: the tries of a specimen's positions, its
// checks at the result, the drift checks, and the orientation of a name's last Save.
#include <sqlite3.h>

#include "instrument/specimen_name.h"
#include "journal/journal.h"
#include "journal/statement.h"

namespace tarvo {

const char* toText(TryVerdict v) {
  return v == TryVerdict::Rejected ? "rejected" : "used";
}

std::vector<StoredTry> Journal::positionTries(RowId specimen) {
  Stmt s(db_,
         "SELECT id, at, reading_id, position, try, m1, m2, exponent, departure, verdict, why "
         "FROM position_tries WHERE specimen_id = ? ORDER BY id");
  s.bind(1, resolve(specimen));
  return allRows(s, [&] {
    StoredTry t;
    t.id = s.integer(0);
    t.at = s.text(1);
    t.tried.specimen = specimen;
    t.tried.reading = s.isNull(2) ? 0 : s.integer(2);
    t.tried.position = s.whole(3);
    t.tried.tryNumber = s.whole(4);
    t.tried.m1 = s.optReal(5);
    t.tried.m2 = s.optReal(6);
    t.tried.exponent = s.optReal(7);
    t.tried.departure = s.optReal(8);
    t.tried.verdict = s.text(9) == "rejected" ? TryVerdict::Rejected : TryVerdict::Used;
    t.tried.why = s.text(10);
    return t;
  });
}

namespace {

// A specimen check's columns, of the table as "c", in the order readSpecimenCheck takes them.
const std::string kSpecimenCheckColumns =
    "c.specimen_id, c.result_id, c.holder_ratio, c.noise_ratio, c.weak, c.readings_verdict";

SpecimenCheck readSpecimenCheck(const Stmt& s) {
  SpecimenCheck c;
  c.specimen = s.integer(0);
  c.result = s.isNull(1) ? 0 : s.integer(1);
  c.holderRatio = s.optReal(2);
  c.noiseRatio = s.optReal(3);
  c.weak = s.integer(4) != 0;
  c.readingsVerdict = s.text(5);
  return c;
}

}  // namespace

std::optional<SpecimenCheck> Journal::specimenCheck(RowId specimen) {
  const std::string sql = "SELECT " + kSpecimenCheckColumns +
                          " FROM specimen_checks c WHERE c.specimen_id = ? ORDER BY c.id DESC "
                          "LIMIT 1";
  Stmt s(db_, sql.c_str());
  s.bind(1, resolve(specimen));
  return firstRow(s, [&] {
    SpecimenCheck c = readSpecimenCheck(s);
    c.specimen = specimen;  // as the caller named it, which may be a waiting row's id
    return c;
  });
}

std::map<RowId, SpecimenCheck> Journal::weakSpecimenChecks() {
  const std::string sql = "SELECT " + kSpecimenCheckColumns +
                          " FROM specimen_checks c WHERE c.weak AND c.id = (SELECT max(id) FROM "
                          "specimen_checks WHERE specimen_id = c.specimen_id)";
  Stmt s(db_, sql.c_str());
  std::map<RowId, SpecimenCheck> out;
  for (SpecimenCheck& c : allRows(s, [&] { return readSpecimenCheck(s); }))
    out[c.specimen] = std::move(c);
  return out;
}

std::vector<DriftCheck> Journal::driftChecks(const JournalFilter& f) {
  Stmt s(db_,
         "SELECT at, subject, quantity, value, median, spread, history, flagged, line FROM "
         "drift_checks WHERE at >= ? ORDER BY at, id");
  s.bind(1, f.since);
  return allRows(s, [&] {
    DriftCheck c;
    c.at = s.text(0);
    c.calibration = s.text(1) == "calibration";
    c.quantity = s.text(2);
    c.value = s.real(3);
    c.median = s.optReal(4);
    c.spread = s.optReal(5);
    c.history = s.whole(6);
    c.flagged = s.integer(7) != 0;
    c.line = s.text(8);
    return c;
  });
}

std::optional<SavedEntry> Journal::lastSavedEntry(const std::string& name) {
  // Names are kept as typed; their key (specimenNameKey's: no blanks around, upper case)
  // compares them as the rest of the program does, by its index, at every specimen entry.
  Stmt s(db_,
         "SELECT p.name, p.note, p.angle1, p.angle2, p.foliation_azimuth, p.foliation_dip, "
         "p.lineation_trend, p.lineation_plunge, p.p1, p.p2, p.p3, p.p4, p.tectonic_mode, "
         "p.volume FROM specimens p CROSS JOIN saves v ON v.specimen_id = p.id "
         "WHERE v.state = 'done' AND upper(trim(p.name, ' ')) = ? ORDER BY v.id DESC LIMIT 1");
  s.bind(1, specimenNameKey(name));
  return firstRow(s, [&] {
    SavedEntry e;
    e.name = s.text(0);
    e.note = s.text(1);
    for (int i = 0; i < 6; ++i) e.angles[i] = s.real(2 + i);
    for (int i = 0; i < 4; ++i) e.params[i] = s.real(8 + i);
    e.tectonicMode = s.enumOf<TectonicCorrection>(12);
    e.volume = s.real(13);
    return e;
  });
}

}  // namespace tarvo
