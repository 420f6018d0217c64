/*
 * Keeps the status panel's label texts in one table, which is padded on the first request and then
 * handed out by reference.
 */
#include "dialogue/parameter_labels.h"

#include <array>

namespace tarvo {

namespace {

std::array<std::string, kParameterLabelCount> buildLabels() {
  // The position in this list is the entry number callers pass, so a text added or removed in the
  // middle would shift the labels after it.
  std::array<std::string, kParameterLabelCount> labels = {
      "F1 - MEASURING ROUTINE",
      "F2 - Serial Communication Port Number [ 1 / 2 ]",
      "F3 - Orientation Parameters",
      "F4 - Specimen Volume",
      "F5 - CALIBRATION ROUTINE",
      "F6 - Calibration Standard Magnetization and Volume",
      "F7 - Holder Type: 0-Auto  1-SemiAuto  2-Manual",
      "F8 - Speed of Rotation: 0-High  1-Low",
      "F9 - CORRECTION FOR HOLDER",
      "F10- Exit Program",
      "     Gain and Phase for High Speed",
      "     Gain and Phase for Low Speed",
      "     Standard Holder Remanent Values",
      "     Auto Holder Remanent Values - P1",
      "     Auto Holder Remanent Values - P2",
      "     Auto Holder Remanent Values - P3",
      "",  // never had a text
      "F7 - Holder Type [ Auto / SemiAuto / Manual ]",
      "F8 - Speed of Rotation [ High / Low ]",
      "F2 - Tectonic Correction",
      "   - Specimen Type: 0-Cylinder  1-Cube",
      "   - Specimen Type [ Cylinder / Cube ]",
  };
  // "F10- Exit Program" has 17 characters and gets 33 blanks. A text longer than the width would
  // be cut by the same call.
  for (std::string& label : labels)
    if (!label.empty()) label.resize(kParameterLabelWidth, ' ');
  return labels;
}

}  // namespace

const std::string& parameterLabel(int entry) {
  // Static, so the returned references stay valid after the call.
  static const std::array<std::string, kParameterLabelCount> labels = buildLabels();
  static const std::string none;
  if (entry < 0 || entry >= kParameterLabelCount) return none;
  return labels[entry];
}

}  // namespace tarvo
