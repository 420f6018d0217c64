#include "sim/sensed_pair.h"

#include <cmath>

namespace tarvo {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

SimVector vectorFromDirection(float modulus, float declinationDeg, float inclinationDeg) {
  const double d = declinationDeg * kPi / 180.0;
  const double i = inclinationDeg * kPi / 180.0;
  return {static_cast<float>(modulus * std::cos(i) * std::cos(d)),
          static_cast<float>(modulus * std::cos(i) * std::sin(d)),
          static_cast<float>(modulus * std::sin(i))};
}

int holderPositionCount(HolderType holder) {
  return holder == HolderType::Manual ? 6 : 3;
}

ComponentPair sensedPair(HolderType holder, SpecimenShape shape, int k, SimVector m) {
  if (holder == HolderType::Manual) {
    // The operator turns the specimen over for positions 3 to 5, so the pair comes out
    // negated there.
    switch (k) {
      case 1:
        return {m.x, m.z};
      case 2:
        return {m.y, m.z};
      case 3:
        return {-m.x, -m.z};
      case 4:
        return {-m.y, -m.z};
      case 5:
        return {-m.x, -m.y};
      default:
        return {m.x, m.y};
    }
  }
  float x = m.x;
  float y = m.y;
  if (shape == SpecimenShape::Cube) {
    const double s = std::sqrt(0.5);
    x = static_cast<float>((m.x - m.y) * s);
    y = static_cast<float>((m.x + m.y) * s);
  }
  // The holder turns the specimen a quarter turn about a different axis between
  // positions, so the sensor sees the components swapped and signed.
  switch (k) {
    case 1:
      return {x, m.z};
    case 2:
      return {m.z, -y};
    default:
      return {-y, x};
  }
}

ComponentPair instrumentReading(ComponentPair sensed, float gain, float phaseDeg) {
  const double phi = phaseDeg * kPi / 180.0;
  const double c = std::cos(phi);
  const double s = std::sin(phi);
  const double r1 = (sensed[0] * c + sensed[1] * s) / gain;
  const double r2 = (-sensed[0] * s + sensed[1] * c) / gain;
  return {static_cast<float>(r1), static_cast<float>(r2)};
}

}  // namespace tarvo
