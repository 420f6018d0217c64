// A simulated rock specimen that demagnetizes: two magnetization components, a soft
// overprint and a hard characteristic one, each with its own coercivity spectrum (what an
// alternating field removes) and blocking-temperature spectrum (what heating removes).
// A treatment step leaves of each component the part that holds above its level, so a
// series NRM, AF5, AF10, AF20, AF40 traces a two-component path: the overprint goes
// first, then the characteristic component decays toward the origin.
#pragma once

#include <array>
#include <random>

#include "instrument/treatment_step.h"
#include "sim/sensed_pair.h"

namespace tarvo {

// Room temperature, where heating starts, and the Curie point of magnetite, where every
// component is gone (degrees C).
constexpr double kRoomTemperature = 20.0;
constexpr double kCuriePoint = 580.0;

struct RockComponent {
  SimVector moment;  // A/m in specimen coordinates, before any treatment
  // Coercivity: a logistic curve in the field, half gone at `medianField` (mT).
  double medianField = 0;
  double fieldWidth = 1;
  // Blocking temperatures: a logistic curve in degrees C around `unblocking`, cut to
  // reach zero at the Curie point.
  double unblocking = 0;
  double temperatureWidth = 1;
};

struct SimulatedRock {
  std::array<RockComponent, 2> components;  // [0] soft overprint, [1] hard characteristic
};

// The fraction of a component left after an alternating field of `mT` (1 at 0, falling
// smoothly toward 0) and after heating to `degrees` (1 up to room temperature, 0 from the
// Curie point on). Both fall monotonically.
double fieldRemaining(const RockComponent& c, double mT);
double heatingRemaining(const RockComponent& c, double degrees);

// The specimen's magnetization in the state after `step`: None is the natural remanence
// (the sum of the components), an alternating field or heating keeps each component's
// remaining fraction. Unknown is taken as None here; callers that know the specimen's
// history pass its last known step instead.
SimVector magnetizationAfter(const SimulatedRock& rock, const TreatmentStep& step);

// A new rock: its natural remanence drawn as randomSpecimenVector draws a specimen (the
// same draws, so a new specimen at NRM is the one the stand-in always placed), split into
// a hard and a soft component 40-120 degrees apart, the soft one 0.6-1.5 times as strong;
// median destructive fields 5-10 mT and 30-60 mT, unblocking 200-300 C and 500-560 C.
SimulatedRock randomRock(std::mt19937& rng);

}  // namespace tarvo
