// Drift of the instrument's constants (gain, phase, the holder's remanence) against its
// own history: the median of the last accepted values and a robust spread about it
// (1.4826 x the median absolute deviation, the standard deviation for normal scatter but
// blind to a few wild values).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quality/quality_settings.h"

namespace tarvo {

struct DriftLimits {
  bool known = false;  // enough history for a verdict
  int count = 0;       // values they come from
  double median = 0, spread = 0, low = 0, high = 0;
};

// From the history, oldest first: the last driftHistory values; known with at least
// driftMinHistory. The spread is at least 0.1 % of the median's size (and 1e-6), so a
// history of identical values does not flag the next one's rounding.
DriftLimits driftLimits(const std::vector<double>& history, const QualitySettings& limits);

struct DriftVerdict {
  bool known = false, flagged = false;
  double spreads = 0;  // how many spreads from the median, signed
  std::string line;    // the line before "Save new values"; empty when within
};

// `what` names the value ("Gain", "Phase", "Holder X"), `of` the history ("calibrations").
// Without history the line says there is no verdict and why.
DriftVerdict judgeDrift(const std::string& what, const std::string& of, double value,
                        const DriftLimits& d);

// A flagged value as a clause to follow another verdict's line on the same history, which
// that line names already: "phase -20.1 is 12.3 spreads above the median -37.5 (limits
// -37.63 to -37.41)". For a screen with few rows.
std::string driftClause(const std::string& what, double value, const DriftLimits& d);

// One point of a control chart: its limits from the values before it.
struct ChartPoint {
  std::string at;
  double value = 0;
  DriftLimits limits;
  bool flagged = false;
};

// Every value with the limits the ones before it give, as a new one is judged.
std::vector<ChartPoint> controlChart(const std::vector<std::string>& at,
                                     const std::vector<double>& values,
                                     const QualitySettings& limits);

// "2026-12-25T04:55:12.345Z" (the journal's times) to seconds since 1970; nullopt for
// anything else.
std::optional<double> utcSecondsOf(const std::string& timestamp);

// The start-up's line on the last calibration's age; empty when it is recent enough.
std::string calibrationAgeLine(std::optional<double> lastUtc, double nowUtc,
                               const QualitySettings& limits);

}  // namespace tarvo
