/*
 * Resets a specimen's readings, counts its tries and switches its repetition series. Reduction is
 * left to free functions, called with tarvo:: because members of the same name hide them. Those
 * work on the readings and result held here.
 */
#include "state/measured_specimen.h"

#include "reduce/vector_reduction.h"

namespace tarvo {

void MeasuredSpecimen::open() {
  open_ = true;
  clearReadings();
  directions_ = DirectionSet{};
}

// The repetition state and the position timings are not touched.
void MeasuredSpecimen::clearReadings() {
  tarvo::clearReadings(readings_, result_);
  tries_.fill(0);
  usedTry_.fill(0);
  replacements_.fill({});
  remeasureDue_ = 0;
}

int MeasuredSpecimen::positionsMeasured(HolderType type) const {
  if (type != HolderType::Manual) return 3;
  switch (positionSet_) {
    case ManualPositionSet::TwoPositions:
      return 2;
    case ManualPositionSet::FourPositions:
      return 4;
    case ManualPositionSet::SixPositions:
      return 6;
  }
  return 4;
}

// Positions run from 1 to 6; others are ignored, keeping the index inside the arrays.
void MeasuredSpecimen::countTry(int k, RowId id) {
  if (k < 1 || k > 6) return;
  ++tries_[k];
  usedTry_[k] = id;
}

StoreOutcome MeasuredSpecimen::storeReading(int k, float m1, float m2, int e, HolderType holderType,
                                            SpecimenShape specimenShape) {
  return tarvo::storeReading(readings_, result_, k, m1, m2, e, repetitionMeanInUse_, holderType,
                             specimenShape, positionSet_);
}

void MeasuredSpecimen::startRepetitionSeries() {
  repeat_.active = true;
  repeat_.count = 1;
}

void MeasuredSpecimen::requestRepetitions() {
  repeat_.requested = true;
  startRepetitionSeries();
}

// Without `withCount` the last count stays readable after the series has ended.
void MeasuredSpecimen::cancelRepetitions(bool withCount) {
  repeat_.requested = false;
  stopRepetitionSeries();
  if (withCount) forgetRepetitionCount();
}

}  // namespace tarvo
