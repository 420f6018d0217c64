#include "reduce/orientation.h"

#include <cmath>

#include "reduce/vector_reduction.h"

namespace tarvo {
namespace {

float radians(float degrees) {
  return degrees / kDegreesPerRadian;
}

bool tiltExists(const SpecimenInfo& s, TectonicCorrection mode) {
  if (mode == TectonicCorrection::None) return false;
  return s.foliationAzimuth != 0 || s.foliationDip != 0 || s.lineationTrend != 0 ||
         s.lineationPlunge != 0;
}

bool fullExists(const SpecimenInfo& s, TectonicCorrection mode) {
  return mode == TectonicCorrection::Full && (s.lineationTrend != 0 || s.lineationPlunge != 0);
}

// Rotation about the horizontal strike line (azimuth dd + 90°) by the dip.
Matrix3 tiltMatrix(float dd, float dip) {
  const float ddr = radians(dd);
  return rotationAboutAxis({-std::sin(ddr), std::cos(ddr), 0}, dip);
}

}  // namespace

Vector3 operator*(const Matrix3& m, const Vector3& v) {
  Vector3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

Matrix3 operator*(const Matrix3& a, const Matrix3& b) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  }
  return r;
}

float arcTan2(float p, float q) {
  if (q == 0) {
    if (p > 0) return kPi / 2;
    if (p < 0) return -kPi / 2;
    return p;  // 0, or NaN passed on
  }
  float t = std::atan(p / q);
  if (q < 0) t += p >= 0 ? kPi : -kPi;
  return t;
}

OrientationAngles convertOrientationAngles(const SpecimenInfo& specimen,
                                           const std::array<float, 4>& params) {
  const float p1 = params[0], p2 = params[1], p3 = params[2], p4 = params[3];
  const float aDeg = specimen.specimenAngle1 + (p1 - p3) * 30 - (p1 - 6) * 30;
  const float bDeg = p2 == 90 ? 90 - specimen.specimenAngle2 : specimen.specimenAngle2;
  const float cDeg = (p1 - 6) * 30;
  OrientationAngles o;
  o.a = radians(aDeg);
  o.b = radians(bDeg);
  o.c = radians(cDeg);
  // With P4 = 90 the azimuth was the strike; the dip direction lies 90° clockwise of it.
  o.dd = specimen.foliationAzimuth + p4;
  if (o.dd >= 360) o.dd -= 360;
  return o;
}

DirectionPair decInc(float x, float y, float z) {
  DirectionPair d;
  d.dec = arcTan2(y, x) * kDegreesPerRadian;
  if (d.dec < 0) d.dec += 360;
  // A tiny negative angle plus 360 rounds to 360 in single precision; that is north.
  if (d.dec >= 360) d.dec -= 360;
  d.inc = arcTan2(z, std::hypot(x, y)) * kDegreesPerRadian;
  return d;
}

Matrix3 geographicMatrix(const OrientationAngles& o) {
  const float ca = std::cos(o.a), sa = std::sin(o.a);
  const float cb = std::cos(o.b), sb = std::sin(o.b);
  const float cc = std::cos(o.c), sc = std::sin(o.c);
  return {{{ca * cb * cc - sa * sc, -ca * cb * sc - sa * cc, -ca * sb},
           {sa * cb * cc + ca * sc, ca * cc - sa * cb * sc, -sa * sb},
           {sb * cc, -sb * sc, cb}}};
}

Matrix3 rotationAboutAxis(const Vector3& u, float angleDeg) {
  const float theta = radians(angleDeg);
  const float c = std::cos(theta), s = std::sin(theta), k = 1 - c;
  const float u1 = u[0], u2 = u[1], u3 = u[2];
  return {{{1 - (1 - u1 * u1) * k, u1 * u2 * k - u3 * s, u1 * u3 * k + u2 * s},
           {u2 * u1 * k + u3 * s, 1 - (1 - u2 * u2) * k, u2 * u3 * k - u1 * s},
           {u3 * u1 * k - u2 * s, u3 * u2 * k + u1 * s, 1 - (1 - u3 * u3) * k}}};
}

namespace {

Vector3 untiltedLineation(float dd, float dip, float trend, float plunge) {
  const float tr = radians(trend), pl = radians(plunge);
  const Vector3 lineation{std::cos(tr) * std::cos(pl), std::sin(tr) * std::cos(pl), std::sin(pl)};
  return tiltMatrix(dd, dip) * lineation;
}

// A unit lineation whose horizontal part is below this is vertical: its trend is rounding
// noise (cos 90° in single precision is -4.4e-8, a tilted pole leaves up to ~5e-7), and
// turning by it would spin the whole result, by 180° for a plain vertical lineation.
// 1e-5 is 0.0006° from the vertical, far below what the operator types or sees.
constexpr float kVerticalHorizontalPart = 1e-5f;

}  // namespace

float untiltedLineationTrend(float dd, float dip, float trend, float plunge) {
  const Vector3 untilted = untiltedLineation(dd, dip, trend, plunge);
  return arcTan2(untilted[1], untilted[0]) * kDegreesPerRadian;
}

Matrix3 correctionMatrix(float dd, float dip, float trend, float plunge) {
  const Matrix3 tilt = tiltMatrix(dd, dip);
  if (plunge == 0) return tilt;
  const Vector3 untilted = untiltedLineation(dd, dip, trend, plunge);
  // A vertical lineation has no trend to restore: no turn about the vertical.
  if (std::hypot(untilted[0], untilted[1]) < kVerticalHorizontalPart) return tilt;
  const float turn = trend - arcTan2(untilted[1], untilted[0]) * kDegreesPerRadian;
  return rotationAboutAxis({0, 0, 1}, turn) * tilt;
}

DirectionSet computeDirections(float X, float Y, float Z, const OrientationAngles& angles,
                               const SpecimenInfo& specimen, TectonicCorrection mode,
                               bool oriented) {
  DirectionSet d;
  d.specimen = decInc(X, Y, Z);
  if (!oriented) return d;
  const Vector3 vg = geographicMatrix(angles) * Vector3{X, Y, Z};
  d.geographic = decInc(vg[0], vg[1], vg[2]);
  d.hasGeographic = true;
  if (tiltExists(specimen, mode)) {
    const Vector3 vt = correctionMatrix(angles.dd, specimen.foliationDip, 0, 0) * vg;
    d.tilt = decInc(vt[0], vt[1], vt[2]);
    d.hasTilt = true;
  }
  if (fullExists(specimen, mode)) {
    const Vector3 vf = correctionMatrix(angles.dd, specimen.foliationDip, specimen.lineationTrend,
                                        specimen.lineationPlunge) *
                       vg;
    d.full = decInc(vf[0], vf[1], vf[2]);
    d.hasFull = true;
  }
  return d;
}

float phaseFromReading(float r1, float r2) {
  return arcTan2(r1, r2) * kDegreesPerRadian;
}

}  // namespace tarvo
