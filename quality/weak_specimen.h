// Whether a specimen's moment stands clear of the holder it sits in and of the
// instrument's own noise. All values in A/m, as the readings are converted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "instrument/holder.h"
#include "quality/quality_settings.h"

namespace tarvo {

// The holder correction in force, as one figure: the largest modulus of its pairs (the
// standard holder has one pair, the automatic one three: the specimen meets each).
double holderMoment(const std::vector<ComponentPair>& pairs);

// The instrument's noise from repeated readings of one thing (the holder, the
// calibration standard): the spread of their moduli about their mean, with n - 1.
// nullopt for fewer than two.
std::optional<double> readingNoise(const std::vector<ComponentPair>& repeated);

struct WeakVerdict {
  std::optional<double> holderRatio, noiseRatio;  // specimen over holder, over noise
  bool weak = false;                              // a ratio below the factor
  std::string line;                               // "*** Weak: 4 x the holder"; empty when not weak
};

// `moment` is the specimen's modulus in A/m. A holder of 0 or unknown noise gives no ratio
// against it. The line names the smaller ratio of the two below the factor.
WeakVerdict judgeWeakness(double moment, double holder, std::optional<double> noise,
                          const QualitySettings& limits);

}  // namespace tarvo
