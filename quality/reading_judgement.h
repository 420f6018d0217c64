// Judging a specimen's readings by the figures the reduction gives (precision, the angle
// between the two independent estimates) and by how far each position departs from the
// mean vector; and whether a position is measured again.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "quality/quality_settings.h"
#include "reduce/readings.h"

namespace tarvo {

// Degrees each position 1..N departs from the mean vector: the mean with the two axes
// the position reads replaced by its own values, against the mean. Empty while the
// reduction has no result (result.N 0). Positions read in the holder's frame, so the
// cube's diagonal turn does not enter.
std::vector<double> positionDepartures(const PositionReadings& readings,
                                       const MagnetizationResult& result);

enum class ReadingFault { None, Departure, Precision, EstimateAngle };

struct ReadingsVerdict {
  ReadingFault fault = ReadingFault::None;  // the first limit passed, in the order above
  int worstPosition = 0;                    // the position departing most; 0 without a result
  double figure = 0;                        // the figure beyond its limit (degrees or %)
  double limit = 0;
  std::vector<double> departures;
  std::string line;  // for the screen (PC code page), empty when within the limits
  std::string why;   // for the journal, plain text, empty when within the limits
};

// The readings against the limits; within them (or no result yet) the verdict is None.
ReadingsVerdict judgeReadings(const PositionReadings& readings, const MagnetizationResult& result,
                              const QualitySettings& limits);

// The estimates' angle as the reduction keeps it (radians, above 90 degrees negative,
// 999 for none) in degrees 0..180; negative for none.
double estimateAngleDegrees(float angle);

struct RemeasureDecision {
  int position = 0;   // to measure again; 0 for none
  int tryNumber = 0;  // the try it will be, from 2
  std::string line;   // what the screen says, empty when nothing is to say
};

// tries[k] is how many times position k was measured (index 0 unused). Automatic
// re-measure on and tries left: the worst position again. Off: nothing (the verdict's
// line asks the operator). Tries used up: a line that the position stays as measured.
RemeasureDecision decideRemeasure(const ReadingsVerdict& verdict, const std::array<int, 7>& tries,
                                  const QualitySettings& limits);

}  // namespace tarvo
