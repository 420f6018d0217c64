/*
 * Checks the orientation arithmetic against worked numbers, limiting cases and random angles. A
 * specimen and four parameters go through convertOrientationAngles; computeDirections then takes
 * those angles, the specimen and a vector, and gives directions in up to four systems with flags
 * for those that exist. The angles are held apart from the specimen, so a test that edits the
 * specimen afterwards still passes the earlier ones. Directions are in degrees, but a, b and c are
 * radians.
 */
#include "reduce/orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "reduce/vector_reduction.h"

namespace tarvo {
namespace {

float deg(float radians) {
  return radians * kDegreesPerRadian;
}

SpecimenInfo workedSpecimen() {
  SpecimenInfo s;
  s.specimenAngle1 = 120;
  s.specimenAngle2 = 30;
  s.foliationAzimuth = 30;  // a strike, P4 = 90
  s.foliationDip = 40;
  s.lineationTrend = 200;
  s.lineationPlunge = 20;
  return s;
}

constexpr std::array<float, 4> kWorkedParams = {12, 0, 12, 90};

// The 0.05 tolerance suits expected values given to one decimal. Declinations are compared as
// plain numbers, so 359.99 against 0 would fail although the directions almost coincide.
void expectDirection(DirectionPair d, float dec, float inc, const char* what) {
  EXPECT_NEAR(d.dec, dec, 0.05f) << what;
  EXPECT_NEAR(d.inc, inc, 0.05f) << what;
}

// The row with y = -1e-9 guards the wrap: its angle is a hair below zero, and adding 360 in single
// precision rounds to exactly 360, where 0 is expected.
TEST(DecInc, Rows) {
  struct Row {
    float x, y, z, dec, inc;
  } rows[] = {
      {0, 0, 1, 0, 90},           {0, 0, -1, 0, -90}, {0, -1, 0, 270, 0},  {-1, 0, 0, 180, 0},
      {1, 1, 0, 45, 0},           {0, 0, 0, 0, 0},    {-1, -1, 0, 225, 0}, {1, -1e-9f, 0, 0, 0},
      {1e30f, 0, 1e30f, 0, 45},  // no overflow in the horizontal length
      {1e-30f, 1e-30f, 0, 45, 0},
  };
  for (const Row& r : rows) {
    const DirectionPair d = decInc(r.x, r.y, r.z);
    EXPECT_NEAR(d.dec, r.dec, 1e-3f) << r.x << "," << r.y << "," << r.z;
    EXPECT_NEAR(d.inc, r.inc, 1e-3f) << r.x << "," << r.y << "," << r.z;
  }
}

// In these rows dd is the azimuth plus the fourth parameter, brought below 360. The second
// parameter chooses between angle 2 and its complement: 30 stays 30 with 0 and becomes 90 - 30 =
// 60 with 90.
TEST(ConvertOrientationAngles, Rows) {
  struct Row {
    std::array<float, 4> params;
    float s1, s2, azimuth;
    float a, b, c, dd;
  } rows[] = {
      {{12, 0, 12, 90}, 120, 30, 30, -60, 30, 180, 120},
      {{6, 90, 9, 0}, 10, 30, 350, -80, 60, 0, 350},
      {{3, 0, 6, 90}, 10, 5, 350, 10, 5, -90, 80},  // 440 - 360
      {{9, 0, 3, 90}, 10, 5, 270, 100, 5, 90, 0},   // exactly 360 wraps too
  };
  for (const Row& r : rows) {
    SpecimenInfo s;
    s.specimenAngle1 = r.s1;
    s.specimenAngle2 = r.s2;
    s.foliationAzimuth = r.azimuth;
    const OrientationAngles o = convertOrientationAngles(s, r.params);
    EXPECT_NEAR(deg(o.a), r.a, 1e-3f) << r.params[0] << " " << r.params[2];
    EXPECT_NEAR(deg(o.b), r.b, 1e-3f) << r.params[0] << " " << r.params[2];
    EXPECT_NEAR(deg(o.c), r.c, 1e-3f) << r.params[0] << " " << r.params[2];
    EXPECT_FLOAT_EQ(o.dd, r.dd) << r.params[0] << " " << r.params[2];
  }
}

TEST(ComputeDirections, WorkedExampleInAllFourSystems) {
  const SpecimenInfo s = workedSpecimen();
  const OrientationAngles o = convertOrientationAngles(s, kWorkedParams);
  // From tilt to full only the declination moves, by 208.3 - 197.9 = 10.4, as in a turn about the
  // vertical. That is the lineation's own trend less its untilted one, 200 - (-170.4) = 370.4,
  // less a full turn.
  EXPECT_NEAR(untiltedLineationTrend(o.dd, s.foliationDip, s.lineationTrend, s.lineationPlunge),
              -170.4f, 0.05f);
  const DirectionSet d = computeDirections(1, 0.5f, -0.25f, o, s, TectonicCorrection::Full, true);
  ASSERT_TRUE(d.hasGeographic && d.hasTilt && d.hasFull);
  expectDirection(d.specimen, 26.6f, -12.6f, "specimen");
  expectDirection(d.geographic, 154.0f, -38.7f, "geographic");
  expectDirection(d.tilt, 197.9f, -63.5f, "tilt");
  expectDirection(d.full, 208.3f, -63.5f, "full");
}

// Only the flags are tested, so zero rotation angles will do. The rows expect no tilt for an
// all-zero specimen even when the mode asks for it, and a trend of 200 with zero plunge already
// counts as a lineation.
TEST(ComputeDirections, WhichSystemsExist) {
  struct Row {
    const char* name;
    TectonicCorrection mode;
    float azimuth, dip, trend, plunge;
    bool oriented;
    bool geographic, tilt, full;
  } rows[] = {
      {"none", TectonicCorrection::None, 30, 40, 200, 20, true, true, false, false},
      {"tilt, all zero", TectonicCorrection::Tilt, 0, 0, 0, 0, true, true, false, false},
      {"tilt", TectonicCorrection::Tilt, 30, 40, 200, 20, true, true, true, false},
      {"full, no lineation", TectonicCorrection::Full, 30, 40, 0, 0, true, true, true, false},
      {"full", TectonicCorrection::Full, 30, 40, 200, 20, true, true, true, true},
      {"full, lineation only", TectonicCorrection::Full, 0, 0, 200, 0, true, true, true, true},
      {"non-oriented", TectonicCorrection::Full, 0, 0, 0, 0, false, false, false, false},
  };
  for (const Row& r : rows) {
    SpecimenInfo s;
    s.foliationAzimuth = r.azimuth;
    s.foliationDip = r.dip;
    s.lineationTrend = r.trend;
    s.lineationPlunge = r.plunge;
    const DirectionSet d =
        computeDirections(1, 0.5f, -0.25f, OrientationAngles{}, s, r.mode, r.oriented);
    EXPECT_EQ(d.hasGeographic, r.geographic) << r.name;
    EXPECT_EQ(d.hasTilt, r.tilt) << r.name;
    EXPECT_EQ(d.hasFull, r.full) << r.name;
  }
}

TEST(ComputeDirections, DegenerateCorrectionsReduceToTheSimplerSystem) {
  // Computed once from the unchanged specimen, so dd stays 120 below even where the azimuth is
  // cleared; it is the zero dip that leaves nothing to untilt.
  const OrientationAngles o = convertOrientationAngles(workedSpecimen(), kWorkedParams);
  SpecimenInfo s = workedSpecimen();
  s.lineationPlunge = 0;  // a horizontal lineation leaves only the tilt
  DirectionSet d = computeDirections(1, 0.5f, -0.25f, o, s, TectonicCorrection::Full, true);
  expectDirection(d.full, d.tilt.dec, d.tilt.inc, "zero plunge");

  s.foliationAzimuth = s.foliationDip = 0;  // no foliation: nothing to untilt
  s.lineationPlunge = 20;
  d = computeDirections(1, 0.5f, -0.25f, o, s, TectonicCorrection::Full, true);
  expectDirection(d.tilt, d.geographic.dec, d.geographic.inc, "tilt without foliation");
  expectDirection(d.full, d.geographic.dec, d.geographic.inc, "full without foliation");

  d = computeDirections(0, 0, 0, o, workedSpecimen(), TectonicCorrection::Full, true);
  expectDirection(d.full, 0, 0, "zero vector");
}

TEST(ComputeDirections, LineationVerticalAfterUntiltingTurnsNothing) {
  // Near the vertical the full correction must not jump: at plunge 90 single-precision
  // cos 90° is -4.4e-8, which once read the lineation's trend as the opposite one.
  const OrientationAngles o = convertOrientationAngles(workedSpecimen(), kWorkedParams);
  // At dip 0 untilting does not move the lineation, so full must equal tilt whatever the trend. In
  // the last row the normal to a plane dipping 40 toward 120 trends 120 + 180 = 300 and plunges 90
  // - 40 = 50.
  struct Row {
    float dip, trend, plunge;
  } rows[] = {
      {0, 200, 89.9f},
      {0, 200, 89.99f},
      {0, 200, 90},
      {0, 45, 90},
      {0, 0, 90},
      // normal to the foliation (dd 120, dip 40): vertical once untilted
      {40, 300, 50},
  };
  for (const Row& r : rows) {
    SpecimenInfo s = workedSpecimen();
    s.foliationDip = r.dip;
    s.lineationTrend = r.trend;
    s.lineationPlunge = r.plunge;
    const DirectionSet d = computeDirections(1, 0.5f, -0.25f, o, s, TectonicCorrection::Full, true);
    ASSERT_TRUE(d.hasTilt && d.hasFull);
    // expectDirection reports failures at its own lines, so this trace is what tells which row
    // failed.
    SCOPED_TRACE(testing::Message()
                 << "dip " << r.dip << " trend " << r.trend << " plunge " << r.plunge);
    expectDirection(d.full, d.tilt.dec, d.tilt.inc, "full against tilt");
  }

  // A dipping foliation leaves a vertical lineation tilted, so it still turns the result,
  // continuously up to plunge 90.
  SpecimenInfo s = workedSpecimen();
  s.lineationPlunge = 89.99f;
  const DirectionSet near =
      computeDirections(1, 0.5f, -0.25f, o, s, TectonicCorrection::Full, true);
  s.lineationPlunge = 90;
  const DirectionSet at = computeDirections(1, 0.5f, -0.25f, o, s, TectonicCorrection::Full, true);
  expectDirection(at.full, near.full.dec, near.full.inc, "dipping foliation, plunge 90");
  // Agreement between 89.99 and 90 would also hold if neither turned anything, so the turn itself
  // is checked too.
  EXPECT_GT(std::abs(at.full.dec - at.tilt.dec), 1) << "the tilted lineation still turns";
}

float determinant(const Matrix3& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Dot products of the columns must give the identity, which makes the matrix orthogonal. A mirror
// such as diag(1, 1, -1) passes that as well, so the determinant must also be +1.
void expectRotation(const Matrix3& m, const char* what, int trial) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const float dot = m[0][i] * m[0][j] + m[1][i] * m[1][j] + m[2][i] * m[2][j];
      EXPECT_NEAR(dot, i == j ? 1 : 0, 1e-5f) << what << " trial " << trial;
    }
  }
  EXPECT_NEAR(determinant(m), 1, 1e-5f) << what << " trial " << trial;
}

TEST(Rotations, RandomMatricesAreProperRotationsAndDirectionsStayInRange) {
  std::mt19937 rng(4242);
  std::uniform_real_distribution<float> angle(-360, 360);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::uniform_real_distribution<float> decade(-30, 30);
  for (int trial = 0; trial < 500; ++trial) {
    const OrientationAngles o{angle(rng) / kDegreesPerRadian, angle(rng) / kDegreesPerRadian,
                              angle(rng) / kDegreesPerRadian, 0};
    expectRotation(geographicMatrix(o), "G", trial);
    // Dividing by 4 narrows a draw from ±360 to ±90 degrees. The last argument is 0 for the tilt
    // alone.
    expectRotation(correctionMatrix(angle(rng), angle(rng) / 4, angle(rng), 0), "tilt", trial);
    expectRotation(correctionMatrix(angle(rng), angle(rng) / 4, angle(rng), angle(rng) / 4), "full",
                   trial);

    // Lengths run from 1e-30 to 1e30, whose squares leave the float range at both ends.
    const float size = std::pow(10.0f, decade(rng));
    const DirectionPair d = decInc(unit(rng) * size, unit(rng) * size, unit(rng) * size);
    EXPECT_GE(d.dec, 0) << trial;
    EXPECT_LT(d.dec, 360) << trial;
    EXPECT_GE(d.inc, -90) << trial;
    EXPECT_LE(d.inc, 90) << trial;
  }
}

// These rows follow the arc tangent of r1 over r2 with the quadrant kept: (1, 0) gives 90 and (0,
// -1) gives 180.
TEST(PhaseFromReading, AngleFromTheR2AxisTowardR1) {
  struct Row {
    float r1, r2, phase;
  } rows[] = {
      {-5.05f, 6.42f, -38.19f}, {0, -1, 180}, {1, 0, 90}, {-1, 0, -90}, {0, 0, 0},
      {-1, -1, -135},           {1, -1, 135}, {0, 2, 0},
  };
  for (const Row& r : rows) {
    EXPECT_NEAR(phaseFromReading(r.r1, r.r2), r.phase, 0.01f) << r.r1 << "," << r.r2;
  }
}

}  // namespace
}  // namespace tarvo
