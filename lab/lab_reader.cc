#include "lab/lab_reader.h"

#include <charconv>
#include <cmath>
#include <map>

#include "lab/lab_push.h"

namespace tarvo {

namespace {

using Row = std::vector<std::optional<std::string>>;

std::optional<double> optReal(const Row& r, std::size_t i) {
  if (!r[i]) return std::nullopt;
  double v = 0;
  const std::string& t = *r[i];
  auto res = std::from_chars(t.data(), t.data() + t.size(), v);
  if (res.ec != std::errc()) return std::nullopt;  // NaN and infinities the journal never has
  return v;
}
double real(const Row& r, std::size_t i) {
  return optReal(r, i).value_or(0);
}
std::optional<long long> optInt(const Row& r, std::size_t i) {
  if (!r[i]) return std::nullopt;
  long long v = 0;
  const std::string& t = *r[i];
  auto res = std::from_chars(t.data(), t.data() + t.size(), v);
  if (res.ec != std::errc()) return std::nullopt;
  return v;
}
int whole(const Row& r, std::size_t i) {
  return static_cast<int>(optInt(r, i).value_or(0));
}
std::string text(const Row& r, std::size_t i) {
  return r[i] ? fromLabText(*r[i]) : std::string();
}

// The lab must be at this program's version: an older one lacks the instruments' names,
// a newer one may keep its rows where this program does not look.
bool labReadable(PgConnection& c, std::string* error) {
  PgResult r = c.exec("SELECT version FROM tarvo.lab");
  if (!r.ok) {
    *error = r.sqlstate == "42P01" || r.sqlstate == "3F000"
                 ? "no lab schema in this database (run tarvo lab init)"
                 : "reading the lab's version: " + r.error;
    return false;
  }
  int v = r.rows.size() == 1 && r.rows[0][0] ? std::stoi(*r.rows[0][0]) : -1;
  if (v != labSchemaVersion()) {
    *error = "the lab schema is at version " + std::to_string(v) + ", this program reads " +
             std::to_string(labSchemaVersion()) +
             (v < labSchemaVersion() ? " (run tarvo lab init)" : " (use a newer tarvo)");
    return false;
  }
  return true;
}

// The latest state of each specimen as its own identity saw it (a copy may have seen it
// otherwise: that is the copy's row of specimen_states, taken only when the own is missing).
constexpr const char* kSpecimenState =
    "LEFT JOIN LATERAL (SELECT ss.state, ss.positions FROM tarvo.specimen_states ss "
    "WHERE ss.instance = p.instance AND ss.id = p.id "
    "ORDER BY (ss.changed_by = p.instance) DESC, ss.changed_by LIMIT 1) ps ON true ";

// $1 since, $2 specimen, $3 instrument. Names compare as the journal's readers compare them:
// letters A-Z without regard to case (SQLite's upper and NOCASE fold no others), and for
// saved steps without the blanks around them.
#define TARVO_ASCII_UPPER(x) \
  "translate(" x ", 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')"
constexpr const char* kSpecimenSelection = "AND ($2 = '' OR " TARVO_ASCII_UPPER(
    "p.name") " = " TARVO_ASCII_UPPER("$2") ") AND ($3 = '' OR n.name = $3) ";
constexpr const char* kStepSelection =
    "AND ($2 = '' OR " TARVO_ASCII_UPPER("btrim(p.name, ' ')") " = " TARVO_ASCII_UPPER(
        "btrim($2, ' ')") ") AND ($3 = '' OR n.name = $3) ";
constexpr const char* kInterpretationSelection = "AND ($2 = '' OR " TARVO_ASCII_UPPER(
    "a.specimen") " = " TARVO_ASCII_UPPER("$2") ") AND ($3 = '' OR n.name = $3) ";
#undef TARVO_ASCII_UPPER

std::vector<PgParam> params(const LabSelection& s) {
  return {{s.filter.since}, {s.filter.specimen}, {s.instrument}};
}

// The rows of a specimen's own tables (readings, tries, checks) that belong to the selected
// specimens; `x` names the table.
std::string ofSelectedSpecimens(const char* x) {
  return std::string("(") + x + ".specimen_instance, " + x +
         ".specimen_id) IN (SELECT p.instance, p.id FROM tarvo.specimens p JOIN "
         "tarvo.instruments n ON n.instance = p.instance WHERE p.at >= $1 " +
         kSpecimenSelection + ") ";
}

std::string specimenKey(const Row& r, std::size_t instance, std::size_t id) {
  return text(r, instance) + '\n' + text(r, id);
}

// Each selected specimen's readings, tries and latest check, by its key. False, with
// *error, when a read fails.
bool readSpecimenDetails(PgConnection& c, const LabSelection& s,
                         std::map<std::string, SpecimenDetail>& out, std::string* error) {
  PgResult r = c.exec(
      "SELECT r.specimen_instance, r.specimen_id, r.id, r.at, r.position, r.repetition, "
      "r.reply, r.range, r.before_1, r.before_2, r.after_1, r.after_2, r.stored "
      "FROM tarvo.readings r WHERE " +
          ofSelectedSpecimens("r") + "ORDER BY r.id, r.instance",
      params(s));
  if (!r.ok) {
    *error = "reading readings: " + r.error;
    return false;
  }
  for (const Row& row : r.rows) {
    StoredReading g;
    g.id = optInt(row, 2).value_or(0);
    g.at = text(row, 3);
    g.reading.specimen = optInt(row, 1).value_or(0);
    g.reading.position = whole(row, 4);
    g.reading.repetition = whole(row, 5);
    g.reading.reply = text(row, 6);
    if (auto range = optInt(row, 7)) g.reading.range = static_cast<int>(*range);
    g.reading.before1 = optReal(row, 8);
    g.reading.before2 = optReal(row, 9);
    g.reading.after1 = optReal(row, 10);
    g.reading.after2 = optReal(row, 11);
    g.reading.stored = optInt(row, 12).value_or(0) != 0;
    out[specimenKey(row, 0, 1)].readings.push_back(std::move(g));
  }
  // A try's verdict is the latest its own identity gave it, as a specimen's state.
  r = c.exec(
      "SELECT t.specimen_instance, t.specimen_id, t.id, t.at, t.reading_id, t.position, t.try, "
      "t.m1, t.m2, t.exponent, ts.departure, ts.verdict, ts.why FROM tarvo.position_tries t "
      "LEFT JOIN LATERAL (SELECT x.departure, x.verdict, x.why FROM tarvo.position_try_states x "
      "WHERE x.instance = t.instance AND x.id = t.id ORDER BY (x.changed_by = t.instance) DESC, "
      "x.changed_by LIMIT 1) ts ON true WHERE " +
          ofSelectedSpecimens("t") + "ORDER BY t.id, t.instance",
      params(s));
  if (!r.ok) {
    *error = "reading position tries: " + r.error;
    return false;
  }
  for (const Row& row : r.rows) {
    StoredTry t;
    t.id = optInt(row, 2).value_or(0);
    t.at = text(row, 3);
    t.tried.specimen = optInt(row, 1).value_or(0);
    t.tried.reading = optInt(row, 4).value_or(0);
    t.tried.position = whole(row, 5);
    t.tried.tryNumber = whole(row, 6);
    t.tried.m1 = optReal(row, 7);
    t.tried.m2 = optReal(row, 8);
    t.tried.exponent = optReal(row, 9);
    t.tried.departure = optReal(row, 10);
    t.tried.verdict = text(row, 11) == "rejected" ? TryVerdict::Rejected : TryVerdict::Used;
    t.tried.why = text(row, 12);
    out[specimenKey(row, 0, 1)].tries.push_back(std::move(t));
  }
  r = c.exec(
      "SELECT DISTINCT ON (k.specimen_instance, k.specimen_id) k.specimen_instance, "
      "k.specimen_id, k.result_id, k.holder_ratio, k.noise_ratio, k.weak, k.readings_verdict "
      "FROM tarvo.specimen_checks k WHERE " +
          ofSelectedSpecimens("k") +
          "ORDER BY k.specimen_instance, k.specimen_id, k.id DESC, k.instance",
      params(s));
  if (!r.ok) {
    *error = "reading specimen checks: " + r.error;
    return false;
  }
  for (const Row& row : r.rows) {
    SpecimenCheck k;
    k.specimen = optInt(row, 1).value_or(0);
    k.result = optInt(row, 2).value_or(0);
    k.holderRatio = optReal(row, 3);
    k.noiseRatio = optReal(row, 4);
    k.weak = optInt(row, 5).value_or(0) != 0;
    k.readingsVerdict = text(row, 6);
    out[specimenKey(row, 0, 1)].check = k;
  }
  return true;
}

}  // namespace

std::optional<std::vector<SpecimenSummary>> readLabSpecimens(PgConnection& c, const LabSelection& s,
                                                             std::string* error,
                                                             std::vector<SpecimenDetail>* details) {
  if (!labReadable(c, error)) return std::nullopt;
  const std::string sql =
      std::string(
          "SELECT p.id, p.at, p.name, p.note, ps.positions, ps.state, "
          "(SELECT count(DISTINCT r.position) FROM tarvo.readings r WHERE r.specimen_instance "
          "= p.instance AND r.specimen_id = p.id AND r.stored <> 0), "
          "t.modulus, t.dec_specimen, t.inc_specimen, t.dec_geographic, t.inc_geographic, "
          "t.dec_tilt, t.inc_tilt, t.dec_full, t.inc_full, vs.state, v.record_number, "
          "t.exponent, n.name, p.instance "
          "FROM tarvo.specimens p JOIN tarvo.instruments n ON n.instance = p.instance ") +
      kSpecimenState +
      "LEFT JOIN LATERAL (SELECT * FROM tarvo.results x WHERE x.specimen_instance = "
      "p.instance AND x.specimen_id = p.id ORDER BY x.id DESC, x.instance LIMIT 1) t ON true "
      "LEFT JOIN LATERAL (SELECT * FROM tarvo.saves x WHERE x.specimen_instance = p.instance "
      "AND x.specimen_id = p.id ORDER BY x.id DESC, x.instance LIMIT 1) v ON true "
      "LEFT JOIN LATERAL (SELECT vv.state FROM tarvo.save_states vv WHERE vv.instance = "
      "v.instance AND vv.id = v.id ORDER BY (vv.changed_by = v.instance) DESC, vv.changed_by "
      "LIMIT 1) vs ON true "
      "WHERE p.at >= $1 " +
      kSpecimenSelection + "ORDER BY p.at, n.name, p.instance, p.id";
  PgResult r = c.exec(sql, params(s));
  if (!r.ok) {
    *error = "reading specimens: " + r.error;
    return std::nullopt;
  }
  std::map<std::string, SpecimenDetail> detailOf;
  if (details && !readSpecimenDetails(c, s, detailOf, error)) return std::nullopt;
  std::vector<SpecimenSummary> out;
  for (const Row& row : r.rows) {
    SpecimenSummary m;
    m.id = optInt(row, 0).value_or(0);
    m.at = text(row, 1);
    m.name = text(row, 2);
    m.note = text(row, 3);
    m.positions = static_cast<int>(optInt(row, 4).value_or(0));
    static const std::pair<const char*, SpecimenState> states[] = {
        {"open", SpecimenState::Open},
        {"saved", SpecimenState::Saved},
        {"killed", SpecimenState::Killed},
        {"abandoned", SpecimenState::Abandoned}};
    m.state = SpecimenState::Killed;  // as the journal reads a state it does not know
    for (const auto& [name, state] : states)
      if (text(row, 5) == name) m.state = state;
    m.positionsStored = static_cast<int>(optInt(row, 6).value_or(0));
    std::optional<double> mantissa = optReal(row, 7), exponent = optReal(row, 18);
    if (mantissa && exponent) m.modulus = *mantissa * std::pow(10.0, *exponent);
    for (std::size_t i = 0; i < 4; ++i) {
      m.dec[i] = optReal(row, 8 + 2 * i);
      m.inc[i] = optReal(row, 9 + 2 * i);
    }
    m.saveState = text(row, 16);
    if (auto n = optInt(row, 17)) m.recordNumber = static_cast<int>(*n);
    m.instrument = text(row, 19);
    out.push_back(std::move(m));
    if (details) details->push_back(std::move(detailOf[specimenKey(row, 20, 0)]));
  }
  return out;
}

std::optional<std::vector<SavedStep>> readLabSteps(PgConnection& c, const LabSelection& s,
                                                   std::string* error) {
  if (!labReadable(c, error)) return std::nullopt;
  const std::string sql =
      std::string(
          "SELECT vs.ended_at, v.record_number, v.data_path, p.id, t.x, t.y, t.z, t.exponent, "
          "t.modulus, t.precision, t.deviation, t.dec_specimen, t.inc_specimen, "
          "t.dec_geographic, t.inc_geographic, t.dec_tilt, t.inc_tilt, t.dec_full, t.inc_full, "
          "u.program_version, u.simulated, n.name, "
          "(SELECT string_agg(q.port, ',' ORDER BY q.id) FROM tarvo.run_ports q WHERE "
          "q.instance = v.instance AND q.run_id = v.run_id), "
          "p.name, p.note, p.angle1_text, p.angle1, p.angle2_text, p.angle2, "
          "p.foliation_azimuth_text, p.foliation_azimuth, p.foliation_dip_text, "
          "p.foliation_dip, p.lineation_trend_text, p.lineation_trend, "
          "p.lineation_plunge_text, p.lineation_plunge, p.p1, p.p2, p.p3, p.p4, p.volume, "
          "p.holder_type, ps.positions "
          "FROM tarvo.saves v "
          "JOIN tarvo.save_states vs ON vs.instance = v.instance AND vs.id = v.id AND "
          "vs.changed_by = v.instance AND vs.state = 'done' "
          "JOIN tarvo.specimens p ON p.instance = v.specimen_instance AND p.id = v.specimen_id "
          "JOIN tarvo.results t ON t.instance = v.result_instance AND t.id = v.result_id "
          "JOIN tarvo.runs u ON u.instance = v.instance AND u.id = v.run_id "
          "JOIN tarvo.instruments n ON n.instance = v.instance ") +
      kSpecimenState + "WHERE vs.ended_at >= $1 " + kStepSelection +
      "ORDER BY vs.ended_at, n.name, v.instance, v.id";
  PgResult r = c.exec(sql, params(s));
  if (!r.ok) {
    *error = "reading saved steps: " + r.error;
    return std::nullopt;
  }
  std::vector<SavedStep> out;
  for (const Row& row : r.rows) {
    SavedStep st = savedStepNamed(text(row, 23), text(row, 24));
    st.savedAt = text(row, 0);
    st.record = static_cast<int>(optInt(row, 1).value_or(0));
    st.dataFile = text(row, 2);
    st.journalSpecimen = optInt(row, 3).value_or(0);
    st.mantissa = {real(row, 4), real(row, 5), real(row, 6)};
    st.exponent = real(row, 7);
    st.modulus = real(row, 8);
    st.precision = real(row, 9);
    st.deviation = real(row, 10);
    for (std::size_t i = 0; i < 4; ++i) {
      st.dec[i] = optReal(row, 11 + 2 * i);
      st.inc[i] = optReal(row, 12 + 2 * i);
    }
    st.programVersion = text(row, 19);
    st.simulated = optInt(row, 20).value_or(0) != 0;
    st.instrument = text(row, 21);
    std::string ports = text(row, 22);
    for (std::size_t at = 0; !ports.empty() && at <= ports.size();) {
      std::size_t comma = ports.find(',', at);
      if (comma == std::string::npos) comma = ports.size();
      st.ports.push_back(ports.substr(at, comma - at));
      at = comma + 1;
    }
    st.oriented = st.dec[1].has_value();
    for (std::size_t i = 0; i < 6; ++i) {
      st.anglesTyped[i] = text(row, 25 + 2 * i);
      st.angles[i] = real(row, 26 + 2 * i);
    }
    for (std::size_t i = 0; i < 4; ++i) st.params[i] = real(row, 37 + i);
    st.volume = real(row, 41);
    st.holder = static_cast<HolderType>(optInt(row, 42).value_or(0));
    st.positions = static_cast<int>(optInt(row, 43).value_or(0));
    out.push_back(std::move(st));
  }
  return out;
}

std::optional<std::vector<Interpretation>> readLabInterpretations(PgConnection& c,
                                                                  const LabSelection& s,
                                                                  bool superseded,
                                                                  std::string* error) {
  if (!labReadable(c, error)) return std::nullopt;
  PgResult r = c.exec(
      std::string("SELECT a.id, a.at, a.specimen, a.data_file, a.system, a.kind, a.first_note, "
                  "a.last_note, a.step_min, a.step_max, a.step_unit, a.n, a.dec, a.inc, a.mad, "
                  "a.dang, a.comment, (SELECT b.id FROM tarvo.interpretations b WHERE "
                  "b.supersedes = a.id AND b.supersedes_instance = a.instance ORDER BY "
                  "(b.instance = a.instance) DESC, b.instance, b.id LIMIT 1), n.name "
                  "FROM tarvo.interpretations a JOIN tarvo.instruments n ON n.instance = "
                  "a.instance WHERE a.at >= $1 ") +
          kInterpretationSelection + "ORDER BY a.at, n.name, a.instance, a.id",
      params(s));
  if (!r.ok) {
    *error = "reading interpretations: " + r.error;
    return std::nullopt;
  }
  std::vector<Interpretation> out;
  for (const Row& row : r.rows) {
    Interpretation i;
    i.id = optInt(row, 0).value_or(0);
    i.at = text(row, 1);
    i.specimen = text(row, 2);
    i.dataFile = text(row, 3);
    i.system = coordinateSystemNamed(text(row, 4)).value_or(CoordinateSystem::Specimen);
    i.kind = fitKindNamed(text(row, 5)).value_or(FitKind::Line);
    i.firstNote = text(row, 6);
    i.lastNote = text(row, 7);
    i.stepMin = optReal(row, 8);
    i.stepMax = optReal(row, 9);
    i.stepUnit = text(row, 10);
    i.n = whole(row, 11);
    i.dec = real(row, 12);
    i.inc = real(row, 13);
    i.mad = real(row, 14);
    i.dang = optReal(row, 15);
    i.comment = text(row, 16);
    i.supersededBy = optInt(row, 17).value_or(0);
    i.instrument = text(row, 18);
    if (superseded || i.supersededBy == 0) out.push_back(std::move(i));
  }
  return out;
}

std::optional<std::vector<InstrumentEntry>> readLabInstrumentHistory(PgConnection& c,
                                                                     const LabSelection& s,
                                                                     std::string* error) {
  if (!labReadable(c, error)) return std::nullopt;
  PgResult r = c.exec(
      "SELECT h.at, h.calibration, h.kind, h.gain, h.phase, h.pairs, h.pair1_a, h.pair1_b, "
      "h.pair2_a, h.pair2_b, h.pair3_a, h.pair3_b, h.accepted, h.reply, n.name FROM ("
      "SELECT instance, id, at, 1 AS calibration, speed AS kind, gain, phase, 0 AS pairs, "
      "NULL::float8 AS pair1_a, NULL::float8 AS pair1_b, NULL::float8 AS pair2_a, "
      "NULL::float8 AS pair2_b, NULL::float8 AS pair3_a, NULL::float8 AS pair3_b, accepted, "
      "reply FROM tarvo.calibrations UNION ALL SELECT instance, id, at, 0, holder_type, NULL, "
      "NULL, pairs, pair1_a, pair1_b, pair2_a, pair2_b, pair3_a, pair3_b, accepted, '' "
      "FROM tarvo.holder_corrections) h JOIN tarvo.instruments n ON n.instance = h.instance "
      "WHERE h.at >= $1 AND ($2 = '' OR n.name = $2) "
      "ORDER BY h.at, h.calibration DESC, n.name, h.instance, h.id",
      {{s.filter.since}, {s.instrument}});
  if (!r.ok) {
    *error = "reading calibrations: " + r.error;
    return std::nullopt;
  }
  std::vector<InstrumentEntry> out;
  for (const Row& row : r.rows) {
    InstrumentEntry e;
    e.at = text(row, 0);
    e.calibration = optInt(row, 1).value_or(0) != 0;
    int kind = whole(row, 2);
    if (e.calibration)
      e.speed = static_cast<RotationSpeed>(kind);
    else
      e.holder = static_cast<HolderType>(kind);
    e.gain = optReal(row, 3);
    e.phase = optReal(row, 4);
    int pairs = whole(row, 5);
    for (int i = 0; i < pairs && i < 3; ++i)
      e.pairs.push_back({real(row, 6 + 2 * i), real(row, 7 + 2 * i)});
    e.accepted = optInt(row, 12).value_or(0) != 0;
    e.reply = text(row, 13);
    e.instrument = text(row, 14);
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<std::vector<std::string>> readLabInstruments(PgConnection& c, std::string* error) {
  if (!labReadable(c, error)) return std::nullopt;
  PgResult r = c.exec("SELECT DISTINCT name FROM tarvo.instruments ORDER BY name");
  if (!r.ok) {
    *error = "reading instruments: " + r.error;
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (const Row& row : r.rows) out.push_back(text(row, 0));
  return out;
}

}  // namespace tarvo
