// Stands in for the operator at the simulated instrument: puts into the holder what the
// program asks for (the calibration standard, nothing, or a new specimen).
#pragma once

#include <random>

#include "instrument/holder.h"
#include "sim/sensed_pair.h"

namespace tarvo {

class InstrumentModel;

// A plausible rock magnetization: a direction uniform on the sphere and a modulus
// log-uniform between 1 mA/m and 1 A/m.
SimVector randomSpecimenVector(std::mt19937& rng);

// Standard: the calibration standard; Empty: nothing; NewSpecimen: a new random specimen
// of the model's specimen volume, drawn from the model's operator random source.
void placeForOperator(InstrumentModel& model, HolderContent content);

}  // namespace tarvo
