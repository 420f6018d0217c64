// What the instrument senses in one holder position: the pair of moment components the
// rotating specimen presents to the sensor, and the raw reading it turns into.
#pragma once

#include "instrument/holder.h"

namespace tarvo {

struct SimVector {
  float x = 0;
  float y = 0;
  float z = 0;
};

// The vector of a modulus, declination and inclination (degrees): x along declination 0,
// y along 90, z down for a positive inclination.
SimVector vectorFromDirection(float modulus, float declinationDeg, float inclinationDeg);

// Positions a holder offers: six for the manual standard holder, three for the others.
int holderPositionCount(HolderType holder);

// The pair sensed in position k (1-based) of a specimen whose moment is `m` in specimen
// coordinates, in the holder's frame before any sign convention of the reader. A cube in
// the automatic or semi-automatic holder sits turned by 45 degrees, so its x and y are
// seen along the holder's diagonals.
ComponentPair sensedPair(HolderType holder, SpecimenShape shape, int k, SimVector m);

// The raw reading of a sensed pair: scaled down by the gain and turned back by the
// phase (clockwise), the inverse of the reader's phase-and-gain step.
ComponentPair instrumentReading(ComponentPair sensed, float gain, float phaseDeg);

}  // namespace tarvo
