/*
 * Turns a saved mantissa and exponent into A/m, labels a step for messages, starts a step from its
 * name and note, and gathers steps by specimen.
 */
#include "step/saved_step.h"

#include <cmath>
#include <map>
#include <utility>

#include "instrument/specimen_name.h"

namespace tarvo {

std::array<double, 3> SavedStep::magnetization() const {
  double scale = std::pow(10.0, exponent);
  return {mantissa[0] * scale, mantissa[1] * scale, mantissa[2] * scale};
}

std::string SavedStep::where() const {
  return savedAt ? *savedAt : "record " + std::to_string(record);
}

SavedStep savedStepNamed(std::string name, std::string note) {
  SavedStep s;
  // Must come before the note is moved into the step, which leaves its text unspecified.
  s.treatment = parseTreatmentStep(note);
  s.name = std::move(name);
  s.note = std::move(note);
  return s;
}

std::vector<SpecimenSteps> groupBySpecimen(std::vector<SavedStep> steps) {
  std::vector<SpecimenSteps> out;
  std::map<std::string, std::size_t> at;  // name key -> index in out
  for (SavedStep& step : steps) {
    // out.size() is the index the push below gives a new specimen.
    auto [it, fresh] = at.try_emplace(specimenNameKey(step.name), out.size());
    if (fresh) out.push_back({step.name, {}});
    out[it->second].steps.push_back(std::move(step));
  }
  return out;
}

}  // namespace tarvo
