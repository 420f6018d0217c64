#include "quality/weak_specimen.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvo {
namespace {

TEST(WeakSpecimen, AgainstAStrongHolderAndTheNoise) {
  const QualitySettings limits;  // factor 10
  // The automatic holder's worst pair counts: 3-4-5.
  const double holder = holderMoment({{1e-3f, 1e-3f}, {3e-3f, 4e-3f}, {0, 0}});
  EXPECT_NEAR(holder, 5e-3, 1e-9);

  WeakVerdict v = judgeWeakness(2e-2, holder, std::nullopt, limits);
  EXPECT_TRUE(v.weak);
  EXPECT_NEAR(*v.holderRatio, 4, 1e-6);
  EXPECT_FALSE(v.noiseRatio);
  EXPECT_EQ(v.line, "*** Weak: 4 x the holder");

  // A strong specimen against the same holder, but the instrument's noise is close.
  v = judgeWeakness(1.0, holder, 0.25, limits);
  EXPECT_EQ(v.line, "*** Weak: 4 x the noise");
  // The smaller ratio is named when both are below.
  v = judgeWeakness(2e-2, holder, 1e-2, limits);
  EXPECT_EQ(v.line, "*** Weak: 2 x the noise");

  v = judgeWeakness(1.0, holder, 1e-3, limits);
  EXPECT_FALSE(v.weak);
  EXPECT_NEAR(*v.holderRatio, 200, 1e-4);
  EXPECT_TRUE(v.line.empty());
  // A holder never corrected and no repeated readings: nothing to judge against.
  v = judgeWeakness(1e-9, 0, std::nullopt, limits);
  EXPECT_FALSE(v.weak);
  EXPECT_FALSE(v.holderRatio);
}

TEST(WeakSpecimen, NoiseIsTheSpreadOfRepeatedPairs) {
  EXPECT_FALSE(readingNoise({{1, 1}}));
  EXPECT_DOUBLE_EQ(*readingNoise({{1, 1}, {1, 1}, {1, 1}}), 0);
  // About (1, 0): deviations 0.1 in each of two readings -> sqrt(0.02 / 1).
  EXPECT_NEAR(*readingNoise({{1.1f, 0}, {0.9f, 0}}), std::sqrt(0.02), 1e-6);
}

}  // namespace
}  // namespace tarvo
