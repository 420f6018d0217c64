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

namespace tarvo {

namespace {

std::string number(double v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Angles are entered in whole degrees; a hundredth keeps float noise out of the table.
std::string angle(double v) {
  return number(std::round(v * 100) / 100);
}

std::optional<double> toNumber(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return std::nullopt;
  if (t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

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

std::string joinList(const std::vector<std::string>& items) {
  std::string out;
  std::set<std::string> seen;
  for (const std::string& i : items)
    if (!i.empty() && seen.insert(i).second) out += (out.empty() ? "" : ":") + i;
  return out;
}

// The argument of a validation such as min(0) or cv("class"); nullopt for another rule.
std::optional<std::string> ruleArgument(const std::string& rule, std::string_view name) {
  if (rule.size() < name.size() + 2 || rule.compare(0, name.size(), name) != 0 ||
      rule[name.size()] != '(' || rule.back() != ')')
    return std::nullopt;
  std::string arg = rule.substr(name.size() + 1, rule.size() - name.size() - 2);
  if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
    arg = arg.substr(1, arg.size() - 2);
  return arg;
}

// Why a value does not fit its column, or "" when it does.
std::string misfit(const MagicColumn& col, const std::string& value, const MagicDataModel& model) {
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
        if (bound[1] == 'i' ? *v < *limit : *v > *limit)
          return value + (bound[1] == 'i' ? " below " : " above ") + rule;
      }
    }
  }
  for (const std::string& rule : col.validations) {
    std::optional<std::string> cv = ruleArgument(rule, "cv");
    if (!cv || !model.vocabulary(*cv)) continue;
    for (const std::string& item :
         col.type == "List" ? splitList(value, ':') : std::vector<std::string>{value})
      if (!model.inVocabulary(*cv, item)) return "\"" + item + "\" is not in " + rule;
  }
  return "";
}

bool naturallyRequired(const MagicColumn& col) {
  if (col.required) return true;
  // The instrument measures rocks: the columns a natural sample must have count as required.
  return std::find(col.validations.begin(), col.validations.end(), "requiredUnlessSynthetic()") !=
         col.validations.end();
}

using Row = std::map<std::string, std::string>;

// The table in the model's column order: every required column and every column a row
// fills.
MagicTable makeTable(const std::string& name, const std::vector<Row>& rows,
                     const MagicDataModel& model) {
  const MagicTableModel* tm = model.table(name);
  if (!tm) throw std::logic_error("the data model has no table " + name);
  for (const Row& r : rows)
    for (const auto& [col, value] : r)
      if (!tm->column(col))
        throw std::logic_error("the data model has no column " + name + "." + col);
  MagicTable t;
  t.name = name;
  for (const MagicColumn& c : tm->columns) {
    bool used = naturallyRequired(c);
    for (const Row& r : rows) {
      auto it = r.find(c.name);
      if (it != r.end() && !it->second.empty()) used = true;
    }
    if (used) t.columns.push_back(c.name);
  }
  for (const Row& r : rows) {
    std::vector<std::string> fields;
    for (const std::string& c : t.columns) {
      auto it = r.find(c);
      fields.push_back(it == r.end() ? "" : magicField(it->second));
    }
    t.rows.push_back(std::move(fields));
  }
  return t;
}

std::string gapsOf(const MagicTable& t, const MagicDataModel& model) {
  std::string out;
  for (const MagicColumn& c : model.table(t.name)->columns) {
    if (!naturallyRequired(c)) continue;
    bool empty = t.rows.empty();
    int i = t.column(c.name);
    for (std::size_t r = 0; r < t.rows.size() && !empty; ++r)
      if (i < 0 || t.rows[r][i].empty()) empty = true;
    if (empty) out += (out.empty() ? "" : ", ") + c.name;
  }
  return out.empty() ? "" : t.name + ": " + out;
}

std::string trimmed(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string sampleOf(const std::string& specimen, const MagicNaming& naming) {
  if (naming.sampleChars <= 0 || specimen.size() <= static_cast<std::size_t>(naming.sampleChars))
    return specimen;
  return specimen.substr(0, specimen.size() - naming.sampleChars);
}

std::string siteOf(const std::string& sample, const std::string& dataFile,
                   const MagicNaming& naming) {
  if (naming.siteDelimiter) {
    std::size_t at = sample.find(naming.siteDelimiter);
    return at == std::string::npos || at == 0 ? sample : sample.substr(0, at);
  }
  if (naming.siteChars >= 0) {
    if (sample.size() <= static_cast<std::size_t>(naming.siteChars)) return sample;
    return sample.substr(0, sample.size() - naming.siteChars);
  }
  return baseName(dataFile);
}

std::optional<MagicSiteFacts> readMagicSitesCsv(std::string_view text, const MagicDataModel& model,
                                                std::vector<std::string>* errors) {
  const MagicTableModel* sites = model.table("sites");
  const MagicTableModel* locations = model.table("locations");
  auto columnOf = [&](const std::string& name) -> const MagicColumn* {
    const MagicColumn* c = sites->column(name);
    return c ? c : locations->column(name);
  };
  MagicSiteFacts facts;
  std::vector<std::string> lines = splitList(text, '\n');
  std::size_t lineNo = 0;
  bool header = true;
  for (std::string& line : lines) {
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
      if (!errors->empty()) return std::nullopt;
      continue;
    }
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
    if (good) facts.sites[site] = std::move(row);
  }
  if (header) errors->push_back("no header row");
  if (!errors->empty()) return std::nullopt;
  return facts;
}

std::array<double, 2> specimenAxisAzimuthDip(const std::array<double, 6>& angles,
                                             const std::array<double, 4>& params) {
  SpecimenInfo info;
  info.specimenAngle1 = static_cast<float>(angles[0]);
  info.specimenAngle2 = static_cast<float>(angles[1]);
  info.foliationAzimuth = static_cast<float>(angles[2]);
  std::array<float, 4> p{};
  for (int i = 0; i < 4; ++i) p[i] = static_cast<float>(params[i]);
  Matrix3 g = geographicMatrix(convertOrientationAngles(info, p));
  // G applied to (1, 0, 0) is its first column.
  double x = g[0][0], y = g[1][0], z = g[2][0];
  double az = std::atan2(y, x) * 180 / M_PI;
  if (az < 0) az += 360;
  double dip = std::atan2(z, std::hypot(x, y)) * 180 / M_PI;
  az = std::round(az * 100) / 100;
  if (az >= 360) az -= 360;
  return {az, std::round(dip * 100) / 100};
}

MagicExport buildMagicExport(const std::vector<SavedStep>& steps, const MagicExportOptions& options,
                             const MagicDataModel& model) {
  MagicExport out;
  std::vector<TreatmentStep> treatments;
  for (const SavedStep& s : steps) {
    treatments.push_back(s.treatment);
    if (treatments.back().kind == Treatment::Unknown)
      out.unknownSteps.push_back(s.where() + "  " + s.name + "  " +
                                 (s.note.empty() ? "(no note)" : s.note));
  }
  if (!out.unknownSteps.empty() && !options.allowUnknownSteps) return out;

  // Specimens in the order they first appear; each with its protocols.
  std::vector<std::string> specimens;
  std::map<std::string, std::size_t> firstStep;
  std::map<std::string, std::set<Treatment>> kinds;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (!firstStep.count(steps[i].name)) {
      firstStep[steps[i].name] = i;
      specimens.push_back(steps[i].name);
    }
    kinds[steps[i].name].insert(treatments[i].kind);
  }
  auto protocols = [&](const std::string& specimen) {
    std::vector<std::string> codes;
    if (kinds[specimen].count(Treatment::AlternatingField)) codes.push_back("LP-DIR-AF");
    if (kinds[specimen].count(Treatment::Thermal)) codes.push_back("LP-DIR-T");
    // Measured at its natural remanence only (so far): the archive's code for no
    // demagnetization, since a specimen needs a method.
    if (codes.empty()) codes.push_back("LP-NO");
    return codes;
  };
  // The series a specimen's untreated steps open: that of its first treated step.
  auto firstSeries = [&](const std::string& specimen) -> std::string {
    for (std::size_t i = firstStep[specimen]; i < steps.size(); ++i) {
      if (steps[i].name != specimen) continue;
      if (treatments[i].kind == Treatment::AlternatingField) return "LP-DIR-AF";
      if (treatments[i].kind == Treatment::Thermal) return "LP-DIR-T";
    }
    return "LP-NO";
  };
  auto facts = [&](const std::string& site) -> const std::map<std::string, std::string>* {
    if (!options.sites) return nullptr;
    auto it = options.sites->sites.find(site);
    return it == options.sites->sites.end() ? nullptr : &it->second;
  };
  auto fact = [&](const std::string& site, const std::string& column) -> std::string {
    const auto* f = facts(site);
    if (!f) return "";
    auto it = f->find(column);
    return it == f->end() ? "" : it->second;
  };
  const char* geology[] = {"geologic_classes", "geologic_types", "lithologies"};

  // measurements
  std::vector<Row> measurements;
  std::map<std::string, int> stepOfSpecimen;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const SavedStep& s = steps[i];
    const TreatmentStep& t = treatments[i];
    Row r;
    // Each row names its own treatment and the series it belongs to, so that a reader
    // taking the series from the row reads a heated step of a specimen that was also
    // demagnetized by AF as heated.
    std::vector<std::string> codes;
    std::string series;
    if (t.kind == Treatment::None) {
      codes.push_back("LT-NO");
      // The natural remanence is no treatment on either scale: room temperature, no field.
      r["treat_temp"] = number(273);
      r["treat_ac_field"] = number(0);
      series = firstSeries(s.name);
    }
    if (t.kind == Treatment::AlternatingField) {
      codes.push_back("LT-AF-Z");
      r["treat_ac_field"] = number(t.level / 1000);  // mT to T
      series = "LP-DIR-AF";
    }
    if (t.kind == Treatment::Thermal) {
      codes.push_back("LT-T-Z");
      r["treat_temp"] = number(t.level + 273);  // degrees C to K, as the archive converts
      series = "LP-DIR-T";
    }
    if (t.kind == Treatment::Unknown) series = joinList(protocols(s.name));
    codes.push_back(series);
    int n = ++stepOfSpecimen[s.name];
    r["measurement"] = s.name + "-" + std::to_string(n);
    r["experiment"] = s.name + "-" + series;
    r["specimen"] = s.name;
    r["sequence"] = std::to_string(i + 1);
    r["treat_step_num"] = std::to_string(n);
    r["quality"] = "g";
    r["standard"] = "u";
    r["method_codes"] = joinList(codes);
    r["citations"] = options.reference;
    const std::array<double, 3> m = s.magnetization();
    double volume = s.volume.value_or(0);  // 0: none entered
    double modulus = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    r["magn_volume"] = number(modulus);
    if (volume > 0) r["magn_moment"] = number(modulus * (volume / 1e6));  // ccm to m^3
    double dec = std::atan2(m[1], m[0]) * 180 / M_PI;
    if (dec < 0) dec += 360;
    r["dir_dec"] = number(dec);
    r["dir_inc"] = number(std::atan2(m[2], std::hypot(m[0], m[1])) * 180 / M_PI);
    // The precision is the spread over the modulus in %; the angle a spread that size
    // subtends at the vector's tip is its angular deviation.
    r["dir_csd"] = number(std::atan(s.precision / 100) * 180 / M_PI);
    if (s.positions.value_or(0) > 0) r["meas_n_orient"] = std::to_string(*s.positions);
    r["timestamp"] = s.savedAt.value_or("");
    // A list item of the archive cannot hold ":"; the port names hold none.
    // From a lab, the instrument by its name: steps of several instruments stay apart.
    r["instrument_codes"] = !s.instrument.empty() ? s.instrument
                            : s.simulated         ? "SIMULATED"
                                                  : (s.ports.empty() ? "" : s.ports[0]);
    r["software_packages"] = s.programVersion;
    measurements.push_back(std::move(r));
  }

  // specimens and samples
  std::vector<Row> specimenRows, sampleRows;
  std::vector<std::string> sites;
  std::map<std::string, std::vector<std::string>> siteCodes;
  std::set<std::string> samplesDone;
  std::map<std::string, std::vector<Interpretation>> interpretationsOf;  // by site
  for (const std::string& name : specimens) {
    const SavedStep& s = steps[firstStep[name]];
    std::string sample = sampleOf(name, options.naming);
    std::string site = siteOf(sample, s.dataFile, options.naming);
    Row r;
    r["specimen"] = name;
    r["sample"] = sample;
    if (s.volume && *s.volume > 0) r["volume"] = number(*s.volume / 1e6);
    std::vector<std::string> exp = protocols(name);
    if (exp.size() == 1 && exp[0] != "LP-NO")
      r["meas_step_unit"] = exp[0] == "LP-DIR-AF" ? "T" : "K";
    std::vector<std::string> codes = exp;
    r["method_codes"] = joinList(codes);
    r["citations"] = options.reference;
    for (const char* g : geology) r[g] = fact(site, g);
    MagicRow fitBase;
    for (const char* c :
         {"sample", "citations", "geologic_classes", "geologic_types", "lithologies"})
      fitBase[c] = r[c];
    specimenRows.push_back(std::move(r));
    for (const Interpretation& i : options.interpretations)
      if (sameSpecimenName(i.specimen, name)) {
        specimenRows.push_back(interpretationRow(i, exp, fitBase));
        specimenRows.back()["specimen"] = name;
        interpretationsOf[site].push_back(i);
      }
    if (!samplesDone.insert(sample).second) continue;
    Row sr;
    sr["sample"] = sample;
    sr["site"] = site;
    std::string so = s.oriented ? options.orientationCode : "SO-NO";
    if (s.oriented) {
      std::array<double, 2> ad = specimenAxisAzimuthDip(s.angles, s.params);
      sr["azimuth"] = angle(ad[0]);
      sr["dip"] = angle(ad[1]);
      if (s.angles[2] != 0 || s.angles[3] != 0) {
        SpecimenInfo info;
        info.foliationAzimuth = static_cast<float>(s.angles[2]);
        std::array<float, 4> p{};
        for (int i = 0; i < 4; ++i) p[i] = static_cast<float>(s.params[i]);
        sr["bed_dip_direction"] = angle(convertOrientationAngles(info, p).dd);
        sr["bed_dip"] = angle(s.angles[3]);
      }
    }
    sr["method_codes"] = so;
    sr["citations"] = options.reference;
    for (const char* g : geology) sr[g] = fact(site, g);
    sr["lat"] = fact(site, "lat");
    sr["lon"] = fact(site, "lon");
    sampleRows.push_back(std::move(sr));
    if (std::find(sites.begin(), sites.end(), site) == sites.end()) sites.push_back(site);
    siteCodes[site].push_back(so);
  }

  // sites, and the locations they lie in
  const MagicTableModel* siteModel = model.table("sites");
  std::vector<Row> siteRows;
  std::vector<std::string> locations;
  std::map<std::string, std::vector<const Row*>> sitesOf;
  for (const std::string& site : sites) {
    Row r;
    if (const auto* f = facts(site))
      for (const auto& [col, value] : *f)
        if (siteModel->column(col)) r[col] = value;
    r["site"] = site;
    if (r["method_codes"].empty()) r["method_codes"] = joinList(siteCodes[site]);
    if (r["citations"].empty()) r["citations"] = options.reference;
    std::vector<MagicRow> means = siteMeanRows(interpretationsOf[site], r);
    siteRows.push_back(std::move(r));
    for (MagicRow& m : means) siteRows.push_back(std::move(m));
  }
  for (const Row& r : siteRows) {
    auto it = r.find("location");
    if (it == r.end() || it->second.empty()) continue;
    if (!sitesOf.count(it->second)) locations.push_back(it->second);
    sitesOf[it->second].push_back(&r);
  }
  const MagicTableModel* locationModel = model.table("locations");
  std::vector<Row> locationRows;
  for (const std::string& loc : locations) {
    Row r;
    r["location"] = loc;
    std::optional<double> latS, latN, lonW, lonE, ageLow, ageHigh;
    auto widen = [](std::optional<double>& lo, std::optional<double>& hi, const std::string& t) {
      std::optional<double> v = toNumber(t);
      if (!v) return;
      lo = lo ? std::min(*lo, *v) : *v;
      hi = hi ? std::max(*hi, *v) : *v;
    };
    std::vector<std::string> classes, lithologies;
    for (const Row* s : sitesOf[loc]) {
      const std::string& name = s->at("site");
      // Columns only a location has are taken from its sites' lines as given.
      if (const auto* f = facts(name))
        for (const auto& [col, value] : *f)
          if (!siteModel->column(col) && locationModel->column(col) && !value.empty())
            r[col] = value;
      widen(latS, latN, fact(name, "lat"));
      widen(lonW, lonE, fact(name, "lon"));
      widen(ageLow, ageHigh, fact(name, "age"));
      widen(ageLow, ageHigh, fact(name, "age_low"));
      widen(ageLow, ageHigh, fact(name, "age_high"));
      for (const std::string& c : splitList(fact(name, "geologic_classes"), ':'))
        classes.push_back(c);
      for (const std::string& c : splitList(fact(name, "lithologies"), ':'))
        lithologies.push_back(c);
      if (r["age_unit"].empty()) r["age_unit"] = fact(name, "age_unit");
    }
    if (latS) r["lat_s"] = number(*latS), r["lat_n"] = number(*latN);
    if (lonW) r["lon_w"] = number(*lonW), r["lon_e"] = number(*lonE);
    if (ageLow) r["age_low"] = number(*ageLow), r["age_high"] = number(*ageHigh);
    r["geologic_classes"] = joinList(classes);
    r["lithologies"] = joinList(lithologies);
    r["citations"] = options.reference;
    locationRows.push_back(std::move(r));
  }

  Row contribution;
  contribution["reference"] = options.reference;
  // Readers refuse a contribution that does not say which model it follows.
  contribution["data_model_version"] = std::string(model.version());

  out.contribution.tables.push_back(makeTable("contribution", {contribution}, model));
  out.contribution.tables.push_back(makeTable("locations", locationRows, model));
  out.contribution.tables.push_back(makeTable("sites", siteRows, model));
  out.contribution.tables.push_back(makeTable("samples", sampleRows, model));
  out.contribution.tables.push_back(makeTable("specimens", specimenRows, model));
  out.contribution.tables.push_back(makeTable("measurements", measurements, model));
  for (const MagicTable& t : out.contribution.tables) {
    std::string gap = gapsOf(t, model);
    if (!gap.empty()) out.gaps.push_back(gap);
  }
  return out;
}

}  // namespace tarvo
