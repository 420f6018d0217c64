#include "plot/specimen_steps.h"

#include "output/data_record.h"
#include "output/data_record_layout.h"
#include "reduce/orientation.h"

namespace tarvo {

namespace {

// The precision stands after everything a plot needs.
bool plottable(const SavedStep& step) {
  return step.unreadableField < 0 ||
         step.unreadableField == static_cast<int>(RecordFieldId::Precision);
}

}  // namespace

std::string unreadableText(const SavedStep& step) {
  if (plottable(step)) return "";
  return "unreadable field at column " +
         std::to_string(kRecordFields[static_cast<std::size_t>(step.unreadableField)].offset + 1);
}

StepVectors stepVectors(const SavedStep& step) {
  StepVectors out;
  if (!plottable(step)) return out;
  std::array<double, 3> m = step.magnetization();
  PlotVector specimen{m[0], m[1], m[2]};
  out[0] = specimen;

  const std::array<double, 6>& angles = step.angles;
  SpecimenInfo info;
  info.specimenAngle1 = static_cast<float>(angles[0]);
  info.specimenAngle2 = static_cast<float>(angles[1]);
  info.foliationAzimuth = static_cast<float>(angles[2]);
  info.foliationDip = static_cast<float>(angles[3]);
  info.lineationTrend = static_cast<float>(angles[4]);
  info.lineationPlunge = static_cast<float>(angles[5]);
  // An oriented specimen's angles (0, 0) are saved as (1, 0): (0, 0) means not oriented.
  if (angles[0] == 0 && angles[1] == 0) return out;
  std::array<float, 4> params{};
  for (int i = 0; i < 4; ++i) params[i] = static_cast<float>(step.params[i]);
  OrientationAngles held = convertOrientationAngles(info, params);
  Matrix3 g = geographicMatrix(held);
  auto apply = [](const Matrix3& mat, const PlotVector& x) {
    PlotVector v{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) v[i] += static_cast<double>(mat[i][j]) * x[j];
    return v;
  };
  PlotVector geographic = apply(g, specimen);
  out[1] = geographic;
  bool foliation = info.foliationAzimuth != 0 || info.foliationDip != 0;
  out[2] = foliation ? apply(correctionMatrix(held.dd, info.foliationDip, 0, 0), geographic)
                     : geographic;
  return out;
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

}  // namespace tarvo
