// Rotations from the specimen's frame to the geographic one and on to the tilt-corrected
// and fully corrected frames, and the declination / inclination of a vector in each.
#pragma once

#include <array>

#include "reduce/sample_info.h"
#include "settings/instrument_config.h"

namespace tarvo {

using Vector3 = std::array<float, 3>;
using Matrix3 = std::array<Vector3, 3>;  // rows; vectors are columns

Vector3 operator*(const Matrix3& m, const Vector3& v);
Matrix3 operator*(const Matrix3& a, const Matrix3& b);

// Arc tangent of p over q in radians, in (-pi, pi]; q = 0 gives sign(p) × pi / 2.
float arcTan2(float p, float q);

// Rotation angles a, b, c and the foliation dip direction from the specimen angles, the
// foliation azimuth and the orientation parameters P1..P4 (params[0..3]).
OrientationAngles convertOrientationAngles(const SpecimenInfo& specimen,
                                           const std::array<float, 4>& params);

// Declination in [0, 360) and inclination in [-90, 90], degrees; x north, y east, z down.
DirectionPair decInc(float x, float y, float z);

// The specimen-to-geographic matrix G = Rz(a) · Ry(-b) · Rz(c).
Matrix3 geographicMatrix(const OrientationAngles& angles);

// Right-handed rotation by angleDeg about the unit vector u.
Matrix3 rotationAboutAxis(const Vector3& u, float angleDeg);

// Trend in degrees (not brought into 0..360) of the lineation after the tilt correction.
float untiltedLineationTrend(float dd, float dip, float trend, float plunge);

// Brings a foliation of dip direction dd and dip to horizontal; with a plunge, also turns
// the untilted lineation back to its trend. Degrees throughout.
Matrix3 correctionMatrix(float dd, float dip, float trend, float plunge);

// Directions of the mean vector (X, Y, Z) in every system that exists for the mode and the
// specimen's tectonic angles; geographic and beyond only for oriented specimens.
DirectionSet computeDirections(float X, float Y, float Z, const OrientationAngles& angles,
                               const SpecimenInfo& specimen, TectonicCorrection mode,
                               bool oriented);

// Calibration phase of a reading, degrees in (-180, 180]: the angle of (r1, r2) measured
// from the r2 axis toward the r1 axis; 0 for a zero reading.
float phaseFromReading(float r1, float r2);

}  // namespace tarvo
