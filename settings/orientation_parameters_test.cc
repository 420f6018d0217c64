/*
 * Pins which values each of the four orientation parameters accepts, and that validation puts an
 * entered set into force only when it is legal.
 */
#include "settings/orientation_parameters.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace tarvo {
namespace {

TEST(OrientationParameters, LegalValuesAndTheSetComingIntoForce) {
  // Indexes 5 and 0 lie outside P1-P4 and are refused whatever the value; NaN is refused too.
  struct Case {
    int index;
    float value;
    bool legal;
  } cases[] = {
      {1, 3, true},       {1, 12, true},    {3, 9, true},      {3, 6, true},
      {1, 0, false},      {1, 2.9f, false}, {1, 12.1f, false}, {1, 4.4f, false},
      {1, 4.5f, false},  // rounds to the even 4
      {1, 5.5f, true},   // rounds to the even 6
      {2, 0, true},       {2, 90, true},    {4, 90, true},     {2, 45, false},
      {4, 89.99f, false}, {5, 0, false},    {0, 3, false},     {1, std::nanf(""), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isLegalOrientationParameter(c.index, c.value), c.legal)
        << "P" << c.index << " = " << c.value;
  }
  InstrumentConfig cfg;
  cfg.orientationParams = {3, 0, 3, 0};
  cfg.enteredOrientationParams = {12, 90, 6, 0};
  validateOrientationParameters(cfg);
  EXPECT_FALSE(cfg.orientationIllegal);
  EXPECT_EQ(cfg.orientationParams, cfg.enteredOrientationParams);
  // P4 = 1 is neither 0 nor 90, so the flag goes up and the values accepted by the previous call
  // stay in force.
  cfg.enteredOrientationParams = {12, 90, 6, 1};
  validateOrientationParameters(cfg);
  EXPECT_TRUE(cfg.orientationIllegal);
  EXPECT_EQ(cfg.orientationParams, (std::array<float, 4>{12, 90, 6, 0}));
}

}  // namespace
}  // namespace tarvo
