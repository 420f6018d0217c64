#include "output/record_steps.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "output/data_record_layout.h"

namespace tarvo {

namespace {

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

// A right-aligned number field; nullopt for asterisks or junk.
std::optional<double> numberField(std::string_view field) {
  std::string_view t = trimmed(field);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

SavedStep stepOfRecord(std::string_view record, int number, const std::string& dataFile) {
  SavedStep s = savedStepNamed(std::string(trimmed(recordFieldBytes(record, RecordFieldId::Name))),
                               std::string(trimmed(recordFieldBytes(record, RecordFieldId::Note))));
  s.dataFile = dataFile;
  s.record = number;
  // The numbers after the name and note, in record order: X, Y, Z, E, the six angles,
  // P1-P4, the precision.
  constexpr std::size_t kFirst = static_cast<std::size_t>(RecordFieldId::X);
  double v[kRecordFieldCount - kFirst];
  for (std::size_t i = kFirst; i < kRecordFieldCount; ++i) {
    std::optional<double> n = numberField(recordFieldBytes(record, kRecordFields[i]));
    if (!n) {
      s.unreadableField = static_cast<int>(i);
      // The vector and the orientation stand before the precision: they are still known.
      if (i != static_cast<std::size_t>(RecordFieldId::Precision)) return s;
    }
    v[i - kFirst] = n.value_or(0);
  }
  s.mantissa = {v[0], v[1], v[2]};
  s.exponent = v[3];
  for (int i = 0; i < 6; ++i) s.angles[i] = v[4 + i];
  for (int i = 0; i < 4; ++i) s.params[i] = v[10 + i];
  s.precision = v[14];
  // An oriented specimen's angles (0, 0) are saved as (1, 0): (0, 0) means not oriented.
  s.oriented = v[4] != 0 || v[5] != 0;
  return s;
}

const char* unreadableFieldName(const SavedStep& step) {
  if (step.unreadableField < 0) return nullptr;
  return kRecordFields[static_cast<std::size_t>(step.unreadableField)].name;
}

std::vector<SavedStep> stepsOfDataFile(std::string_view bytes, const std::string& dataFile) {
  std::vector<SavedStep> steps;
  for (std::size_t at = 0; at + kDataRecordSize <= bytes.size(); at += kDataRecordSize) {
    std::string_view r = bytes.substr(at, kDataRecordSize);
    if (recordFieldBytes(r, RecordFieldId::Name).find_first_not_of('\0') == std::string_view::npos)
      break;
    steps.push_back(stepOfRecord(r, static_cast<int>(steps.size()) + 1, dataFile));
  }
  return steps;
}

}  // namespace tarvo
