/*
 * Turns saved measurement steps into the linked tables of an archive contribution, from
 * measurements up to locations. It takes two passes over the same steps: a census first learns
 * each specimen's treatments, then the builder's add writes rows one step at a time using what the
 * census found. A specimen's first step also writes its specimen row, and a sample's first its
 * sample row, while site names, orientation codes and interpretations gather in the shared State.
 * finish makes site and location rows from those, so it comes last and once. Optional site facts,
 * read from CSV and checked against the data model, supply geology, coordinates and ages.
 */
#include "magic/magic_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>

#include "instrument/specimen_name.h"
#include "instrument/treatment_step.h"
#include "magic/magic_interpretations.h"
#include "reduce/orientation.h"
#include "text/number_text.h"

namespace tarvo {

namespace {

std::string number(double v) {
  if (v == 0) v = 0;  // no "-0"
  return shortestText(v);
}

// Angles are entered in whole degrees; a hundredth keeps float noise out of the table.
std::string angle(double v) {
  return number(std::round(v * 100) / 100);
}

// Accepts the text only when all of it is one finite number, apart from spaces around it; blank
// text, "12abc" and "inf" give nullopt.
std::optional<double> toNumber(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return std::nullopt;
  // std::from_chars takes a minus sign but no plus, so "+12.5" would be refused without this.
  if (t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars stops quietly at the first character it cannot use, hence the check that it reached
  // the end; it also reads "inf" and "nan", which isfinite turns away.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Keeps empty items: "a::b" gives "a", "" and "b", and an empty text gives one empty item, so the
// result is never an empty vector.
std::vector<std::string> splitList(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (true) {
    std::size_t e = s.find(sep, at);
    out.emplace_back(s.substr(at, e == std::string_view::npos ? std::string_view::npos : e - at));
    if (e == std::string_view::npos) break;
    at = e + 1;
  }
  return out;
}

// Drops empty items and repeats and keeps the order of first appearance: "A", "", "B", "A" gives
// "A:B". Callers can therefore collect codes without checking for duplicates.
std::string joinList(const std::vector<std::string>& items) {
  std::string out;
  std::set<std::string> seen;
  for (const std::string& i : items)
    if (!i.empty() && seen.insert(i).second) out += (out.empty() ? "" : ":") + i;
  return out;
}

// The argument of a validation such as min(0) or cv("class"); nullopt for another rule.
std::optional<std::string> ruleArgument(const std::string& rule, std::string_view name) {
  // The size check comes first so that rule[name.size()] stays inside the string: for "min" the
  // shortest match is "min()", five characters.
  if (rule.size() < name.size() + 2 || rule.compare(0, name.size(), name) != 0 ||
      rule[name.size()] != '(' || rule.back() != ')')
    return std::nullopt;
  // For min(90) and the name "min" this is substr(4, 7 - 3 - 2), which is "90".
  std::string arg = rule.substr(name.size() + 1, rule.size() - name.size() - 2);
  if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
    arg = arg.substr(1, arg.size() - 2);
  return arg;
}

// Why a value does not fit its column, or "" when it does.
std::string misfit(const MagicColumn& col, const std::string& value, const MagicDataModel& model) {
  // A blank value fits whatever the rules say; required columns left blank are reported by finish
  // as gaps instead.
  if (value.empty()) return "";
  if (col.type == "Number" || col.type == "Integer") {
    std::optional<double> v = toNumber(value);
    if (!v) return value + " is no number";
    if (col.type == "Integer" && *v != std::floor(*v)) return value + " is no whole number";
    for (const std::string& rule : col.validations) {
      for (const char* bound : {"min", "max"}) {
        std::optional<std::string> arg = ruleArgument(rule, bound);
        if (!arg) continue;
        std::optional<double> limit = toNumber(*arg);
        if (!limit) continue;  // a bound by another column
        // The second letter tells the bounds apart, 'i' in "min" and 'a' in "max". Both limits are
        // inclusive: 90 passes max(90), 90.5 does not.
        if (bound[1] == 'i' ? *v < *limit : *v > *limit)
          return value + (bound[1] == 'i' ? " below " : " above ") + rule;
      }
    }
  }
  for (const std::string& rule : col.validations) {
    std::optional<std::string> cv = ruleArgument(rule, "cv");
    // A vocabulary the model does not hold cannot be checked, so its rule is passed over rather
    // than failing the value.
    if (!cv || !model.vocabulary(*cv)) continue;
    for (const std::string& item :
         col.type == "List" ? splitList(value, ':') : std::vector<std::string>{value})
      if (!model.inVocabulary(*cv, item)) return "\"" + item + "\" is not in " + rule;
  }
  return "";
}

// finish uses this both to write a column that no row fills and to report it as a gap.
bool naturallyRequired(const MagicColumn& col) {
  if (col.required) return true;
  // The instrument measures rocks: the columns a natural sample must have count as required.
  return std::find(col.validations.begin(), col.validations.end(), "requiredUnlessSynthetic()") !=
         col.validations.end();
}

using Row = std::map<std::string, std::string>;

std::string trimmed(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

// Cuts at the last slash of either kind and the last dot: "data/run.old.jr6" gives "run.old". A
// name whose only dot comes first, such as ".jr6", is kept whole, so the dot never leaves an empty
// name.
std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

// With sampleChars 1, "KR03a" belongs to sample "KR03". A name no longer than the cut is kept
// whole, since cutting it would leave an empty sample name.
std::string sampleOf(const std::string& specimen, const MagicNaming& naming) {
  if (naming.sampleChars <= 0 || specimen.size() <= static_cast<std::size_t>(naming.sampleChars))
    return specimen;
  return specimen.substr(0, specimen.size() - naming.sampleChars);
}

std::string siteOf(const std::string& sample, const std::string& dataFile,
                   const MagicNaming& naming) {
  // The delimiter takes precedence over siteChars, and the data file's name is used only when
  // neither is set. With '-', "KR-03" lies in site "KR"; a sample without the delimiter, or
  // starting with it, is its own site.
  if (naming.siteDelimiter) {
    std::size_t at = sample.find(naming.siteDelimiter);
    return at == std::string::npos || at == 0 ? sample : sample.substr(0, at);
  }
  // Zero is a real setting here, unlike for sampleChars: it makes each sample its own site.
  if (naming.siteChars >= 0) {
    if (sample.size() <= static_cast<std::size_t>(naming.siteChars)) return sample;
    return sample.substr(0, sample.size() - naming.siteChars);
  }
  return baseName(dataFile);
}

// Goes on after a bad data line so that one run reports them all, but gives facts only when there
// is no message. errors must be non-null and empty on entry, because any message already in it
// makes the result nullopt.
std::optional<MagicSiteFacts> readMagicSitesCsv(std::string_view text, const MagicDataModel& model,
                                                std::vector<std::string>* errors) {
  // The model must have both tables; the lookup below uses these pointers unchecked.
  const MagicTableModel* sites = model.table("sites");
  const MagicTableModel* locations = model.table("locations");
  auto columnOf = [&](const std::string& name) -> const MagicColumn* {
    const MagicColumn* c = sites->column(name);
    return c ? c : locations->column(name);
  };
  MagicSiteFacts facts;
  // Lines are split before quotes are looked at, so a quoted field cannot run over a line break;
  // it is reported as unclosed.
  std::vector<std::string> lines = splitList(text, '\n');
  std::size_t lineNo = 0;
  bool header = true;
  for (std::string& line : lines) {
    // Blank lines are counted before they are skipped, so the numbers in messages match those of
    // the file.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::vector<std::string> fields;
    // Plain CSV: commas separate, a field in double quotes may hold commas and "" for ".
    std::string f;
    bool quoted = false, wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      char ch = line[i];
      if (quoted) {
        // Inside quotes a doubled quote stands for one: the field "a ""b""" reads as a "b". The
        // extra ++i steps over the second of the pair.
        if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          f += '"';
          ++i;
        } else if (ch == '"') {
          quoted = false;
        } else {
          f += ch;
        }
      } else if (ch == '"' && trimmed(f).empty()) {
        quoted = wasQuoted = true;
        f.clear();
      } else if (ch == ',') {
        // Quoted text keeps its outer spaces, unquoted text loses them.
        fields.push_back(wasQuoted ? f : trimmed(f));
        f.clear();
        wasQuoted = false;
      } else {
        f += ch;
      }
    }
    std::string where = "line " + std::to_string(lineNo) + ": ";
    if (quoted) {
      errors->push_back(where + "a quote is not closed");
      continue;
    }
    // The last field has no comma after it, so it is added here.
    fields.push_back(wasQuoted ? f : trimmed(f));
    if (header) {
      header = false;
      for (const std::string& name : fields) {
        if (!columnOf(name))
          errors->push_back(where + "\"" + name +
                            "\" is no column of the sites or locations table");
        else if (std::find(facts.columns.begin(), facts.columns.end(), name) != facts.columns.end())
          errors->push_back(where + "\"" + name + "\" is given twice");
        facts.columns.push_back(name);
      }
      if (std::find(facts.columns.begin(), facts.columns.end(), "site") == facts.columns.end())
        errors->push_back(where + "no \"site\" column");
      // Stopping at a bad header is what makes the later *columnOf(...) valid: every name in
      // facts.columns is then known to the model, and "site" is among them.
      if (!errors->empty()) return std::nullopt;
      continue;
    }
    // The row loop below indexes facts.columns by field number, so lines of another length must
    // not reach it.
    if (fields.size() != facts.columns.size()) {
      errors->push_back(where + std::to_string(fields.size()) + " fields, the header has " +
                        std::to_string(facts.columns.size()));
      continue;
    }
    std::map<std::string, std::string> row;
    bool good = true;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string why = misfit(*columnOf(facts.columns[i]), fields[i], model);
      if (!why.empty()) {
        errors->push_back(where + facts.columns[i] + ": " + why);
        good = false;
      }
      row[facts.columns[i]] = fields[i];
    }
    const std::string& site = row["site"];
    if (site.empty()) {
      errors->push_back(where + "no site named");
      good = false;
    } else if (facts.sites.count(site)) {
      errors->push_back(where + "site " + site + " is given twice");
      good = false;
    }
    // site refers into row. The map makes its own copy of the key before the assignment moves the
    // row's contents, so the order is sound.
    if (good) facts.sites[site] = std::move(row);
  }
  // Still set when the text held nothing but blank lines or lines with an unclosed quote.
  if (header) errors->push_back("no header row");
  if (!errors->empty()) return std::nullopt;
  return facts;
}

std::array<double, 2> specimenAxisAzimuthDip(const std::array<double, 6>& angles,
                                             const std::array<double, 4>& params) {
  // The conversion works on the instrument's float angles; angles[3] has no part in the axis and
  // is not read.
  SpecimenInfo info;
  info.specimenAngle1 = static_cast<float>(angles[0]);
  info.specimenAngle2 = static_cast<float>(angles[1]);
  info.foliationAzimuth = static_cast<float>(angles[2]);
  std::array<float, 4> p{};
  for (int i = 0; i < 4; ++i) p[i] = static_cast<float>(params[i]);
  Matrix3 g = geographicMatrix(convertOrientationAngles(info, p));
  // G applied to (1, 0, 0) is its first column.
  double x = g[0][0], y = g[1][0], z = g[2][0];
  // atan2 gives -180 to 180 degrees, and adding 360 to negatives brings that to compass form: -90
  // becomes 270.
  double az = std::atan2(y, x) * 180 / M_PI;
  if (az < 0) az += 360;
  double dip = std::atan2(z, std::hypot(x, y)) * 180 / M_PI;
  az = std::round(az * 100) / 100;
  // Rounding can climb back to the top of the range: 359.998 becomes 360, which has to be written
  // as 0 to stay below 360.
  if (az >= 360) az -= 360;
  return {az, std::round(dip * 100) / 100};
}

namespace {

// These values index State::tables, which the constructor fills by walking kMagicTableOrder, so
// both must keep the same order.
enum TableIndex : std::size_t {
  kContribution,
  kLocations,
  kSites,
  kSamples,
  kSpecimens,
  kMeasurements,
  kTables
};

// Keeps a copy of each row. Reading back cannot fail and error is never touched, which is why
// buildMagicExport may pass a null one.
class MemoryRows : public MagicRowStore {
 public:
  void append(const std::vector<std::string>& row) override { rows_.push_back(row); }
  bool forEach(const std::function<void(const std::vector<std::string>&)>& take,
               std::string*) override {
    for (const auto& r : rows_) take(r);
    return true;
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

// Gives each treatment its own bit, so one unsigned records which kinds a specimen went through;
// the enumerators must stay below the width of unsigned.
unsigned bit(Treatment t) {
  return 1u << static_cast<unsigned>(t);
}

}  // namespace

std::unique_ptr<MagicRowStore> magicRowsInMemory() {
  return std::make_unique<MemoryRows>();
}

// Must see all steps before the builder starts, because an untreated step's row names a series
// that only a later step reveals.
void MagicStepCensus::count(const SavedStep& s) {
  ++steps_;
  const TreatmentStep& t = s.treatment;
  if (t.kind == Treatment::Unknown)
    unknown_.push_back(s.where() + "  " + s.name + "  " + (s.note.empty() ? "(no note)" : s.note));
  auto it = specimens_.find(s.name);
  if (it == specimens_.end()) it = specimens_.emplace(s.name, Specimen{}).first;
  Specimen& sp = it->second;
  sp.kinds |= bit(t.kind);
  // Compares the text, as == on two char pointers would compare addresses. Once a treated step has
  // set the series it stays: untreated, AF, then thermal leaves "LP-DIR-AF", with all three bits
  // in kinds.
  if (std::string_view(sp.firstSeries) == "LP-NO") {
    if (t.kind == Treatment::AlternatingField) sp.firstSeries = "LP-DIR-AF";
    if (t.kind == Treatment::Thermal) sp.firstSeries = "LP-DIR-T";
  }
}

// What add leaves behind for finish. options and model are held by reference and
// interpretationsByName points into options.interpretations, so the caller's objects must outlive
// the builder and stay unchanged.
struct MagicExportBuilder::State {
  State(MagicStepCensus c, const MagicExportOptions& o, const MagicDataModel& m)
      : census(std::move(c)), options(o), model(m) {}

  MagicStepCensus census;
  const MagicExportOptions& options;
  const MagicDataModel& model;
  std::vector<MagicExportTable> tables;
  std::vector<std::map<std::string, std::size_t, std::less<>>> index;  // per table, by name
  std::vector<std::string> row;                                        // reused, model width
  std::size_t sequence = 0;
  std::set<std::string> samplesDone;
  std::vector<std::string> sites;
  std::map<std::string, std::vector<std::string>> siteCodes;
  // Filled as specimens are exported, so an interpretation whose specimen never appears among the
  // steps does not enter a site mean.
  std::map<std::string, std::vector<Interpretation>> interpretationsOf;             // by site
  std::map<std::string, std::vector<const Interpretation*>> interpretationsByName;  // by key
  std::array<std::size_t, 20> m{};  // the measurements columns below, in that order

  std::size_t column(std::size_t table, std::string_view name) const {
    auto it = index[table].find(name);
    if (it == index[table].end())
      throw std::logic_error("the data model has no column " + tables[table].model->name + "." +
                             std::string(name));
    return it->second;
  }
  void blankRow(std::size_t table) {
    row.assign(tables[table].model->columns.size(), std::string());
  }
  // row must have been sized for this same table by blankRow, since its positions index the
  // table's two flag vectors.
  void append(std::size_t table) {
    MagicExportTable& t = tables[table];
    ++t.count;
    // Sets one of two flags per column. After one row with a latitude and one without, both are 1:
    // finish writes the column and, if it is required, reports it as a gap.
    for (std::size_t c = 0; c < row.size(); ++c) (row[c].empty() ? t.emptied : t.filled)[c] = 1;
    t.rows->append(row);
  }
  void put(std::size_t table, const Row& r) {
    blankRow(table);
    for (const auto& [col, value] : r) row[column(table, col)] = magicField(value);
    append(table);
  }

  // Uses the census, not the steps added so far, so a specimen's first row already names the
  // treatments of its later steps.
  std::vector<std::string> protocols(const MagicStepCensus::Specimen& sp) const {
    std::vector<std::string> codes;
    if (sp.kinds & bit(Treatment::AlternatingField)) codes.push_back("LP-DIR-AF");
    if (sp.kinds & bit(Treatment::Thermal)) codes.push_back("LP-DIR-T");
    // Measured at its natural remanence only (so far): the archive's code for no
    // demagnetization, since a specimen needs a method.
    if (codes.empty()) codes.push_back("LP-NO");
    return codes;
  }
  const std::map<std::string, std::string>* facts(const std::string& site) const {
    if (!options.sites) return nullptr;
    auto it = options.sites->sites.find(site);
    return it == options.sites->sites.end() ? nullptr : &it->second;
  }
  // A missing file, site or column all read as "", so callers can store the result unchecked and
  // leave the field blank.
  std::string fact(const std::string& site, const std::string& column) const {
    const auto* f = facts(site);
    if (!f) return "";
    auto it = f->find(column);
    return it == f->end() ? "" : it->second;
  }

  void measurement(const SavedStep& s, MagicStepCensus::Specimen& sp);
  void specimen(const SavedStep& s, const MagicStepCensus::Specimen& sp);
};

namespace {
// The enum below numbers these names by position, and State::m holds one slot for each. A new
// column needs the same place in both and a larger m.
constexpr const char* kMeasurementColumns[] = {
    "treat_temp", "treat_ac_field", "measurement", "experiment",       "specimen",
    "sequence",   "treat_step_num", "quality",     "standard",         "method_codes",
    "citations",  "magn_volume",    "magn_moment", "dir_dec",          "dir_inc",
    "dir_csd",    "meas_n_orient",  "timestamp",   "instrument_codes", "software_packages"};
enum MeasurementColumn : std::size_t {
  kTreatTemp,
  kTreatAc,
  kMeasurement,
  kExperiment,
  kSpecimen,
  kSequence,
  kStepNum,
  kQuality,
  kStandard,
  kMethodCodes,
  kCitations,
  kMagnVolume,
  kMagnMoment,
  kDirDec,
  kDirInc,
  kDirCsd,
  kNOrient,
  kTimestamp,
  kInstrument,
  kSoftware,
};
// These site facts are repeated on the rows of the site's specimens and samples.
const char* const kGeology[] = {"geologic_classes", "geologic_types", "lithologies"};
}  // namespace

// Fills the shared row and appends it. Columns are reached through the indices in m, so no name is
// looked up per step.
void MagicExportBuilder::State::measurement(const SavedStep& s, MagicStepCensus::Specimen& sp) {
  const TreatmentStep& t = s.treatment;
  blankRow(kMeasurements);
  auto set = [&](MeasurementColumn c, std::string value) { row[m[c]] = magicField(value); };
  // Each row names its own treatment and the series it belongs to, so that a reader
  // taking the series from the row reads a heated step of a specimen that was also
  // demagnetized by AF as heated.
  std::vector<std::string> codes;
  std::string series;
  if (t.kind == Treatment::None) {
    codes.push_back("LT-NO");
    // The natural remanence is no treatment on either scale: room temperature, no field.
    set(kTreatTemp, number(273));
    set(kTreatAc, number(0));
    // An untreated step opens the series that follows it: before AF steps it is filed under
    // "LP-DIR-AF", and under "LP-NO" if no treated step exists.
    series = sp.firstSeries;
  }
  // A level of 50 mT is written as 0.05, and the method codes become "LT-AF-Z:LP-DIR-AF". The
  // temperature column stays blank.
  if (t.kind == Treatment::AlternatingField) {
    codes.push_back("LT-AF-Z");
    set(kTreatAc, number(t.level / 1000));  // mT to T
    series = "LP-DIR-AF";
  }
  // A level of 300 degrees is written as 573, and the field column stays blank.
  if (t.kind == Treatment::Thermal) {
    codes.push_back("LT-T-Z");
    set(kTreatTemp, number(t.level + 273));  // degrees C to K, as the archive converts
    series = "LP-DIR-T";
  }
  // With no treatment to go by, the row names each series of its specimen, for instance
  // "LP-DIR-AF:LP-DIR-T", and no LT code.
  if (t.kind == Treatment::Unknown) series = joinList(protocols(sp));
  codes.push_back(series);
  // Counts from 1 within the specimen, which keeps measurement names such as "S1-1" and "S1-2"
  // apart; sequence runs on over all specimens.
  int n = ++sp.steps;
  set(kMeasurement, s.name + "-" + std::to_string(n));
  set(kExperiment, s.name + "-" + series);
  set(kSpecimen, s.name);
  set(kSequence, std::to_string(++sequence));
  set(kStepNum, std::to_string(n));
  set(kQuality, "g");
  set(kStandard, "u");
  set(kMethodCodes, joinList(codes));
  set(kCitations, options.reference);
  const std::array<double, 3> mag = s.magnetization();
  double volume = s.volume.value_or(0);  // 0: none entered
  double modulus = std::sqrt(mag[0] * mag[0] + mag[1] * mag[1] + mag[2] * mag[2]);
  set(kMagnVolume, number(modulus));
  // A specimen of 10 ccm is 0.00001 cubic metres, so a modulus of 0.02 gives a moment of
  // 0.0000002. Without a volume the moment stays blank rather than 0.
  if (volume > 0) set(kMagnMoment, number(modulus * (volume / 1e6)));  // ccm to m^3
  double dec = std::atan2(mag[1], mag[0]) * 180 / M_PI;
  if (dec < 0) dec += 360;
  set(kDirDec, number(dec));
  set(kDirInc, number(std::atan2(mag[2], std::hypot(mag[0], mag[1])) * 180 / M_PI));
  // The precision is the spread over the modulus in %; the angle a spread that size
  // subtends at the vector's tip is its angular deviation.
  set(kDirCsd, number(std::atan(s.precision / 100) * 180 / M_PI));
  // Unset and zero positions both leave the column blank.
  if (s.positions.value_or(0) > 0) set(kNOrient, std::to_string(*s.positions));
  set(kTimestamp, s.savedAt.value_or(""));
  // A list item of the archive cannot hold ":"; the port names hold none.
  // From a lab, the instrument by its name: steps of several instruments stay apart.
  set(kInstrument, !s.instrument.empty() ? s.instrument
                   : s.simulated         ? "SIMULATED"
                                         : (s.ports.empty() ? "" : s.ports[0]));
  set(kSoftware, s.programVersion);
  append(kMeasurements);
}

// The specimen's rows and its sample's, at its first step.
void MagicExportBuilder::State::specimen(const SavedStep& s, const MagicStepCensus::Specimen& sp) {
  const std::string& name = s.name;
  std::string sample = sampleOf(name, options.naming);
  std::string site = siteOf(sample, s.dataFile, options.naming);
  Row r;
  r["specimen"] = name;
  r["sample"] = sample;
  if (s.volume && *s.volume > 0) r["volume"] = number(*s.volume / 1e6);
  std::vector<std::string> exp = protocols(sp);
  // A unit is given only when the specimen has a single kind of treatment; with both AF and
  // thermal steps neither tesla nor kelvin would hold for all of them.
  if (exp.size() == 1 && exp[0] != "LP-NO") r["meas_step_unit"] = exp[0] == "LP-DIR-AF" ? "T" : "K";
  r["method_codes"] = joinList(exp);
  r["citations"] = options.reference;
  for (const char* g : kGeology) r[g] = fact(site, g);
  // Interpretation rows share the specimen's sample, citation and geology, so those are copied
  // from the row just built.
  MagicRow fitBase;
  for (const char* c : {"sample", "citations", "geologic_classes", "geologic_types", "lithologies"})
    fitBase[c] = r[c];
  put(kSpecimens, r);
  auto kept = interpretationsByName.find(specimenNameKey(name));
  if (kept != interpretationsByName.end())
    for (const Interpretation* i : kept->second) {
      MagicRow fit = interpretationRow(*i, exp, fitBase);
      // Names are matched by key, so the interpretation may spell the specimen differently; the
      // row takes the steps' spelling to link up with the others.
      fit["specimen"] = name;
      put(kSpecimens, fit);
      interpretationsOf[site].push_back(*i);
    }
  // The first specimen seen settles its sample's orientation and bedding; later ones stop here.
  // The interpretation rows must come before this line, or only that first specimen would get
  // them.
  if (!samplesDone.insert(sample).second) return;
  Row sr;
  sr["sample"] = sample;
  sr["site"] = site;
  std::string so = s.oriented ? options.orientationCode : "SO-NO";
  if (s.oriented) {
    std::array<double, 2> ad = specimenAxisAzimuthDip(s.angles, s.params);
    sr["azimuth"] = angle(ad[0]);
    sr["dip"] = angle(ad[1]);
    // Bedding angles of 0 and 0 count as none entered, and the columns stay blank.
    if (s.angles[2] != 0 || s.angles[3] != 0) {
      SpecimenInfo info;
      info.foliationAzimuth = static_cast<float>(s.angles[2]);
      std::array<float, 4> p{};
      for (int i = 0; i < 4; ++i) p[i] = static_cast<float>(s.params[i]);
      // The direction passes through the orientation parameters to become a dip direction, while
      // the dip below is written as entered.
      sr["bed_dip_direction"] = angle(convertOrientationAngles(info, p).dd);
      sr["bed_dip"] = angle(s.angles[3]);
    }
  }
  sr["method_codes"] = so;
  sr["citations"] = options.reference;
  for (const char* g : kGeology) sr[g] = fact(site, g);
  sr["lat"] = fact(site, "lat");
  sr["lon"] = fact(site, "lon");
  put(kSamples, sr);
  if (std::find(sites.begin(), sites.end(), site) == sites.end()) sites.push_back(site);
  // One code per sample, repeats included; finish joins them without duplicates.
  siteCodes[site].push_back(so);
}

// Gives each table its own store and resolves the measurement columns at once, so a model lacking
// one throws here rather than in the middle of the steps.
MagicExportBuilder::MagicExportBuilder(MagicStepCensus census, const MagicExportOptions& options,
                                       MagicRowStores stores, const MagicDataModel& model)
    : s_(std::make_unique<State>(std::move(census), options, model)) {
  for (const char* name : kMagicTableOrder) {
    const MagicTableModel* tm = model.table(name);
    if (!tm) throw std::logic_error(std::string("the data model has no table ") + name);
    MagicExportTable t;
    t.model = tm;
    t.rows = stores();
    t.filled.assign(tm->columns.size(), 0);
    t.emptied.assign(tm->columns.size(), 0);
    s_->tables.push_back(std::move(t));
    auto& byName = s_->index.emplace_back();
    for (std::size_t c = 0; c < tm->columns.size(); ++c) byName.emplace(tm->columns[c].name, c);
  }
  for (std::size_t c = 0; c < std::size(kMeasurementColumns); ++c)
    s_->m[c] = s_->column(kMeasurements, kMeasurementColumns[c]);
  // Several interpretations may share a specimen; they keep their given order under its key.
  for (const Interpretation& i : options.interpretations)
    s_->interpretationsByName[specimenNameKey(i.specimen)].push_back(&i);
}

// Defined here because State is incomplete in the header, and unique_ptr needs the whole type to
// delete it.
MagicExportBuilder::~MagicExportBuilder() = default;

void MagicExportBuilder::add(const SavedStep& s) {
  auto it = s_->census.specimens_.find(s.name);
  if (it == s_->census.specimens_.end()) {
    // Not in the first pass (the source grew in between): it stands on its own steps.
    s_->census.count(s);
    it = s_->census.specimens_.find(s.name);
  }
  // The entry belongs to the builder's own census; steps and seen are still 0 and false from the
  // first pass and are used up here.
  MagicStepCensus::Specimen& sp = it->second;
  if (!sp.seen) {
    sp.seen = true;
    s_->specimen(s, sp);
  }
  s_->measurement(s, sp);
}

// To be called once, after the last add: it moves the tables out and leaves the builder spent.
std::vector<MagicExportTable> MagicExportBuilder::finish(std::vector<std::string>* gaps) {
  State& st = *s_;
  // sites, and the locations they lie in
  const MagicTableModel* siteModel = st.tables[kSites].model;
  std::vector<std::string> locations;
  std::map<std::string, std::vector<std::string>> sitesOf;  // location -> its sites' rows' names
  // Files a site row under its location, keeping locations in order of first sight. Rows without a
  // location are left out, and a row with one must also have "site", or at() throws.
  auto place = [&](const Row& r) {
    auto it = r.find("location");
    if (it == r.end() || it->second.empty()) return;
    if (!sitesOf.count(it->second)) locations.push_back(it->second);
    sitesOf[it->second].push_back(r.at("site"));
  };
  // Facts given for the site win; orientation codes and the reference only fill what they leave
  // blank. Facts of columns the sites table lacks wait for the location rows.
  for (const std::string& site : st.sites) {
    Row r;
    if (const auto* f = st.facts(site))
      for (const auto& [col, value] : *f)
        if (siteModel->column(col)) r[col] = value;
    r["site"] = site;
    if (r["method_codes"].empty()) r["method_codes"] = joinList(st.siteCodes[site]);
    if (r["citations"].empty()) r["citations"] = st.options.reference;
    // r must be complete by now, as the mean rows are made from it.
    std::vector<MagicRow> means = siteMeanRows(st.interpretationsOf[site], r);
    st.put(kSites, r);
    place(r);
    for (const MagicRow& mr : means) {
      st.put(kSites, mr);
      place(mr);
    }
  }
  const MagicTableModel* locationModel = st.tables[kLocations].model;
  for (const std::string& loc : locations) {
    Row r;
    r["location"] = loc;
    std::optional<double> latS, latN, lonW, lonE, ageLow, ageHigh;
    // Moves both ends at once, so each pair is either set or unset together and testing the lower
    // end is enough below. Latitudes 10.5 and 10.2 give 10.2 and 10.5; blank text changes nothing.
    auto widen = [](std::optional<double>& lo, std::optional<double>& hi, const std::string& t) {
      std::optional<double> v = toNumber(t);
      if (!v) return;
      lo = lo ? std::min(*lo, *v) : *v;
      hi = hi ? std::max(*hi, *v) : *v;
    };
    std::vector<std::string> classes, lithologies;
    // A mean row can bring the same site up again. That does no harm: minimum, maximum and
    // joinList give the same result for repeated values.
    for (const std::string& name : sitesOf[loc]) {
      // Columns only a location has are taken from its sites' lines as given.
      if (const auto* f = st.facts(name))
        for (const auto& [col, value] : *f)
          if (!siteModel->column(col) && locationModel->column(col) && !value.empty())
            r[col] = value;
      widen(latS, latN, st.fact(name, "lat"));
      widen(lonW, lonE, st.fact(name, "lon"));
      // An age and both ends of an age range widen the same span: one site of age 15 and another
      // from 12 to 20 give 12 to 20.
      widen(ageLow, ageHigh, st.fact(name, "age"));
      widen(ageLow, ageHigh, st.fact(name, "age_low"));
      widen(ageLow, ageHigh, st.fact(name, "age_high"));
      for (const std::string& c : splitList(st.fact(name, "geologic_classes"), ':'))
        classes.push_back(c);
      for (const std::string& c : splitList(st.fact(name, "lithologies"), ':'))
        lithologies.push_back(c);
      // The first site that gives a unit decides it.
      if (r["age_unit"].empty()) r["age_unit"] = st.fact(name, "age_unit");
    }
    // Bounds worked out from the sites replace any copied above; when no site has a numeric
    // latitude, the copied ones stay.
    if (latS) r["lat_s"] = number(*latS), r["lat_n"] = number(*latN);
    if (lonW) r["lon_w"] = number(*lonW), r["lon_e"] = number(*lonE);
    if (ageLow) r["age_low"] = number(*ageLow), r["age_high"] = number(*ageHigh);
    r["geologic_classes"] = joinList(classes);
    r["lithologies"] = joinList(lithologies);
    r["citations"] = st.options.reference;
    st.put(kLocations, r);
  }

  Row contribution;
  contribution["reference"] = st.options.reference;
  // Readers refuse a contribution that does not say which model it follows.
  contribution["data_model_version"] = std::string(st.model.version());
  st.put(kContribution, contribution);

  // Runs after the last row is stored, because a later row could still set a flag.
  for (MagicExportTable& t : st.tables) {
    std::string gap;
    for (std::size_t c = 0; c < t.model->columns.size(); ++c) {
      bool required = naturallyRequired(t.model->columns[c]);
      if (required || t.filled[c]) t.written.push_back(c);
      // One row with a blank is enough for a gap, and so is a table without rows: if no site names
      // a location, all required columns of locations are listed.
      if (required && (t.count == 0 || t.emptied[c]))
        gap += (gap.empty() ? "" : ", ") + t.model->columns[c].name;
    }
    if (!gap.empty() && gaps) gaps->push_back(t.model->name + ": " + gap);
  }
  return std::move(st.tables);
}

MagicExport buildMagicExport(const std::vector<SavedStep>& steps, const MagicExportOptions& options,
                             const MagicDataModel& model) {
  MagicExport out;
  MagicStepCensus census;
  for (const SavedStep& s : steps) census.count(s);
  // Taken before the census is moved into the builder below.
  out.unknownSteps = census.unknownSteps();
  if (!out.unknownSteps.empty() && !options.allowUnknownSteps) return out;
  MagicExportBuilder builder(std::move(census), options, magicRowsInMemory, model);
  for (const SavedStep& s : steps) builder.add(s);
  for (MagicExportTable& t : builder.finish(&out.gaps)) {
    MagicTable table;
    table.name = t.model->name;
    for (std::size_t c : t.written) table.columns.push_back(t.model->columns[c].name);
    t.rows->forEach(
        [&](const std::vector<std::string>& row) {
          // Stored rows are as wide as the model's table; only the written columns are copied, in
          // the same order as table.columns.
          std::vector<std::string>& fields = table.rows.emplace_back();
          for (std::size_t c : t.written) fields.push_back(row[c]);
        },
        nullptr);
    out.contribution.tables.push_back(std::move(table));
  }
  return out;
}

}  // namespace tarvo
