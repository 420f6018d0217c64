/*
 * Collects warnings about what one reader of contributions refuses or misreads, from rows handed
 * over one at a time. Each header call finds the columns its rows are read by and restarts the row
 * count, so it must come before them. Most problems are reported at the row where they show; a
 * specimen that names no series is known only once all rows are in, so finish() adds those.
 * magicConsumerWarnings drives the same watch over a contribution held in memory.
 */
#include "magic/magic_consumers.h"

#include <map>
#include <set>
#include <string>
#include <utility>

namespace tarvo {

namespace {

// Compares whole items of a colon-separated list, with blanks around them trimmed: "LP-DIR-T" is
// found in "LT-NO: LP-DIR-T", but "LP-DIR" is not. The last item ends at the list's end, which
// puts `at` one past it and stops the loop.
bool hasCode(const std::string& list, const std::string& code) {
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(at, end - at);
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (item == code) return true;
    at = end + 1;
  }
  return false;
}

std::string by(const std::string& what) {
  return std::string(kMagicConsumer) + " " + what;
}

int columnOf(const std::vector<std::string>& columns, const char* name) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == name) return static_cast<int>(i);
  return -1;
}

// A column the header lacks (-1) and a row cut short both read as an empty field, so callers need
// no check of their own.
const std::string& fieldOf(const std::vector<std::string>& fields, int c) {
  static const std::string empty;
  return c < 0 || static_cast<std::size_t>(c) >= fields.size()
             ? empty
             : fields[static_cast<std::size_t>(c)];
}

}  // namespace

void MagicConsumerWatch::contribution(const std::optional<std::string>& version, bool locations) {
  // No row and an empty version are both reported as "none", but they differ in the finding's row:
  // -1 when there is no row to point at, 0 when there is one.
  if (version.value_or("") != "3.0")
    out_.push_back(
        {"contribution", version ? 0 : -1, "data_model_version",
         by("refuses a contribution whose data_model_version is not 3.0 (" +
            (version.value_or("").empty() ? std::string("none") : "\"" + *version + "\"") + ")")});
  if (!locations)
    out_.push_back({"locations", -1, "", by("needs a locations table: the contribution has none")});
}

void MagicConsumerWatch::specimenColumns(const std::vector<std::string>& columns) {
  fitNameCol_ = columnOf(columns, "specimen");
  fitCodesCol_ = columnOf(columns, "method_codes");
  fitTypeCol_ = columnOf(columns, "result_type");
  fitUnitCol_ = columnOf(columns, "meas_step_unit");
  fitRow_ = 0;
}

// A fit over AF and heated steps varies two parameters, and a row holds one step unit: its
// range is left out rather than given in a wrong unit, and that is said.
void MagicConsumerWatch::specimen(const std::vector<std::string>& fields) {
  // Counted before any return, so that a finding's row is the row's index in the table, whether or
  // not earlier rows gave warnings.
  int r = fitRow_++;
  const std::string& codes = fieldOf(fields, fitCodesCol_);
  // Only a row of type "i" with no step unit, naming both series, is meant; the same fit with unit
  // "T" passes.
  if (fieldOf(fields, fitTypeCol_) != "i" || !fieldOf(fields, fitUnitCol_).empty() ||
      !hasCode(codes, "LP-DIR-AF") || !hasCode(codes, "LP-DIR-T"))
    return;
  const std::string& name = fieldOf(fields, fitNameCol_);
  // The first such fit speaks for the specimen: insert() reports false for a name already there,
  // and later fits are passed over.
  if (!unplacedFits_.insert(name).second) return;
  out_.push_back({"specimens", r, "meas_step_unit",
                  "the data model gives a row one meas_step_unit: a fit of " + name +
                      " (demagnetized by AF and by heating) over steps of more than one "
                      "treatment has no step range, so no reader can tell which steps it used"});
}

void MagicConsumerWatch::measurementColumns(const std::vector<std::string>& columns) {
  specimenCol_ = columnOf(columns, "specimen");
  codesCol_ = columnOf(columns, "method_codes");
  tempCol_ = columnOf(columns, "treat_temp");
  row_ = 0;
}

void MagicConsumerWatch::measurement(const std::vector<std::string>& fields) {
  auto field = [&](int c) -> const std::string& { return fieldOf(fields, c); };
  const std::string& specimen = field(specimenCol_);
  const std::string& codes = field(codesCol_);
  int r = row_++;
  // One entry per specimen name, even when its rows are not adjacent. `order_` may keep pointers
  // to the keys because an unordered_map does not move its elements when it grows.
  auto [it, fresh] = specimens_.try_emplace(specimen);
  if (fresh) {
    it->second.firstRow = r;
    order_.push_back(&it->first);
  }
  Specimen& s = it->second;
  auto warn = [&](int kind, const char* column, const std::string& why) {
    // Each kind has its own bit, so a specimen gets both warnings at most once each: after kind 1,
    // `warned` is 2 and kind 0 can still be given.
    if (!(s.warned & (1 << kind))) {
      s.warned |= 1 << kind;
      out_.push_back({"measurements", r, column, by(why)});
    }
  };
  const bool af = hasCode(codes, "LP-DIR-AF"), heated = hasCode(codes, "LP-DIR-T");
  // One row with a series is enough for the specimen; it is never set back.
  if (af || heated) s.withSeries = true;
  if (af && heated)
    warn(0, "method_codes",
         "reads every step of a row naming both LP-DIR-AF and LP-DIR-T as AF (a heated step as "
         "AF 0): name each row's own series");
  // A row naming both series is left to the warning above, so one row never gives both.
  if (heated && !af && hasCode(codes, "LT-NO") && field(tempCol_).empty())
    warn(1, "treat_temp",
         "reads an untreated step of a thermal series with no treat_temp as step -273: write "
         "treat_temp 273");
}

std::vector<MagicFinding> MagicConsumerWatch::finish() {
  // Goes by order of first appearance, since the map's own order is unspecified.
  for (const std::string* name : order_) {
    const Specimen& s = specimens_.at(*name);
    if (s.withSeries) continue;
    out_.push_back({"measurements", s.firstRow, "method_codes",
                    by("loads no specimen whose rows name no series (LP-DIR-AF or LP-DIR-T), "
                       "without an error: " +
                       *name + " (NRM only, or steps with no treatment code) is left out")});
  }
  // The pointers go before the keys they point to. With the findings moved out as well, the watch
  // holds nothing of this contribution and can take another, headers first.
  order_.clear();
  specimens_.clear();
  unplacedFits_.clear();
  return std::exchange(out_, {});
}

std::vector<MagicFinding> magicConsumerWarnings(const MagicContribution& c) {
  MagicConsumerWatch watch;
  const MagicTable* contribution = c.table("contribution");
  std::optional<std::string> version;
  // The version stays unset without a table or a row; a row whose table lacks the column gives an
  // empty string instead.
  if (contribution && !contribution->rows.empty())
    version = contribution->field(0, "data_model_version");
  watch.contribution(version, c.table("locations") != nullptr);
  // Specimens go before measurements, which puts the findings in table order. A table that is
  // absent is skipped without a warning here.
  if (const MagicTable* s = c.table("specimens")) {
    watch.specimenColumns(s->columns);
    for (const auto& row : s->rows) watch.specimen(row);
  }
  if (const MagicTable* m = c.table("measurements")) {
    watch.measurementColumns(m->columns);
    for (const auto& row : m->rows) watch.measurement(row);
  }
  return watch.finish();
}

}  // namespace tarvo
