// From one reply's components to normalised position readings, and from the stored
// positions to the mean magnetization vector, its modulus, spread and completion.
// Pure numbers: the screen effects are handed back as requests for the caller to carry out.
#pragma once

#include <array>

#include "reduce/readings.h"
#include "settings/instrument_config.h"

namespace tarvo {

// The program's single-precision pi, and the degrees per radian derived from it once.
// Degrees become radians by dividing by kDegreesPerRadian.
constexpr float kPi = 3.1415927f;
constexpr float kDegreesPerRadian = 180.0f / kPi;

// A pair turned by the phase and scaled by gain / volume, in A/m.
struct PhasedPair {
  float c1 = 0, c2 = 0;
  float pairModulus = 0;
};

// Rotates (r1, r2) counter-clockwise by phaseDeg, then scales by gain / volume.
PhasedPair applyPhaseAndGain(float r1, float r2, float phaseDeg, float gain, float volume);

// Mantissas m1, m2 on the exponent e: the values in A/m are m × 10^e.
struct NormalisedPair {
  float m1 = 0, m2 = 0;
  int e = 0;
  bool finite = true;  // false: a component was NaN or infinite; m1, m2 are then NaN
};

// Brings (c1, c2) × 10^(5 - range) to mantissas not above 19.99 by dividing by 10 only.
// A non-finite component gives NaN mantissas, e = range - 5 and finite = false.
NormalisedPair normaliseMantissas(float c1, float c2, int range);

// Converted pairs of the repetitions of the position being measured, repetition n
// (counted from 1) in slot (n - 1) mod 10. The instrument is told to stop after ten, but
// should it send more, the store keeps the last ten rather than growing: only the last
// three ever enter the mean.
struct RepetitionStore {
  std::array<ComponentPair, 10> pairs{};
};

// One reply converted for position k, with what the repetition line needs.
struct ConvertedReading {
  NormalisedPair pair;
  bool repetitionStored = false;  // print the repetition line
  int repetitionNumber = 0;       // its number (the count before it was raised)
  float c1 = 0, c2 = 0;           // the repetition's converted pair before averaging, A/m
  PhasedPair phased;              // the reply after phase and gain alone
  ComponentPair corrected{};      // then the holder's values subtracted and the sign applied
};

// Phase and gain of the speed in use, holder values, the position's sign rule, the
// repetition store and mean, normalisation. `count` is the repeat count (0 outside repeat
// mode) and is raised for each stored repetition; repetitionMeanInUse is set once the
// pair is the mean of the last three repetitions (never cleared here).
ConvertedReading convertReading(const InstrumentConfig& config, float r1, float r2, int range,
                                int k, int& count, RepetitionStore& store,
                                bool& repetitionMeanInUse);

// Empties every slot and the exponent, and resets the whole result (N 0, not complete).
void clearReadings(PositionReadings& readings, MagnetizationResult& result);

// True once the common exponent has been set by position 1.
bool isExponentSet(const PositionReadings& readings);

// What the caller must do on the screen after a reduction.
struct ReduceOutcome {
  bool withdrawSave = false;     // blank the Save label and stop trapping it
  bool redrawPositions = false;  // shown values changed
};

// Recomputes the result from the stored slots; leaves it untouched when too few
// positions are in.
ReduceOutcome reduceReadings(PositionReadings& readings, MagnetizationResult& result,
                             HolderType holderType, SpecimenShape specimenShape,
                             ManualPositionSet manualPositionSet);

// What the caller must do after storing a position, in this order: redraw the result
// header, redraw the position lines, withdraw Save, and when completeNow compute and show
// the directions.
struct StoreOutcome {
  bool stored = false;  // false: k out of range or non-finite mantissas; nothing changed
  bool redrawHeader = false;
  bool redrawPositions = false;
  bool withdrawSave = false;
  bool completeNow = false;
};

// Stores position k (1..6) on the common exponent, rescaling or discarding other
// positions as the new exponent requires, then reduces.
StoreOutcome storeReading(PositionReadings& readings, MagnetizationResult& result, int k, float m1,
                          float m2, int e, bool repetitionMeanInUse, HolderType holderType,
                          SpecimenShape specimenShape, ManualPositionSet positionSet);

// Angle in radians between two estimates of a vector, through the arc tangent of
// sin / cos: above 90° it comes out negative (the true angle minus 180°).
float angleBetween(float u1, float u2, float u3, float v1, float v2, float v3);

}  // namespace tarvo
