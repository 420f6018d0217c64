#include "state/measured_specimen.h"

#include "reduce/vector_reduction.h"

namespace tarvo {

void MeasuredSpecimen::open() {
  open_ = true;
  clearReadings(readings_, result_);
  directions_ = DirectionSet{};
}

void MeasuredSpecimen::startRepetitionSeries() {
  repeat_.active = true;
  repeat_.count = 1;
}

void MeasuredSpecimen::requestRepetitions() {
  repeat_.requested = true;
  startRepetitionSeries();
}

void MeasuredSpecimen::cancelRepetitions(bool withCount) {
  repeat_.requested = false;
  stopRepetitionSeries();
  if (withCount) forgetRepetitionCount();
}

}  // namespace tarvo
