// The quality checks that stand on the journal's history, for the screens to call: the
// drift of a new calibration or holder correction (judged and kept), the calibration's age
// at start-up, and the orientation of a specimen's last Save. Each takes the journal or
// null: without one there is no history, and the lines say so.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "instrument/holder.h"
#include "journal/journal.h"
#include "quality/orientation_consistency.h"
#include "quality/quality_settings.h"

namespace tarvo {

// Where every drift verdict can be seen, for a screen without room for all of them.
inline constexpr const char* kDriftChartCommand = "tarvo plot --calibrations";

// The lines to show before "Save new values" for a new calibration at `speed`: one per
// quantity outside its limits, or why there is no verdict. Each verdict is kept as a
// drift check. Judged against the accepted calibrations of the same speed.
std::vector<std::string> calibrationDriftLines(Journal* journal, RotationSpeed speed, double gain,
                                               double phase, const QualitySettings& limits);

// The same for a holder correction, by its largest pair's modulus, against the accepted
// corrections of the same holder type.
std::vector<std::string> holderDriftLines(Journal* journal, HolderType holder,
                                          const std::vector<ComponentPair>& pairs,
                                          const QualitySettings& limits);

// The instrument's own noise for the weak check: the spread of the accepted holder
// corrections of this holder type, the last driftHistory of them, pair by pair (the
// largest of the pairs' spreads); nullopt with fewer than two.
std::optional<double> holderNoise(Journal* journal, HolderType holder,
                                  const QualitySettings& limits);

// The start-up's line on the last accepted calibration's age; empty when recent.
std::string lastCalibrationAgeLine(Journal* journal, double nowUtc, const QualitySettings& limits);

// The specimen's last saved orientation, for orientationChangeLine and the `=` answer.
std::optional<SavedOrientation> lastSavedOrientation(Journal* journal, const std::string& name);

}  // namespace tarvo
