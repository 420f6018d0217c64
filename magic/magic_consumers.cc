#include "magic/magic_consumers.h"

#include <map>
#include <set>
#include <string>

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

void measurementWarnings(const MagicTable& t, std::vector<MagicFinding>& out) {
  // Per specimen: whether any row names a series, and which warnings it already has.
  std::map<std::string, int> firstRow;
  std::set<std::string> withSeries;
  std::set<std::pair<std::string, int>> warned;
  std::vector<std::string> order;
  auto warn = [&](std::size_t row, const std::string& specimen, int kind, const char* column,
                  const std::string& why) {
    if (warned.insert({specimen, kind}).second)
      out.push_back({t.name, static_cast<int>(row), column, by(why)});
  };
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    const std::string& specimen = t.field(r, "specimen");
    const std::string& codes = t.field(r, "method_codes");
    if (firstRow.emplace(specimen, static_cast<int>(r)).second) order.push_back(specimen);
    const bool af = hasCode(codes, "LP-DIR-AF"), heated = hasCode(codes, "LP-DIR-T");
    if (af || heated) withSeries.insert(specimen);
    if (af && heated)
      warn(r, specimen, 0, "method_codes",
           "reads every step of a row naming both LP-DIR-AF and LP-DIR-T as AF (a heated step as "
           "AF 0): name each row's own series");
    if (heated && !af && hasCode(codes, "LT-NO") && t.field(r, "treat_temp").empty())
      warn(r, specimen, 1, "treat_temp",
           "reads an untreated step of a thermal series with no treat_temp as step -273: write "
           "treat_temp 273");
  }
  for (const std::string& specimen : order) {
    if (withSeries.count(specimen)) continue;
    out.push_back({t.name, firstRow[specimen], "method_codes",
                   by("loads no specimen whose rows name no series (LP-DIR-AF or LP-DIR-T), "
                      "without an error: " +
                      specimen + " (NRM only, or steps with no treatment code) is left out")});
  }
}

}  // namespace

std::vector<MagicFinding> magicConsumerWarnings(const MagicContribution& c) {
  std::vector<MagicFinding> out;
  const MagicTable* contribution = c.table("contribution");
  const std::string version = contribution && !contribution->rows.empty()
                                  ? contribution->field(0, "data_model_version")
                                  : "";
  if (version != "3.0")
    out.push_back({"contribution", contribution && !contribution->rows.empty() ? 0 : -1,
                   "data_model_version",
                   by("refuses a contribution whose data_model_version is not 3.0 (" +
                      (version.empty() ? std::string("none") : "\"" + version + "\"") + ")")});
  if (!c.table("locations"))
    out.push_back({"locations", -1, "", by("needs a locations table: the contribution has none")});
  if (const MagicTable* m = c.table("measurements")) measurementWarnings(*m, out);
  return out;
}

}  // namespace tarvo
