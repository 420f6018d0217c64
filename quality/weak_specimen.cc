/*
 * Divides the specimen's moment by the holder's and by the noise, and calls it weak when either
 * ratio is below the limit. holderMoment and readingNoise supply the two divisors from stored
 * pairs.
 */
#include "quality/weak_specimen.h"

#include <cmath>

#include "text/number_text.h"

namespace tarvo {
namespace {

std::string ratioText(double r) {
  std::string s = fixedText(r, r < 10 ? 1 : 0);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

}  // namespace

// No pairs give 0, which judgeWeakness treats as no holder to compare with.
double holderMoment(const std::vector<ComponentPair>& pairs) {
  double most = 0;
  for (const ComponentPair& p : pairs)
    most = std::max(most, std::hypot(double(p[0]), double(p[1])));
  return most;
}

std::optional<double> readingNoise(const std::vector<ComponentPair>& repeated) {
  if (repeated.size() < 2) return std::nullopt;
  double mean0 = 0, mean1 = 0;
  for (const ComponentPair& p : repeated) {
    mean0 += p[0];
    mean1 += p[1];
  }
  mean0 /= repeated.size();
  mean1 /= repeated.size();
  // The spread of the pairs about their mean pair: direction and length both count.
  double sum = 0;
  for (const ComponentPair& p : repeated)
    sum += std::pow(p[0] - mean0, 2) + std::pow(p[1] - mean1, 2);
  // Pairs (1, 0) and (-1, 0) are equally long but give about 1.41, as their directions differ.
  return std::sqrt(sum / (repeated.size() - 1));
}

WeakVerdict judgeWeakness(double moment, double holder, std::optional<double> noise,
                          const QualitySettings& limits) {
  WeakVerdict v;
  const double m = std::fabs(moment);
  if (holder > 0) v.holderRatio = m / holder;
  if (noise && *noise > 0) v.noiseRatio = m / *noise;
  // A ratio exactly at the factor is not weak.
  const bool byHolder = v.holderRatio && *v.holderRatio < limits.weakFactor;
  const bool byNoise = v.noiseRatio && *v.noiseRatio < limits.weakFactor;
  if (!byHolder && !byNoise) return v;
  v.weak = true;
  // The PC code page has no multiplication sign: a plain x stands for it.
  const bool holderWorse = byHolder && (!byNoise || *v.holderRatio <= *v.noiseRatio);
  v.line = "*** Weak: " + ratioText(holderWorse ? *v.holderRatio : *v.noiseRatio) + " x the " +
           (holderWorse ? "holder" : "noise");
  return v;
}

}  // namespace tarvo
