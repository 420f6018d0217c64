#include "plot/specimen_steps.h"

#include <charconv>
#include <cmath>

#include "output/data_record.h"
#include "output/data_record_layout.h"
#include "reduce/orientation.h"

namespace tarvo {

namespace {

std::string trimmed(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

// A right-aligned number field; nullopt for asterisks (a value too wide when saved) or junk.
std::optional<double> numberField(std::string_view field) {
  std::string t = trimmed(field);
  if (t.empty()) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

SpecimenStep parseRecord(std::string_view r) {
  SpecimenStep step;
  step.name = trimmed(recordFieldBytes(r, RecordFieldId::Name));
  step.note = trimmed(recordFieldBytes(r, RecordFieldId::Note));
  // The numbers after the name and note, in record order: X, Y, Z, E, the six angles, P1-P4.
  constexpr std::size_t kNumbers = 14;
  double v[kNumbers];
  for (std::size_t i = 0; i < kNumbers; ++i) {
    const RecordField& f = kRecordFields[i + 2];
    std::optional<double> n = numberField(recordFieldBytes(r, f));
    if (!n) {
      step.problem = "unreadable field at column " + std::to_string(f.offset + 1);
      return step;
    }
    v[i] = *n;
  }
  double scale = std::pow(10.0, v[3]);
  return specimenStepOf(step.name, step.note, {v[0] * scale, v[1] * scale, v[2] * scale},
                        {v[4], v[5], v[6], v[7], v[8], v[9]}, {v[10], v[11], v[12], v[13]});
}

}  // namespace

SpecimenStep specimenStepOf(const std::string& name, const std::string& note,
                            const PlotVector& specimen, const std::array<double, 6>& angles,
                            const std::array<double, 4>& orientationParams) {
  SpecimenStep step;
  step.name = name;
  step.note = note;
  step.vector[0] = specimen;

  SpecimenInfo info;
  info.specimenAngle1 = static_cast<float>(angles[0]);
  info.specimenAngle2 = static_cast<float>(angles[1]);
  info.foliationAzimuth = static_cast<float>(angles[2]);
  info.foliationDip = static_cast<float>(angles[3]);
  info.lineationTrend = static_cast<float>(angles[4]);
  info.lineationPlunge = static_cast<float>(angles[5]);
  // An oriented specimen's angles (0, 0) are saved as (1, 0): (0, 0) means not oriented.
  if (angles[0] == 0 && angles[1] == 0) return step;
  std::array<float, 4> params{};
  for (int i = 0; i < 4; ++i) params[i] = static_cast<float>(orientationParams[i]);
  OrientationAngles held = convertOrientationAngles(info, params);
  Matrix3 g = geographicMatrix(held);
  auto apply = [](const Matrix3& m, const PlotVector& x) {
    PlotVector out{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out[i] += static_cast<double>(m[i][j]) * x[j];
    return out;
  };
  PlotVector geographic = apply(g, specimen);
  step.vector[1] = geographic;
  bool foliation = info.foliationAzimuth != 0 || info.foliationDip != 0;
  step.vector[2] = foliation ? apply(correctionMatrix(held.dd, info.foliationDip, 0, 0), geographic)
                             : geographic;
  return step;
}

const char* systemName(PlotSystem s) {
  switch (s) {
    case PlotSystem::Specimen:
      return "specimen";
    case PlotSystem::Geographic:
      return "geographic";
    case PlotSystem::Tilt:
      return "tilt-corrected";
  }
  return "specimen";
}

std::vector<SpecimenStep> stepsFromDataFile(std::string_view bytes) {
  std::vector<SpecimenStep> steps;
  for (std::size_t at = 0; at + kDataRecordSize <= bytes.size(); at += kDataRecordSize) {
    std::string_view r = bytes.substr(at, kDataRecordSize);
    if (recordFieldBytes(r, RecordFieldId::Name).find_first_not_of('\0') == std::string_view::npos)
      break;
    steps.push_back(parseRecord(r));
  }
  return steps;
}

}  // namespace tarvo
