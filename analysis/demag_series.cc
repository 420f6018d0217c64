/*
 * Turns a series of steps into figures. treatmentRange first asks treatmentAxisUnit for one shared
 * unit and only then gathers the values from treatmentAxisValue, while vdsCurve and
 * remainingFraction work on the measured vectors alone.
 */
#include "analysis/demag_series.h"

#include <algorithm>

namespace tarvo {

std::optional<double> treatmentAxisValue(const TreatmentStep& t) {
  switch (t.kind) {
    case Treatment::None:
      return 0.0;
    case Treatment::AlternatingField:
    case Treatment::Thermal:
      return t.level;
    case Treatment::Unknown:
      return std::nullopt;
  }
  return std::nullopt;
}

std::string treatmentAxisUnit(const std::vector<TreatmentStep>& steps) {
  bool af = false, thermal = false;
  for (const TreatmentStep& t : steps) {
    if (t.kind == Treatment::AlternatingField) af = true;
    if (t.kind == Treatment::Thermal) thermal = true;
    if (t.kind == Treatment::Unknown) return "";
  }
  // Equal flags mean both treatments or neither, so no single unit fits; an untreated step sets no
  // flag and so does not spoil the unit of the others.
  if (af == thermal) return "";
  return af ? "mT" : "C";
}

TreatmentRange treatmentRange(const std::vector<TreatmentStep>& steps) {
  TreatmentRange r{treatmentAxisUnit(steps), {}, {}};
  if (r.unit.empty()) return r;
  for (const TreatmentStep& t : steps) {
    std::optional<double> at = treatmentAxisValue(t);
    if (!at) continue;
    r.min = r.min ? std::min(*r.min, *at) : *at;
    r.max = r.max ? std::max(*r.max, *at) : *at;
  }
  return r;
}

std::vector<double> vdsCurve(const std::vector<Vec3>& vectors) {
  std::vector<double> out(vectors.size());
  if (vectors.empty()) return out;
  double sum = norm(vectors.back());
  out.back() = sum;
  // The test decrements i before the body runs, so i goes from size - 2 down to 0 and the unsigned
  // index never wraps inside the loop. (4,0,0), (4,3,0), (0,0,1) give 9.10, 6.10 and 1.
  for (std::size_t i = vectors.size() - 1; i-- > 0;) {
    sum += norm(vectors[i + 1] - vectors[i]);
    out[i] = sum;
  }
  return out;
}

std::optional<double> remainingFraction(const std::vector<Vec3>& vectors) {
  if (vectors.empty() || !(norm(vectors.front()) > 0)) return std::nullopt;
  return norm(vectors.back()) / norm(vectors.front());
}

}  // namespace tarvo
