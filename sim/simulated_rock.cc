#include "sim/simulated_rock.h"

#include <algorithm>
#include <cmath>

#include "sim/operator_stand_in.h"

namespace tarvo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Falls from about 1 well below `centre` to 0 well above it.
double logistic(double x, double centre, double width) {
  return 1.0 / (1.0 + std::exp((x - centre) / width));
}

struct Vec3 {
  double x, y, z;
};

Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 unit(Vec3 v) {
  double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / n, v.y / n, v.z / n};
}

Vec3 randomDirection(std::mt19937& rng) {
  std::uniform_real_distribution<double> box(-1.0, 1.0);
  Vec3 v;
  double n2;
  do {  // rejection keeps the direction uniform
    v = {box(rng), box(rng), box(rng)};
    n2 = v.x * v.x + v.y * v.y + v.z * v.z;
  } while (n2 > 1.0 || n2 < 1e-6);
  return unit(v);
}

SimVector scaled(Vec3 d, double modulus) {
  return {static_cast<float>(d.x * modulus), static_cast<float>(d.y * modulus),
          static_cast<float>(d.z * modulus)};
}

}  // namespace

double fieldRemaining(const RockComponent& c, double mT) {
  // Scaled so that no field leaves all of it.
  return logistic(std::max(mT, 0.0), c.medianField, c.fieldWidth) /
         logistic(0, c.medianField, c.fieldWidth);
}

double heatingRemaining(const RockComponent& c, double degrees) {
  if (degrees <= kRoomTemperature) return 1;
  if (degrees >= kCuriePoint) return 0;
  // The curve minus what it still has at the Curie point, so it reaches 0 there.
  double atCurie = logistic(kCuriePoint, c.unblocking, c.temperatureWidth);
  double atRoom = logistic(kRoomTemperature, c.unblocking, c.temperatureWidth);
  return (logistic(degrees, c.unblocking, c.temperatureWidth) - atCurie) / (atRoom - atCurie);
}

SimVector magnetizationAfter(const SimulatedRock& rock, const TreatmentStep& step) {
  double x = 0, y = 0, z = 0;
  for (const RockComponent& c : rock.components) {
    double f = 1;
    if (step.kind == Treatment::AlternatingField) f = fieldRemaining(c, step.level);
    if (step.kind == Treatment::Thermal) f = heatingRemaining(c, step.level);
    x += f * c.moment.x;
    y += f * c.moment.y;
    z += f * c.moment.z;
  }
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

SimulatedRock randomRock(std::mt19937& rng) {
  auto uniform = [&rng](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  // The natural remanence first, as a specimen of one component would be drawn, then split
  // into the two components that add up to it.
  SimVector total = randomSpecimenVector(rng);
  Vec3 v{total.x, total.y, total.z};
  double nrm = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  Vec3 along = unit(v);
  Vec3 across;  // a unit vector square to the remanence, in a random plane through it
  double n2;
  do {
    across = cross(along, randomDirection(rng));
    n2 = across.x * across.x + across.y * across.y + across.z * across.z;
  } while (n2 < 1e-2);
  across = unit(across);
  double between = uniform(40, 120) * kPi / 180;  // angle between the components
  double ratio = uniform(0.6, 1.5);               // soft modulus over hard modulus
  // The hard component at `alpha` to one side of the remanence and the soft one at
  // `between - alpha` to the other, so their parts across it cancel.
  double alpha = std::atan2(ratio * std::sin(between), 1 + ratio * std::cos(between));
  double hardModulus = nrm / (std::cos(alpha) + ratio * std::cos(between - alpha));
  double softModulus = ratio * hardModulus;
  auto turned = [&](double angle) {
    return Vec3{along.x * std::cos(angle) + across.x * std::sin(angle),
                along.y * std::cos(angle) + across.y * std::sin(angle),
                along.z * std::cos(angle) + across.z * std::sin(angle)};
  };
  Vec3 hard = turned(alpha);
  Vec3 soft = turned(alpha - between);

  SimulatedRock rock;
  RockComponent& s = rock.components[0];
  s.moment = scaled(soft, softModulus);
  s.medianField = uniform(5, 10);
  s.fieldWidth = 0.3 * s.medianField;
  s.unblocking = uniform(200, 300);
  s.temperatureWidth = 20;
  RockComponent& h = rock.components[1];
  h.moment = scaled(hard, hardModulus);
  h.medianField = uniform(30, 60);
  h.fieldWidth = 0.25 * h.medianField;
  h.unblocking = uniform(500, 560);
  h.temperatureWidth = 12;
  return rock;
}

}  // namespace tarvo
