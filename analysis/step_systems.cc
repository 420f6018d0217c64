/*
 * Gives a saved step's magnetization in up to three coordinate systems and maps those systems to
 * names and codes. systemVectors builds each vector from the one before: specimen, then geographic
 * by the orientation angles, then tilt by the foliation. A specimen without orientation stops
 * after the first, leaving the other two entries empty.
 */
#include "analysis/step_systems.h"

#include "reduce/orientation.h"

namespace tarvo {

const char* coordinateSystemName(CoordinateSystem s) {
  switch (s) {
    case CoordinateSystem::Specimen:
      return "specimen";
    case CoordinateSystem::Geographic:
      return "geographic";
    case CoordinateSystem::Tilt:
      return "tilt";
  }
  return "specimen";
}

std::optional<CoordinateSystem> coordinateSystemNamed(const std::string& name) {
  // Names are compared exactly with those coordinateSystemName gives, so a new system has to be
  // added both there and in this list.
  for (CoordinateSystem s :
       {CoordinateSystem::Specimen, CoordinateSystem::Geographic, CoordinateSystem::Tilt})
    if (name == coordinateSystemName(s)) return s;
  return std::nullopt;
}

int tiltCorrectionCode(CoordinateSystem s) {
  // Whatever is neither Specimen nor Geographic gets 100.
  return s == CoordinateSystem::Specimen ? -1 : s == CoordinateSystem::Geographic ? 0 : 100;
}

std::array<std::optional<Vec3>, 3> systemVectors(const SavedStep& step) {
  std::array<std::optional<Vec3>, 3> out;
  std::array<double, 3> m = step.magnetization();
  Vec3 specimen{m[0], m[1], m[2]};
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
  // The saved angles follow the conventions described by the step's first four params, so they are
  // converted before a matrix is built from them.
  OrientationAngles held = convertOrientationAngles(info, params);
  Matrix3 g = geographicMatrix(held);
  auto apply = [](const Matrix3& mat, const Vec3& x) {
    Vec3 v{};
    // Row times column, with each float entry widened so that the sums run in double.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) v[i] += static_cast<double>(mat[i][j]) * x[j];
    return v;
  };
  Vec3 geographic = apply(g, specimen);
  out[1] = geographic;
  // One non-zero angle is enough: azimuth 0 with dip 20 is a foliation. With both at 0 there is
  // nothing to correct, and the tilt entry repeats the geographic vector instead of staying empty.
  bool foliation = info.foliationAzimuth != 0 || info.foliationDip != 0;
  out[2] = foliation ? apply(correctionMatrix(held.dd, info.foliationDip, 0, 0), geographic)
                     : geographic;
  return out;
}

}  // namespace tarvo
