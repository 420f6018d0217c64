#include "reduce/vector_reduction.h"

#include <cmath>

namespace tarvo {
namespace {

constexpr float kMantissaLimit = 19.99f;
constexpr float kTiny = 1e-15f;

// 10^n for the small whole exponents of the readings; exact up to 10^10.
float powerOfTen(int n) {
  return std::pow(10.0f, static_cast<float>(n));
}

// x × 10^n, dividing for negative n so that mantissas are only ever divided.
float scaleByPowerOfTen(float x, int n) {
  return n >= 0 ? x * powerOfTen(n) : x / powerOfTen(-n);
}

float& slotA(PositionReadings& r, int slot) {
  return r.A[slot - 1];
}
float& slotS(PositionReadings& r, int slot) {
  return r.S[slot - 1];
}
bool holdsData(const PositionReadings& r, int k) {
  return r.a(2 * k) != kEmptySlot;
}

ComponentPair holderValues(const InstrumentConfig& config, HolderType holder, int k) {
  if (holder == HolderType::Manual) return config.standardHolderRemanence;
  if (k >= 1 && k <= 3) return config.autoHolderRemanence[k - 1];
  return {0, 0};
}

// Turns the pair of position k into the specimen's frame (which slot is which axis).
ComponentPair applyPositionSign(HolderType holder, int k, float c1, float c2) {
  if (holder == HolderType::Manual) {
    if (k >= 3 && k <= 5) return {-c1, -c2};
    return {c1, c2};
  }
  if (k == 2) return {-c2, c1};
  if (k == 3) return {c2, -c1};
  return {c1, c2};
}

void storeRepetition(RepetitionStore& store, int n, ComponentPair pair) {
  store.pairs[(n - 1) % store.pairs.size()] = pair;
}

ComponentPair repetition(const RepetitionStore& store, int n) {
  return store.pairs[(n - 1) % store.pairs.size()];
}

// Positions used: the run of filled slots from slot 1 decides it.
int positionsUsed(const PositionReadings& r, HolderType holder) {
  int first = 13;
  for (int i = 1; i <= 12; ++i) {
    if (r.a(i) == kEmptySlot) {
      first = i;
      break;
    }
  }
  if (holder == HolderType::Manual) {
    if (first > 12) return 6;
    if (first > 8) return 4;
    if (first > 4) return 2;
    return 0;
  }
  return first > 6 ? 3 : 0;
}

void reduceTwo(const PositionReadings& r, MagnetizationResult& m) {
  m.X = r.a(1);
  m.Y = r.a(3);
  m.Z = (r.a(2) + r.a(4)) / 2;
  m.deviation = std::fabs(r.a(2) - r.a(4)) / 2;
  m.angle = 999;
}

void reduceThree(const PositionReadings& r, MagnetizationResult& m, SpecimenShape shape) {
  const float x0 = (r.a(1) + r.a(5)) / 2;
  const float y0 = (r.a(3) + r.a(6)) / 2;
  m.Z = (r.a(2) + r.a(4)) / 2;
  m.X = x0;
  m.Y = y0;
  if (shape == SpecimenShape::Cube) {
    // The cube sits diagonally in the holder; 0.707 is the instrument's own constant.
    m.X = (x0 + y0) * 0.707f;
    m.Y = (y0 - x0) * 0.707f;
  }
  const float s3 = (r.a(1) - x0) * (r.a(1) - x0) + (r.a(2) - m.Z) * (r.a(2) - m.Z) +
                   (r.a(3) - y0) * (r.a(3) - y0) + (r.a(4) - m.Z) * (r.a(4) - m.Z) +
                   (r.a(5) - x0) * (r.a(5) - x0) + (r.a(6) - y0) * (r.a(6) - y0);
  m.deviation = std::sqrt(s3 / 6);
  m.angle = angleBetween(r.a(1), r.a(6), r.a(4), r.a(5), r.a(3), r.a(2));
}

void meansOfFour(const PositionReadings& r, MagnetizationResult& m) {
  m.X = (r.a(1) + r.a(5)) / 2;
  m.Y = (r.a(3) + r.a(7)) / 2;
  m.Z = (r.a(2) + r.a(4) + r.a(6) + r.a(8)) / 4;
  m.d1 = (r.a(1) + r.a(3) - r.a(5) - r.a(7)) / 4;
  m.d2 = (r.a(2) + r.a(4) - r.a(6) - r.a(8)) / 4;
}

void meansOfSix(const PositionReadings& r, MagnetizationResult& m) {
  m.X = (r.a(1) + r.a(5) + r.a(9) + r.a(11)) / 4;
  m.Y = (r.a(3) + r.a(7) + r.a(10) + r.a(12)) / 4;
  m.Z = (r.a(2) + r.a(4) + r.a(6) + r.a(8)) / 4;
  m.d1 = (r.a(1) + r.a(3) - r.a(5) - r.a(7) - r.a(9) + r.a(11)) / 6;
  m.d2 = (r.a(2) + r.a(4) - r.a(6) - r.a(8) - r.a(10) + r.a(12)) / 6;
}

// One offset-corrected slot: S(i) := A(i) + d; returns its squared residual about mean.
float correctSlot(PositionReadings& r, int slot, float mean, float d) {
  slotS(r, slot) = r.a(slot) + d;
  const float residual = r.a(slot) - mean + d;
  return residual * residual;
}

// Offset-corrected shown values, the spread and the angle of the four- and six-position sets.
void correctOffsets(PositionReadings& r, MagnetizationResult& m, int n) {
  float sum = 0;
  for (int i = 1; i <= 8; ++i) {
    const float sign = i <= 4 ? -1.0f : 1.0f;
    const float d = (i % 2 == 1) ? m.d1 : m.d2;
    const float mean = (i % 2 == 0) ? m.Z : (i == 1 || i == 5) ? m.X : m.Y;
    sum += correctSlot(r, i, mean, sign * d);
  }
  m.deviation = std::sqrt(sum / 6);
  m.angle =
      angleBetween(r.s(1), r.s(3), (r.s(6) + r.s(8)) / 2, r.s(5), r.s(7), (r.s(2) + r.s(4)) / 2);
  if (n == 6) {
    sum += correctSlot(r, 9, m.X, m.d1);
    sum += correctSlot(r, 10, m.Y, m.d2);
    sum += correctSlot(r, 11, m.X, -m.d1);
    sum += correctSlot(r, 12, m.Y, -m.d2);
    m.deviation = std::sqrt(sum / 28);
  }
}

// Everything between the mean vector and completion, for the manual four/six sets.
void reduceFourOrSix(PositionReadings& r, MagnetizationResult& m, int n) {
  if (n == 4) {
    meansOfFour(r, m);
  } else {
    meansOfSix(r, m);
  }
  correctOffsets(r, m, n);
}

}  // namespace

PhasedPair applyPhaseAndGain(float r1, float r2, float phaseDeg, float gain, float volume) {
  const float phi = phaseDeg / kDegreesPerRadian;
  PhasedPair p;
  p.c1 = r1 * std::cos(phi) - r2 * std::sin(phi);
  p.c2 = r1 * std::sin(phi) + r2 * std::cos(phi);
  p.c1 = p.c1 * gain / volume;
  p.c2 = p.c2 * gain / volume;
  p.pairModulus = std::hypot(p.c1, p.c2);
  return p;
}

NormalisedPair normaliseMantissas(float c1, float c2, int range) {
  NormalisedPair n;
  n.e = range - 5;
  if (!std::isfinite(c1) || !std::isfinite(c2)) {
    // Dividing an infinity by 10 never ends; such a pair carries no reading.
    n.m1 = n.m2 = NAN;
    n.finite = false;
    return n;
  }
  // A huge component would overflow on the way up: take the divisions first instead.
  int shift = 5 - range;
  while (!std::isfinite(scaleByPowerOfTen(c1, shift)) ||
         !std::isfinite(scaleByPowerOfTen(c2, shift))) {
    --shift;
    ++n.e;
  }
  n.m1 = scaleByPowerOfTen(c1, shift);
  n.m2 = scaleByPowerOfTen(c2, shift);
  while (std::fabs(n.m1) > kMantissaLimit || std::fabs(n.m2) > kMantissaLimit) {
    n.m1 /= 10;
    n.m2 /= 10;
    ++n.e;
  }
  return n;
}

ConvertedReading convertReading(const InstrumentConfig& config, float r1, float r2, int range,
                                int k, int& count, RepetitionStore& store,
                                bool& repetitionMeanInUse) {
  const HolderType holder = holderTypeOf(config);
  const PhasedPair phased =
      applyPhaseAndGain(r1, r2, config.activePhase, config.activeGain, config.specimenVolume);
  const ComponentPair holderValue = holderValues(config, holder, k);
  ComponentPair c =
      applyPositionSign(holder, k, phased.c1 - holderValue[0], phased.c2 - holderValue[1]);

  ConvertedReading out;
  out.phased = phased;
  out.corrected = c;
  if (count >= 1) {
    out.repetitionStored = true;
    out.repetitionNumber = count;
    out.c1 = c[0];
    out.c2 = c[1];
    storeRepetition(store, count, c);
    ++count;
    if (count >= 4) {
      const ComponentPair p1 = repetition(store, count - 3);
      const ComponentPair p2 = repetition(store, count - 2);
      const ComponentPair p3 = repetition(store, count - 1);
      c = {(p1[0] + p2[0] + p3[0]) / 3, (p1[1] + p2[1] + p3[1]) / 3};
      repetitionMeanInUse = true;
    }
  }
  out.pair = normaliseMantissas(c[0], c[1], range);
  return out;
}

void clearReadings(PositionReadings& readings, MagnetizationResult& result) {
  readings.A.fill(kEmptySlot);
  readings.S.fill(kEmptySlot);
  readings.E = kEmptySlot;
  // The whole result goes: the reduction keeps modulus, precision and complete while too
  // few positions are in, so anything left here would pass for the new specimen's.
  result = MagnetizationResult{};
}

bool isExponentSet(const PositionReadings& readings) {
  return readings.E != kEmptySlot;
}

ReduceOutcome reduceReadings(PositionReadings& readings, MagnetizationResult& result,
                             HolderType holderType, SpecimenShape specimenShape,
                             ManualPositionSet manualPositionSet) {
  ReduceOutcome out;
  const int n = positionsUsed(readings, holderType);
  if (n == 0) return out;
  result.N = n;
  if (n == 2) {
    reduceTwo(readings, result);
    if (manualPositionSet != ManualPositionSet::TwoPositions) return out;
  } else if (n == 3) {
    reduceThree(readings, result, specimenShape);
  } else {
    reduceFourOrSix(readings, result, n);
  }

  result.modulus = std::hypot(result.X, result.Y, result.Z);
  result.precision = result.deviation / (result.modulus + 1e-12f) * 100;

  if (n == 2 && readings.a(5) != kEmptySlot) {
    // A third position is in while only two are used: the result no longer matches it.
    out.withdrawSave = true;
  } else if (n == 4 && readings.a(9) != kEmptySlot) {
    // Position 5 without position 6: show it offset-corrected, but it cannot be saved.
    out.withdrawSave = true;
    slotS(readings, 9) = readings.a(9) + result.d1;
    slotS(readings, 10) = readings.a(10) + result.d2;
    result.complete = false;
    out.redrawPositions = true;
  } else {
    result.complete = true;
  }
  return out;
}

StoreOutcome storeReading(PositionReadings& readings, MagnetizationResult& result, int k, float m1,
                          float m2, int e, bool repetitionMeanInUse, HolderType holderType,
                          SpecimenShape specimenShape, ManualPositionSet positionSet) {
  StoreOutcome out;
  if (k < 1 || k > 6 || !std::isfinite(m1) || !std::isfinite(m2)) return out;
  out.stored = true;
  slotA(readings, 2 * k - 1) = slotS(readings, 2 * k - 1) = m1;
  slotA(readings, 2 * k) = slotS(readings, 2 * k) = m2;

  bool later = false;
  for (int j = 2; j <= 6; ++j) later = later || holdsData(readings, j);

  // An unset exponent is taken from the pair whatever the position; otherwise the
  // rescale below would shrink the pair to nothing.
  if ((!later && k == 1 && !repetitionMeanInUse) || !isExponentSet(readings)) {
    readings.E = static_cast<float>(e);
  }
  const float ef = static_cast<float>(e);
  if (ef > readings.E) {
    const int shift = static_cast<int>(readings.E) - e;
    for (int j = 1; j <= 6; ++j) {
      if (j == k || !holdsData(readings, j)) continue;
      for (int slot : {2 * j - 1, 2 * j}) {
        slotA(readings, slot) = scaleByPowerOfTen(readings.a(slot), shift);
        slotS(readings, slot) = scaleByPowerOfTen(readings.s(slot), shift);
      }
    }
    readings.E = ef;
    out.redrawPositions = true;
  }
  if (later && k == 1 && !repetitionMeanInUse && ef != readings.E) {
    // Position 1 came back on a smaller scale: the measurement starts over from it.
    for (int slot = 3; slot <= 12; ++slot)
      slotA(readings, slot) = slotS(readings, slot) = kEmptySlot;
    readings.E = ef;
    result.complete = false;
    out.redrawHeader = true;
  }
  const int shift = e - static_cast<int>(readings.E);
  for (int slot : {2 * k - 1, 2 * k}) {
    slotA(readings, slot) = scaleByPowerOfTen(readings.a(slot), shift);
    slotS(readings, slot) = scaleByPowerOfTen(readings.s(slot), shift);
  }

  const ReduceOutcome reduced =
      reduceReadings(readings, result, holderType, specimenShape, positionSet);
  out.withdrawSave = reduced.withdrawSave;
  out.redrawPositions = true;
  out.completeNow = result.complete;
  return out;
}

float angleBetween(float u1, float u2, float u3, float v1, float v2, float v3) {
  // hypot rather than a plain root of squares, so huge or tiny mantissas keep their length.
  float lu = std::hypot(u1, u2, u3);
  float lv = std::hypot(v1, v2, v3);
  if (lu == 0) lu = kTiny;
  if (lv == 0) lv = kTiny;
  const float a1 = u1 / lu, a2 = u2 / lu, a3 = u3 / lu;
  const float b1 = v1 / lv, b2 = v2 / lv, b3 = v3 / lv;
  float q = std::hypot(a1, a2, a3) * std::hypot(b1, b2, b3);
  if (q == 0) q = kTiny;
  float g = (a1 * b1 + a2 * b2 + a3 * b3) / q;
  if (g == 0) g = kTiny;
  return std::atan(std::sqrt(std::fabs(1 - g * g)) / g);
}

}  // namespace tarvo
