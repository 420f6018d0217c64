#include "lab/lab_reader.h"

#include <charconv>
#include <cmath>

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
#undef TARVO_ASCII_UPPER

std::vector<PgParam> params(const LabSelection& s) {
  return {{s.filter.since}, {s.filter.specimen}, {s.instrument}};
}

}  // namespace

std::optional<std::vector<SpecimenSummary>> readLabSpecimens(PgConnection& c, const LabSelection& s,
                                                             std::string* error) {
  if (!labReadable(c, error)) return std::nullopt;
  const std::string sql =
      std::string(
          "SELECT p.id, p.at, p.name, p.note, ps.positions, ps.state, "
          "(SELECT count(DISTINCT r.position) FROM tarvo.readings r WHERE r.specimen_instance "
          "= p.instance AND r.specimen_id = p.id AND r.stored <> 0), "
          "t.modulus, t.dec_specimen, t.inc_specimen, t.dec_geographic, t.inc_geographic, "
          "t.dec_tilt, t.inc_tilt, t.dec_full, t.inc_full, vs.state, v.record_number, "
          "t.exponent, n.name "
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
