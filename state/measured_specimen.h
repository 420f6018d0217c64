// The specimen under measurement: its description and orientation, the readings and what
// they reduce to, the repetition series, and where the holder stands.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "instrument/holder.h"
#include "instrument/link_types.h"
#include "journal/journal.h"
#include "reduce/readings.h"
#include "reduce/sample_info.h"
#include "reduce/vector_reduction.h"
#include "settings/instrument_config.h"

namespace tarvo {

class MeasuredSpecimen {
 public:
  const SpecimenInfo& info() const { return info_; }
  const OrientationAngles& orientation() const { return orientation_; }
  const PositionReadings& readings() const { return readings_; }
  const MagnetizationResult& result() const { return result_; }
  const DirectionSet& directions() const { return directions_; }
  const RepeatState& repeat() const { return repeat_; }
  ManualPositionSet positionSet() const { return positionSet_; }
  int holderStep() const { return holderStep_; }
  bool holderReady() const { return holderReady_; }
  int positionCount() const { return positionCount_; }
  bool isOpen() const { return open_; }
  bool repetitionMeanInUse() const { return repetitionMeanInUse_; }
  int measuringTimeCycle() const { return measuringTimeCycle_; }

  // The specimen's whole description, as a restored or prepared specimen has it.
  void describe(const SpecimenInfo& info) { info_ = info; }
  // The name (upper case, 1-10 characters) and demagnetization note the operator entered.
  void nameSpecimen(const std::string& name) { info_.name = name; }
  void noteDemagnetization(const std::string& note) { info_.demagNote = note; }
  // The specimen's, the foliation's and the lineation's angle pairs, in degrees.
  void setSpecimenAngles(float first, float second) {
    info_.specimenAngle1 = first;
    info_.specimenAngle2 = second;
  }
  void setFoliation(float azimuth, float dip) {
    info_.foliationAzimuth = azimuth;
    info_.foliationDip = dip;
  }
  void setLineation(float trend, float plunge) {
    info_.lineationTrend = trend;
    info_.lineationPlunge = plunge;
  }
  void orient(const OrientationAngles& angles) { orientation_ = angles; }
  void setDirections(const DirectionSet& directions) { directions_ = directions; }

  // A new specimen is being entered: no readings, no result, no directions.
  void open();
  // The specimen's routine is over (saved, killed, or the panel replaced it).
  void close() { open_ = false; }

  // Position k's reading joins the others on their common exponent and the result is
  // reduced again, on the repetition mean flag and position set now in force.
  StoreOutcome storeReading(int k, float m1, float m2, int e, HolderType holderType,
                            SpecimenShape specimenShape);
  // Every slot, the exponent and the result are empty again, and no position has a try;
  // the directions stay.
  void clearReadings();
  // The twelve position slots are not measured; the shown values and the exponent stay.
  void emptyPositionSlots() { readings_.A.fill(kEmptySlot); }
  // The readings as a restored specimen left them; the result is not reduced again.
  void setReadings(const PositionReadings& readings) { readings_ = readings; }
  // The result as it was reduced elsewhere (a restored specimen); nothing is recomputed.
  void setResult(const MagnetizationResult& result) { result_ = result; }

  // The automatic holder is back at its first side.
  void resetHolderStep() { holderStep_ = 1; }
  // The automatic holder has turned to its next side, the first after the third.
  void advanceHolderStep() { holderStep_ = holderStep_ % 3 + 1; }
  // The holder has been set to its initial position, or needs no setting (SemiAuto).
  void setHolderReady(bool ready) { holderReady_ = ready; }

  // The positions a hand-placed holder's keys offer.
  void selectPositionSet(ManualPositionSet set) { positionSet_ = set; }
  // The positions the routine measures on a `type` holder: the hand-placed holder's set,
  // three on one that turns.
  int positionsMeasured(HolderType type) const;
  // The position lines of the result: 3 for a holder that turns, 4 by hand; 6 once a
  // hand-placed specimen has a fifth position.
  void countPositionsOf(HolderType type) { positionCount_ = type == HolderType::Manual ? 4 : 3; }
  void extendToSixPositions() { positionCount_ = 6; }

  // The instrument confirmed a repetition series for the next position, counted from one.
  void startRepetitionSeries();
  // The operator asked for repetitions from the next position on, and its series is started.
  void requestRepetitions();
  // The series in progress ends; repetitions stay requested for the next position.
  void stopRepetitionSeries() { repeat_.active = false; }
  // The next position is measured once: no count of an earlier series carries into it.
  void forgetRepetitionCount() { repeat_.count = 0; }
  // No repetitions requested and none in progress; `withCount` also drops the last count.
  void cancelRepetitions(bool withCount);
  // The count of the series, which converting a reading advances.
  int& repetitionCounter() { return repeat_.count; }
  // Whether a position's value is the mean of its repetitions; converting a reading sets it.
  void useRepetitionMean(bool inUse) { repetitionMeanInUse_ = inUse; }
  bool& repetitionMeanFlag() { return repetitionMeanInUse_; }

  // The tries of each position (index k; 0 unused) and the journal row of its try in use
  // (0 when it has none or it is not journaled).
  const std::array<int, 7>& tries() const { return tries_; }
  RowId usedTry(int k) const { return k >= 1 && k <= 6 ? usedTry_[k] : 0; }
  // Position k was measured once more; `id` is its try's journal row.
  void countTry(int k, RowId id);
  // Position k's tries as a journal of an earlier run left them (a resumed specimen).
  void takeUpTries(int k, int count, RowId used) {
    if (k < 1 || k > 6) return;
    tries_[k] = count;
    usedTry_[k] = used;
  }
  // Position k's try in use was set aside (rejected, or discarded with its slots).
  void dropUsedTry(int k) {
    if (k >= 1 && k <= 6) usedTry_[k] = 0;
  }
  // Why position k is being measured again (and its departure then): its try in use is
  // rejected for it once the new one is stored, not before, so a stopped measurement
  // leaves the old try in use as it stays in the record.
  struct Replacement {
    std::string why;
    std::optional<double> departure;
  };
  const Replacement& replacement(int k) const { return replacements_[std::clamp(k, 0, 6)]; }
  void replaceTry(int k, Replacement why) {
    if (k >= 1 && k <= 6) replacements_[k] = std::move(why);
  }
  // Position k is to be measured again once its series has ended (0: none).
  int remeasureDue() const { return remeasureDue_; }
  void dueForRemeasure(int k) { remeasureDue_ = k; }

  // Seconds this run's positions took from key to stored reading, the newest last; kept
  // from specimen to specimen, so the remaining time comes from the run's own pace.
  const std::vector<double>& positionSeconds() const { return positionSeconds_; }
  void timePosition(double seconds) { positionSeconds_.push_back(seconds); }

  // The MTime key has moved on to its next measuring time (Normal, Short, Long, Normal).
  void advanceMeasuringTimeCycle() { measuringTimeCycle_ = (measuringTimeCycle_ + 1) % 3; }

 private:
  SpecimenInfo info_;
  OrientationAngles orientation_;
  PositionReadings readings_;
  MagnetizationResult result_;
  DirectionSet directions_;
  RepeatState repeat_;
  ManualPositionSet positionSet_ = ManualPositionSet::FourPositions;
  int holderStep_ = 1;
  bool holderReady_ = false;
  int positionCount_ = 4;
  bool open_ = false;
  bool repetitionMeanInUse_ = false;
  int measuringTimeCycle_ = 0;
  std::array<int, 7> tries_{};
  std::array<RowId, 7> usedTry_{};
  std::array<Replacement, 7> replacements_{};
  int remeasureDue_ = 0;
  std::vector<double> positionSeconds_;
};

}  // namespace tarvo
