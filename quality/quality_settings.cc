/*
 * Turns the operator's limits file into QualitySettings and writes out a default version of it,
 * both from one table. readQualitySettings sorts out a missing, unreadable or oversized file, then
 * passes the bytes to parseQualitySettings, which cuts them into lines, finds each name in the
 * table and has setValue check and store the value. A problem becomes a notice for the caller and
 * does not stop the reading. The member pointer in a table row ties the name to its field, so
 * parsing, the default quoted in a notice and the default file's text all follow the same row.
 */
#include "quality/quality_settings.h"

#include <charconv>
#include <cmath>
#include <variant>

#include "platform/file_io.h"
#include "text/number_text.h"

namespace tarvo {
namespace {

// A file of this size is no settings file; the cap keeps a wrong name from costing memory.
constexpr std::size_t kFileCap = 64 * 1024;

// One setting as the file knows it. The type held in the variant decides how a value is checked
// and stored; the bounds are inclusive and are doubles for ints and bools too.
struct Entry {
  const char* name;
  std::variant<double QualitySettings::*, int QualitySettings::*, bool QualitySettings::*> field;
  double min, max;
  const char* meaning;
};

// A new setting needs a row here and an initializer in QualitySettings, which is its default. That
// default must lie within the row's bounds, or the text of defaultQualityFileText would be refused
// when read back. For the int fields the bounds also keep the conversion from double in range.
const Entry kEntries[] = {
    {"max_departure", &QualitySettings::maxDepartureDeg, 0.1, 90,
     "degrees a position's reading may depart from the mean vector"},
    {"max_precision", &QualitySettings::maxPrecision, 0.1, 100,
     "% spread over modulus of the result"},
    {"max_estimate_angle", &QualitySettings::maxEstimateDeg, 0.1, 90,
     "degrees between the two independent estimates of the vector"},
    {"auto_remeasure", &QualitySettings::autoRemeasure, 0, 1,
     "1: a position beyond the limits is measured again; 0: only named"},
    {"max_tries", &QualitySettings::maxTries, 1, 10, "tries of one position, the first included"},
    {"weak_factor", &QualitySettings::weakFactor, 1, 1000,
     "a specimen below this many times the holder or the noise is weak"},
    {"drift_spreads", &QualitySettings::driftSpreads, 1, 20,
     "robust spreads from the median that flag a calibration or holder correction"},
    {"drift_history", &QualitySettings::driftHistory, 3, 100,
     "how many of the last accepted values make the limits"},
    {"drift_min_history", &QualitySettings::driftMinHistory, 3, 100,
     "fewer accepted values than this give no drift verdict"},
    {"calibration_max_age", &QualitySettings::calibrationMaxAgeDays, 1, 3650,
     "days after which the start-up says the calibration is old"},
};

// Carriage return counts as blank, so files with CR LF line ends parse like the others. The result
// is a view into the caller's text and lives no longer than that.
std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The number must fill the whole text, so "4.5x" and an empty value are refused. from_chars
// ignores the locale, so the decimal sign is a point on every machine. It also accepts "nan" and
// "inf"; the finite check matters because a NaN would pass both range comparisons in setValue.
std::optional<double> wholeNumber(std::string_view v) {
  double x = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(x)) return std::nullopt;
  return x;
}

// Reads the field from a fresh QualitySettings, so the defaults are not repeated in the table.
std::string defaultOf(const Entry& e) {
  const QualitySettings d;
  return std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(d.*member)>;
        if constexpr (std::is_same_v<T, bool>) return std::string(d.*member ? "1" : "0");
        return generalText(static_cast<double>(d.*member));
      },
      e.field);
}

// The reason a value is refused, empty when it is taken.
std::string setValue(QualitySettings& s, const Entry& e, std::string_view text) {
  std::optional<double> x = wholeNumber(text);
  if (!x) return "is not a number";
  // Range comes before wholeness: for max_tries, 10.5 is reported as outside 1 to 10, while 2.5
  // gets as far as the whole number check.
  if (*x < e.min || *x > e.max)
    return "is outside " + generalText(e.min) + " to " + generalText(e.max);
  return std::visit(
      [&](auto member) -> std::string {
        using T = std::remove_reference_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, double>) {
          s.*member = *x;
        } else {
          // This also holds for bools: 0.5 is within 0 to 1 but is refused.
          if (*x != std::floor(*x)) return "is not a whole number";
          if constexpr (std::is_same_v<T, bool>)
            s.*member = *x != 0;
          else
            s.*member = static_cast<int>(*x);
        }
        return "";
      },
      e.field);
}

}  // namespace

QualitySettingsRead parseQualitySettings(std::string_view text, const std::string& fileName) {
  QualitySettingsRead out;
  int lineNo = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may have no newline. npos + 1 would wrap to 0, nothing would be removed and
    // the loop would not end.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Counted before blank and comment lines are skipped, so the number matches what an editor
    // shows.
    ++lineNo;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) continue;
    const std::string where = "### " + fileName + " line " + std::to_string(lineNo) + ": ";
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      out.notices.push_back(where + "\"" + std::string(line) + "\" is no name = value");
      continue;
    }
    const std::string_view name = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    const Entry* found = nullptr;
    // Names must match exactly, case included. When a name is given twice with good values, the
    // later line wins.
    for (const Entry& e : kEntries)
      if (name == e.name) found = &e;
    if (!found) {
      out.notices.push_back(where + "unknown setting \"" + std::string(name) + "\"");
      continue;
    }
    const std::string why = setValue(out.settings, *found, value);
    if (!why.empty())
      out.notices.push_back(where + std::string(name) + " = \"" + std::string(value) + "\" " + why +
                            "; " + defaultOf(*found) + " used");
  }
  // The two history lengths only make sense together; the smaller wins over a mistake.
  if (out.settings.driftMinHistory > out.settings.driftHistory) {
    // Checked after the loop because the two lines may come in either order, and one alone can
    // cause the conflict: drift_history = 4 against the default minimum of 5 lowers the minimum to
    // 4.
    out.notices.push_back("### " + fileName + ": drift_min_history " +
                          std::to_string(out.settings.driftMinHistory) +
                          " is above drift_history " + std::to_string(out.settings.driftHistory) +
                          "; " + std::to_string(out.settings.driftHistory) + " used");
    // Set after the notice is built, since the notice quotes the refused value.
    out.settings.driftMinHistory = out.settings.driftHistory;
  }
  return out;
}

QualitySettingsRead readQualitySettings(const std::string& hostFolder) {
  const std::string path = hostFolder + "/" + kQualityFileName;
  // Asks for one byte more than the cap, so the size check below can tell a file of exactly 65536
  // bytes, which is accepted, from a longer one.
  FileRead read = readFileCapped(path, kFileCap + 1);
  if (read.status == FileRead::Missing) return {};
  if (read.status != FileRead::Ok) {
    QualitySettingsRead out;
    out.notices.push_back("### " + path + " cannot be read; the default limits are used");
    return out;
  }
  if (read.bytes.size() > kFileCap) {
    QualitySettingsRead out;
    out.notices.push_back("### " + path + " is larger than " + std::to_string(kFileCap) +
                          " bytes; the default limits are used");
    return out;
  }
  return parseQualitySettings(read.bytes, path);
}

// The meanings are written as # lines, which the parser drops, and the settings as live lines,
// such as "max_departure = 5" under its range of 0.1 to 90.
std::string defaultQualityFileText() {
  std::string out = "# TARVO's quality limits; a line is name = value, # starts a comment.\n";
  for (const Entry& e : kEntries)
    out += "# " + std::string(e.meaning) + " (" + generalText(e.min) + " to " + generalText(e.max) +
           ")\n" + e.name + " = " + defaultOf(e) + "\n";
  return out;
}

}  // namespace tarvo
