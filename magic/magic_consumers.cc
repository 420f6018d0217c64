#include "magic/magic_consumers.h"

#include <map>
#include <set>
#include <string>
#include <utility>

namespace tarvo {

namespace {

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

}  // namespace

void MagicConsumerWatch::contribution(const std::optional<std::string>& version, bool locations) {
  if (version.value_or("") != "3.0")
    out_.push_back(
        {"contribution", version ? 0 : -1, "data_model_version",
         by("refuses a contribution whose data_model_version is not 3.0 (" +
            (version.value_or("").empty() ? std::string("none") : "\"" + *version + "\"") + ")")});
  if (!locations)
    out_.push_back({"locations", -1, "", by("needs a locations table: the contribution has none")});
}

void MagicConsumerWatch::measurementColumns(const std::vector<std::string>& columns) {
  auto at = [&](const char* name) {
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == name) return static_cast<int>(i);
    return -1;
  };
  specimenCol_ = at("specimen");
  codesCol_ = at("method_codes");
  tempCol_ = at("treat_temp");
  row_ = 0;
}

void MagicConsumerWatch::measurement(const std::vector<std::string>& fields) {
  static const std::string empty;
  auto field = [&](int c) -> const std::string& {
    return c < 0 || static_cast<std::size_t>(c) >= fields.size()
               ? empty
               : fields[static_cast<std::size_t>(c)];
  };
  const std::string& specimen = field(specimenCol_);
  const std::string& codes = field(codesCol_);
  int r = row_++;
  auto [it, fresh] = specimens_.try_emplace(specimen);
  if (fresh) {
    it->second.firstRow = r;
    order_.push_back(&it->first);
  }
  Specimen& s = it->second;
  auto warn = [&](int kind, const char* column, const std::string& why) {
    if (!(s.warned & (1 << kind))) {
      s.warned |= 1 << kind;
      out_.push_back({"measurements", r, column, by(why)});
    }
  };
  const bool af = hasCode(codes, "LP-DIR-AF"), heated = hasCode(codes, "LP-DIR-T");
  if (af || heated) s.withSeries = true;
  if (af && heated)
    warn(0, "method_codes",
         "reads every step of a row naming both LP-DIR-AF and LP-DIR-T as AF (a heated step as "
         "AF 0): name each row's own series");
  if (heated && !af && hasCode(codes, "LT-NO") && field(tempCol_).empty())
    warn(1, "treat_temp",
         "reads an untreated step of a thermal series with no treat_temp as step -273: write "
         "treat_temp 273");
}

std::vector<MagicFinding> MagicConsumerWatch::finish() {
  for (const std::string* name : order_) {
    const Specimen& s = specimens_.at(*name);
    if (s.withSeries) continue;
    out_.push_back({"measurements", s.firstRow, "method_codes",
                    by("loads no specimen whose rows name no series (LP-DIR-AF or LP-DIR-T), "
                       "without an error: " +
                       *name + " (NRM only, or steps with no treatment code) is left out")});
  }
  order_.clear();
  specimens_.clear();
  return std::exchange(out_, {});
}

std::vector<MagicFinding> magicConsumerWarnings(const MagicContribution& c) {
  MagicConsumerWatch watch;
  const MagicTable* contribution = c.table("contribution");
  std::optional<std::string> version;
  if (contribution && !contribution->rows.empty())
    version = contribution->field(0, "data_model_version");
  watch.contribution(version, c.table("locations") != nullptr);
  if (const MagicTable* m = c.table("measurements")) {
    watch.measurementColumns(m->columns);
    for (const auto& row : m->rows) watch.measurement(row);
  }
  return watch.finish();
}

}  // namespace tarvo
