/*
 * Turns a saved step into up to four vectors, one per coordinate system, and words the reason when
 * a field could not be read. stepVectors and unreadableText both ask plottable first, so their
 * answers agree.
 */
#include "plot/specimen_steps.h"

#include <cmath>

#include "analysis/step_systems.h"
#include "output/data_record.h"
#include "output/data_record_layout.h"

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
  std::array<std::optional<Vec3>, 3> in = systemVectors(step);
  for (std::size_t i = 0; i < in.size(); ++i) out[i] = in[i];
  // The modulus is a mantissa: 1.2 with exponent -3 becomes 1.2e-3, the scale of the other
  // vectors.
  if (step.modulus && step.dec[3] && step.inc[3])
    out[3] = vectorOf(*step.dec[3], *step.inc[3], *step.modulus * std::pow(10.0, step.exponent));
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
    case PlotSystem::Full:
      return "fully corrected";
  }
  // Reached only by a value outside the enum, since the switch returns for each named one.
  return "specimen";
}

}  // namespace tarvo
