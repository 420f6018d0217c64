/*
 * Checks the path from an instrument reply to a mean vector, first step by step and then end to
 * end. convertReading turns, scales, corrects and normalises a reply; storeReading puts the pair
 * on the common exponent and has reduceReadings recompute the means and the completion state from
 * the slots. Readings and result are carried from call to call, so the order of stores matters and
 * some tests build on what an earlier store left. The last test makes replies from a known vector
 * and expects that vector back.
 */
#include "reduce/vector_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

namespace tarvo {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float degrees(float radians) {
  return radians * kDegreesPerRadian;
}

// Readings with the given mantissas in slots 1.. (A and S alike) on exponent E.
PositionReadings slots(std::initializer_list<float> values, float E = 0) {
  // The constructor leaves the slots at kEmptySlot, so the length of the list decides how many
  // positions the reduction uses. The list may hold at most 12 values, since the index is not
  // checked.
  PositionReadings r;
  int i = 0;
  for (float v : values) r.A[i] = r.S[i] = v, ++i;
  r.E = E;
  return r;
}

// With gain 1, phase 0 and volume 1 the phase and gain step returns the reply unchanged, so a test
// sees only the later steps.
InstrumentConfig plainConfig(HolderType holder) {
  InstrumentConfig c;
  c.activeGain = 1;
  c.activePhase = 0;
  c.specimenVolume = 1;
  c.holderType = static_cast<float>(holder);
  return c;
}

// First row: (1, 0) turned by 90° is (0, 1), and 2 / 4 halves it. In the last row the turn moves
// the whole length of the reading, 8.168, into c2, and 8.168 × (50 / 8.168) / 5 gives 10.
TEST(ApplyPhaseAndGain, RotatesCounterClockwiseThenScales) {
  struct Row {
    float r1, r2, phase, gain, volume, c1, c2, modulus;
  } rows[] = {
      {1, 0, 90, 2, 4, 0, 0.5f, 0.5f},
      {0, 1, 90, 1, 1, -1, 0, 1},
      {3, 4, 0, 10, 5, 6, 8, 10},
      // The calibration standard measured with the constants derived from it: 0 and 10 A/m.
      {-5.05f, 6.42f, -38.19f, 50 / 8.168f, 5, 0, 10, 10},
  };
  for (const Row& row : rows) {
    const PhasedPair p = applyPhaseAndGain(row.r1, row.r2, row.phase, row.gain, row.volume);
    EXPECT_NEAR(p.c1, row.c1, 2e-3f) << row.r1 << "," << row.r2;
    EXPECT_NEAR(p.c2, row.c2, 2e-3f) << row.r1 << "," << row.r2;
    EXPECT_NEAR(p.pairModulus, row.modulus, 2e-3f) << row.r1 << "," << row.r2;
  }
}

// The 3e38 row starts at e = -5 with a shift of 5. The shift has to fall to 0 before the product
// is finite, which brings e to 0, and 38 divisions then leave 3 with e = 38.
TEST(NormaliseMantissas, DividesUntilBothFitAndCountsTheExponent) {
  struct Row {
    float c1, c2;
    int range;
    float m1, m2;
    int e;
  } rows[] = {
      {2.5f, -0.4f, 3, 2.5f, -0.4f, 0},  // 250 needs two divisions: e = range - 3
      {19.99f, 0, 5, 19.99f, 0, 0},      // the limit itself stays
      {19.995f, 0, 5, 1.9995f, 0, 1},
      {0.1f, 50, 5, 0.01f, 5, 1},  // the larger component decides
      {100, 1, 7, 1, 0.01f, 2},    // range above 5 scales down first
      {1e-4f, 0, 5, 1e-4f, 0, 0},  // small values are never multiplied up
      {0, 0, 4, 0, 0, -1},
      {3e38f, -3e38f, 0, 3, -3, 38},  // would overflow on the way up
      {1e-40f, 0, 5, 1e-40f, 0, 0},
  };
  for (const Row& row : rows) {
    const NormalisedPair n = normaliseMantissas(row.c1, row.c2, row.range);
    EXPECT_TRUE(n.finite);
    // The tolerance is relative to the expected mantissa, so an expected 0 has to be met exactly.
    EXPECT_NEAR(n.m1, row.m1, std::fabs(row.m1) * 1e-5f) << row.c1;
    EXPECT_NEAR(n.m2, row.m2, std::fabs(row.m2) * 1e-5f) << row.c1;
    EXPECT_EQ(n.e, row.e) << row.c1;
  }
}

TEST(NormaliseMantissas, NonFiniteComponentEndsAtOnceFlagged) {
  for (auto [c1, c2] : {std::pair{kInf, 1.0f}, {1.0f, -kInf}, {kNaN, 0.0f}, {kNaN, kInf}}) {
    const NormalisedPair n = normaliseMantissas(c1, c2, 4);
    EXPECT_FALSE(n.finite);
    EXPECT_TRUE(std::isnan(n.m1) && std::isnan(n.m2));
    EXPECT_EQ(n.e, -1);
  }
}

// For Auto position 2 the reply (3, 4) less (0.02, 0.03) is (2.98, 3.97), which the sign rule
// turns into (-3.97, 2.98). Subtracting after the turn would give (-4.02, 2.97).
TEST(ConvertReading, HolderValuesThenPositionSignRule) {
  // Holder values are subtracted in the instrument's frame, before the sign rule.
  struct Row {
    HolderType holder;
    int k;
    float m1, m2;
  } rows[] = {
      {HolderType::Manual, 1, 2.9f, 3.8f},      {HolderType::Manual, 2, 2.9f, 3.8f},
      {HolderType::Manual, 3, -2.9f, -3.8f},    {HolderType::Manual, 4, -2.9f, -3.8f},
      {HolderType::Manual, 5, -2.9f, -3.8f},    {HolderType::Manual, 6, 2.9f, 3.8f},
      {HolderType::Auto, 1, 2.99f, 3.98f},      {HolderType::Auto, 2, -3.97f, 2.98f},
      {HolderType::SemiAuto, 2, -3.97f, 2.98f}, {HolderType::SemiAuto, 3, 3.96f, -2.97f},
  };
  for (const Row& row : rows) {
    InstrumentConfig config = plainConfig(row.holder);
    config.standardHolderRemanence = {0.1f, 0.2f};
    config.autoHolderRemanence = {{{0.01f, 0.02f}, {0.02f, 0.03f}, {0.03f, 0.04f}}};
    int count = 0;
    bool meanInUse = false;
    RepetitionStore store;
    const ConvertedReading c = convertReading(config, 3, 4, 5, row.k, count, store, meanInUse);
    EXPECT_NEAR(c.pair.m1, row.m1, 1e-5f) << static_cast<int>(row.holder) << " P" << row.k;
    EXPECT_NEAR(c.pair.m2, row.m2, 1e-5f) << static_cast<int>(row.holder) << " P" << row.k;
    EXPECT_EQ(c.pair.e, 0);
    EXPECT_FALSE(c.repetitionStored);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(meanInUse);
  }
}

// Position 3 on the Manual holder has its signs flipped, hence the negated expectations. The count
// starts at 1, the number of the next repetition; the third reply raises it to 4, and from there
// on the mean replaces the pair. Store, count and flag live outside the loop because each call
// builds on the previous one.
TEST(ConvertReading, RepetitionsPassThenAverageTheLastThree) {
  const InstrumentConfig config = plainConfig(HolderType::Manual);
  RepetitionStore store;
  int count = 1;
  bool meanInUse = false;
  struct Step {
    float r1, m1;
    bool meanInUse;
  } steps[] = {
      {1, 1, false}, {2, 2, false}, {6, 3, true}, {10, 6, true},  // 3rd: (1+2+6)/3, 4th: (2+6+10)/3
  };
  int number = 1;
  for (const Step& s : steps) {
    const ConvertedReading c = convertReading(config, s.r1, 0, 5, 3, count, store, meanInUse);
    EXPECT_TRUE(c.repetitionStored);
    EXPECT_EQ(c.repetitionNumber, number);
    EXPECT_FLOAT_EQ(c.c1, -s.r1) << "the line shows the pair before averaging";
    EXPECT_NEAR(c.pair.m1, -s.m1, 1e-5f) << "repetition " << number;
    EXPECT_EQ(meanInUse, s.meanInUse) << "repetition " << number;
    // number is raised here, after the messages above have used it.
    EXPECT_EQ(count, ++number);
  }
}

TEST(ConvertReading, BeyondTenRepetitionsKeepsTheLastTen) {
  const InstrumentConfig config = plainConfig(HolderType::Manual);
  RepetitionStore store;
  int count = 1;
  bool meanInUse = false;
  ConvertedReading c;
  // Repetitions 11, 12 and 13 replace 1, 2 and 3 in the store. At n = 11 the averaged pairs lie in
  // slots 8, 9 and 0, across the wrap.
  for (int n = 1; n <= 13; ++n) c = convertReading(config, n, 0, 5, 1, count, store, meanInUse);
  EXPECT_EQ(count, 14);
  EXPECT_EQ(c.repetitionNumber, 13);
  EXPECT_NEAR(c.pair.m1, 12, 1e-5f);       // (11 + 12 + 13) / 3
  EXPECT_FLOAT_EQ(store.pairs[0][0], 11);  // repetition 11 took the first slot over
}

// Dividing by a zero volume gives infinities, which normalisation turns into NaN mantissas.
// storeReading is handed the mantissas but not the flag, so it must recognise the pair by their
// being non-finite.
TEST(ConvertReading, ZeroVolumeGivesAFlaggedPairThatIsNotStored) {
  InstrumentConfig config = plainConfig(HolderType::Manual);
  config.specimenVolume = 0;
  int count = 0;
  bool meanInUse = false;
  RepetitionStore store;
  const ConvertedReading c = convertReading(config, 3, 4, 5, 1, count, store, meanInUse);
  EXPECT_FALSE(c.pair.finite);

  PositionReadings r;
  MagnetizationResult m;
  const StoreOutcome out =
      storeReading(r, m, 1, c.pair.m1, c.pair.m2, c.pair.e, false, HolderType::Manual,
                   SpecimenShape::Cylinder, ManualPositionSet::FourPositions);
  EXPECT_FALSE(out.stored);
  EXPECT_FALSE(isExponentSet(r));
  EXPECT_EQ(r.a(1), kEmptySlot);
}

// Stores positions in order on the Manual holder, FourPositions, returning the last outcome.
StoreOutcome storeAll(PositionReadings& r, MagnetizationResult& m,
                      std::initializer_list<std::tuple<int, float, float, int>> positions,
                      bool meanInUse = false) {
  // Only the last outcome survives, so a test that checks one store's requests passes that
  // position on its own.
  StoreOutcome out;
  for (auto [k, m1, m2, e] : positions) {
    out = storeReading(r, m, k, m1, m2, e, meanInUse, HolderType::Manual, SpecimenShape::Cylinder,
                       ManualPositionSet::FourPositions);
  }
  return out;
}

TEST(StoreReading, ExponentBookkeeping) {
  PositionReadings r;
  MagnetizationResult m;
  clearReadings(r, m);
  EXPECT_FALSE(isExponentSet(r));
  storeAll(r, m, {{1, 3, 4, -3}, {2, 5, 6, -3}});
  EXPECT_TRUE(isExponentSet(r));
  EXPECT_EQ(r.E, -3);

  // A larger exponent: the positions already in are divided by 10.
  StoreOutcome out = storeAll(r, m, {{3, 7, 8, -2}});
  EXPECT_EQ(r.E, -2);
  EXPECT_TRUE(out.redrawPositions);
  // The shift is -3 - (-2) = -1. A and S slots are rescaled alike, 3 to 0.3 and 6 to 0.6, while
  // the new pair is already on the larger exponent.
  EXPECT_FLOAT_EQ(r.a(1), 0.3f);
  EXPECT_FLOAT_EQ(r.s(4), 0.6f);
  EXPECT_FLOAT_EQ(r.a(5), 7);

  // A smaller one: only the new pair is divided.
  storeAll(r, m, {{4, 9, 10, -3}});
  EXPECT_EQ(r.E, -2);
  EXPECT_FLOAT_EQ(r.a(7), 0.9f);
  EXPECT_FLOAT_EQ(r.a(8), 1);
  EXPECT_FLOAT_EQ(r.a(1), 0.3f);
  EXPECT_TRUE(m.complete);

  // Position 1 again, smaller exponent, no repetition mean: the rest is discarded.
  out = storeAll(r, m, {{1, 2, 1, -4}});
  // Slots 3 to 12 are emptied before the reduction runs, so it finds too few positions and does
  // not set complete again. The new pair fixes E at -4 and therefore keeps its mantissa 2.
  EXPECT_TRUE(out.redrawHeader);
  EXPECT_FALSE(out.completeNow);
  EXPECT_FALSE(m.complete);
  EXPECT_EQ(r.E, -4);
  EXPECT_FLOAT_EQ(r.a(1), 2);
  for (int slot = 3; slot <= 12; ++slot) EXPECT_EQ(r.a(slot), kEmptySlot) << slot;
}

// Three ways past the restart, with E at -3 from the first two stores. An equal exponent changes
// nothing; -4 with the repetition mean in use divides the new pair, 2 to 0.2; -2 raises E and
// divides position 2 instead.
TEST(StoreReading, PositionOneAgainKeepsTheRestWhenTheScaleAllows) {
  struct Row {
    int e;
    bool meanInUse;
    float a1;
  } rows[] = {{-3, false, 2}, {-4, true, 0.2f}, {-2, false, 2}};
  for (const Row& row : rows) {
    PositionReadings r;
    MagnetizationResult m;
    storeAll(r, m, {{1, 3, 4, -3}, {2, 5, 6, -3}});
    const StoreOutcome out = storeAll(r, m, {{1, 2, 1, row.e}}, row.meanInUse);
    EXPECT_FALSE(out.redrawHeader) << row.e;
    EXPECT_NE(r.a(3), kEmptySlot) << row.e;
    EXPECT_FLOAT_EQ(r.a(1), row.a1) << row.e;
  }
}

// Positions 0 and 7 would address slots outside 1 to 12. The refusals come before the first write,
// so the exponent is still unset when position 2 is stored at the end.
TEST(StoreReading, RefusesWhatWouldCorruptTheSlots) {
  PositionReadings r;
  MagnetizationResult m;
  for (int k : {0, 7}) EXPECT_FALSE(storeAll(r, m, {{k, 1, 1, 0}}).stored);
  EXPECT_FALSE(storeAll(r, m, {{1, kInf, 1, 0}}).stored);
  EXPECT_FALSE(storeAll(r, m, {{1, 1, kNaN, 0}}).stored);
  EXPECT_FALSE(isExponentSet(r));
  // Without an exponent the pair sets it, rather than being scaled by 10^(e - 9999).
  EXPECT_TRUE(storeAll(r, m, {{2, 5, 6, -3}}).stored);
  EXPECT_EQ(r.E, -3);
  EXPECT_FLOAT_EQ(r.a(3), 5);
}

// X = (3.3 + 2.9) / 2 = 3.1 and d1 = (3.3 - 1.9 - 2.9 + 2.1) / 4 = 0.15. The offset is subtracted
// from slots 1 to 4 and added to 5 to 8, so S(1) = 3.15 and S(5) = 3.05.
TEST(ReduceReadings, WorkedFourPositionExample) {
  PositionReadings r = slots({3.3f, 1.45f, -1.9f, 1.45f, 2.9f, 1.55f, -2.1f, 1.55f});
  MagnetizationResult m;
  const ReduceOutcome out = reduceReadings(r, m, HolderType::Manual, SpecimenShape::Cylinder,
                                           ManualPositionSet::FourPositions);
  EXPECT_EQ(m.N, 4);
  EXPECT_NEAR(m.X, 3.1f, 1e-5f);
  EXPECT_NEAR(m.Y, -2.0f, 1e-5f);
  EXPECT_NEAR(m.Z, 1.5f, 1e-5f);
  EXPECT_NEAR(m.d1, 0.15f, 1e-5f);
  EXPECT_NEAR(m.d2, -0.05f, 1e-5f);
  const float shown[] = {3.15f, 1.5f, -2.05f, 1.5f, 3.05f, 1.5f, -1.95f, 1.5f};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(r.S[i], shown[i], 1e-5f) << "S(" << i + 1 << ")";
  // The four odd slots each miss their mean by 0.05 and the even ones by nothing: 4 × 0.0025 =
  // 0.01.
  EXPECT_NEAR(m.deviation, std::sqrt(0.01f / 6), 1e-5f);
  EXPECT_NEAR(degrees(m.angle), 0.863f, 1e-3f);
  EXPECT_NEAR(m.modulus, 3.9825f, 1e-4f);
  EXPECT_NEAR(m.precision, 1.025f, 1e-3f);
  EXPECT_TRUE(m.complete);
  EXPECT_FALSE(out.withdrawSave);
}

TEST(ReduceReadings, SixPositionsUseDivisor28AndCorrectSlots9To12) {
  // X = 3, Y = -2, Z = 1.5 with offsets d1 = 0.1, d2 = -0.05; slots 2 and 4 pulled +-0.06.
  const float X = 3, Y = -2, Z = 1.5f, d1 = 0.1f, d2 = -0.05f;
  // The offsets have the signs that correctOffsets removes, so only the pulls remain. They cancel
  // in Z and d2 and leave 2 × 0.0036 = 0.0072 as the sum of squares. The slots are built afresh
  // for each half because the reduction rewrites S.
  auto filled = [&] {
    return slots({X + d1, Z + d2 + 0.06f, Y + d1, Z + d2 - 0.06f, X - d1, Z - d2, Y - d1, Z - d2,
                  X - d1, Y - d2, X + d1, Y + d2});
  };
  PositionReadings r = filled();
  MagnetizationResult m;
  reduceReadings(r, m, HolderType::Manual, SpecimenShape::Cylinder,
                 ManualPositionSet::SixPositions);
  EXPECT_EQ(m.N, 6);
  EXPECT_NEAR(m.X, X, 1e-5f);
  EXPECT_NEAR(m.Y, Y, 1e-5f);
  EXPECT_NEAR(m.Z, Z, 1e-5f);
  EXPECT_NEAR(m.d1, d1, 1e-5f);
  EXPECT_NEAR(m.d2, d2, 1e-5f);
  EXPECT_NEAR(m.deviation, std::sqrt(0.0072f / 28), 1e-5f);
  const float shown[] = {X, Y, X, Y};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.s(9 + i), shown[i], 1e-5f) << "S(" << 9 + i << ")";
  EXPECT_TRUE(m.complete);

  // The same first four positions alone spread by the divisor 6.
  r = filled();
  // Emptying A is enough, since filled slots are counted from A.
  for (int slot = 9; slot <= 12; ++slot) r.A[slot - 1] = kEmptySlot;
  reduceReadings(r, m, HolderType::Manual, SpecimenShape::Cylinder,
                 ManualPositionSet::SixPositions);
  EXPECT_EQ(m.N, 4);
  EXPECT_NEAR(m.deviation, std::sqrt(0.0072f / 6), 1e-5f);
}

// completeBefore stands for the state left by an earlier reduction. With three positions and two
// used it survives and only the save is withdrawn; five of six clears it, because position 5
// without 6 falls back to four. Auto and SemiAuto need six filled slots whatever the manual set
// says.
TEST(ReduceReadings, Completion) {
  const std::vector<float> all = {3, 1, -2, 1.2f, 3.1f, 1.1f, -2.1f, 1, 3, -2, 3.2f, -1.9f};
  struct Row {
    const char* name;
    HolderType holder;
    ManualPositionSet set;
    int positions;
    bool completeBefore;
    int N;
    bool complete, withdrawSave, keepsModulus;
  } rows[] = {
      {"two of two", HolderType::Manual, ManualPositionSet::TwoPositions, 2, false, 2, true, false,
       false},
      {"two of four", HolderType::Manual, ManualPositionSet::FourPositions, 2, false, 2, false,
       false, true},
      {"three with two used", HolderType::Manual, ManualPositionSet::TwoPositions, 3, true, 2, true,
       true, false},
      {"four of four", HolderType::Manual, ManualPositionSet::FourPositions, 4, false, 4, true,
       false, false},
      {"five of six", HolderType::Manual, ManualPositionSet::SixPositions, 5, true, 4, false, true,
       false},
      {"six of six", HolderType::Manual, ManualPositionSet::SixPositions, 6, false, 6, true, false,
       false},
      {"one only", HolderType::Manual, ManualPositionSet::TwoPositions, 1, false, 0, false, false,
       true},
      {"auto three", HolderType::Auto, ManualPositionSet::FourPositions, 3, false, 3, true, false,
       false},
      {"auto two", HolderType::SemiAuto, ManualPositionSet::FourPositions, 2, false, 0, false,
       false, true},
  };
  for (const Row& row : rows) {
    PositionReadings r;
    for (int i = 0; i < 2 * row.positions; ++i) r.A[i] = r.S[i] = all[i];
    r.E = 0;
    MagnetizationResult m;
    m.complete = row.completeBefore;
    m.modulus = 77;  // kept where the reduction stops early
    const ReduceOutcome out = reduceReadings(r, m, row.holder, SpecimenShape::Cylinder, row.set);
    // For two of four N is written before the early return, so it reads 2 while modulus keeps 77.
    EXPECT_EQ(m.N, row.N) << row.name;
    EXPECT_EQ(m.complete, row.complete) << row.name;
    EXPECT_EQ(out.withdrawSave, row.withdrawSave) << row.name;
    EXPECT_EQ(m.modulus == 77, row.keepsModulus) << row.name;
  }
}

// X and Y come from one slot each; only Z is read twice, so the deviation is half its difference,
// (1.2 - 0.8) / 2 = 0.2. With no second estimate of the vector, the angle holds the mark 999.
TEST(ReduceReadings, TwoPositions) {
  PositionReadings r = slots({3, 1.2f, -2, 0.8f});
  MagnetizationResult m;
  reduceReadings(r, m, HolderType::Manual, SpecimenShape::Cylinder,
                 ManualPositionSet::TwoPositions);
  EXPECT_FLOAT_EQ(m.X, 3);
  EXPECT_FLOAT_EQ(m.Y, -2);
  EXPECT_FLOAT_EQ(m.Z, 1);
  EXPECT_FLOAT_EQ(m.deviation, 0.2f);
  EXPECT_EQ(m.angle, 999);
  EXPECT_NEAR(m.precision, 100 * 0.2f / std::sqrt(14.0f), 1e-4f);
}

TEST(ReduceReadings, FivePositionsShowPositionFiveCorrected) {
  PositionReadings r = slots({3.3f, 1.45f, -1.9f, 1.45f, 2.9f, 1.55f, -2.1f, 1.55f, 3, -2});
  MagnetizationResult m;
  const ReduceOutcome out = reduceReadings(r, m, HolderType::Manual, SpecimenShape::Cylinder,
                                           ManualPositionSet::SixPositions);
  EXPECT_TRUE(out.redrawPositions);
  EXPECT_NEAR(r.s(9), 3.15f, 1e-5f);
  EXPECT_NEAR(r.s(10), -2.05f, 1e-5f);
}

// Both diagonal means are 1, so X = (1 + 1) × 0.707 = 1.414 and Y = 0.
TEST(ReduceReadings, CubeTurnsTheDiagonalsBack) {
  PositionReadings r = slots({1, 0.5f, 1, 0.5f, 1, 1});
  MagnetizationResult m;
  reduceReadings(r, m, HolderType::Auto, SpecimenShape::Cube, ManualPositionSet::FourPositions);
  EXPECT_NEAR(m.X, 1.414f, 1e-6f);
  EXPECT_NEAR(m.Y, 0, 1e-6f);
  EXPECT_NEAR(m.deviation, 0, 1e-6f);  // about the unrotated means
}

// For vectors 120° apart the cosine is -0.5, and the arc tangent of 0.866 / -0.5 is -60, that is
// 120 - 180. A zero cosine is replaced by a tiny positive number, which gives +90; zero vectors
// end on the same path.
TEST(AngleBetween, ArcTangentOfSineOverCosine) {
  struct Row {
    const char* name;
    float u[3], v[3];
    float degrees;
  } rows[] = {
      {"same", {1, 2, 3}, {2, 4, 6}, 0},
      {"120 apart", {1, 0, 0}, {-0.5f, 0.8660254f, 0}, -60},
      {"right angle", {1, 0, 0}, {0, 1, 0}, 90},
      {"zero vector", {0, 0, 0}, {1, 1, 1}, 90},
      {"both zero", {0, 0, 0}, {0, 0, 0}, 90},
      {"tiny", {1e-30f, 0, 1e-30f}, {1e-30f, 0, 0}, 45},
      {"huge", {1e30f, 0, 1e30f}, {1e30f, 0, 0}, 45},
  };
  for (const Row& row : rows) {
    const float a = angleBetween(row.u[0], row.u[1], row.u[2], row.v[0], row.v[1], row.v[2]);
    EXPECT_NEAR(degrees(a), row.degrees, 1e-2f) << row.name;
  }
  EXPECT_TRUE(std::isnan(angleBetween(kNaN, 0, 0, 1, 0, 0)));
}

// --- The whole chain, read backwards from a true vector. ---

struct Vec {
  float x, y, z;
};

// The pair position k holds once reduced (slot 2k-1, slot 2k), in A/m.
ComponentPair slotPair(HolderType holder, SpecimenShape shape, int k, Vec v) {
  // The means of the reduction solved backwards: an axis read in several positions gets the same
  // value in each, with no offset between them.
  if (holder == HolderType::Manual) {
    if (k == 1 || k == 3) return {v.x, v.z};
    if (k == 2 || k == 4) return {v.y, v.z};
    return {v.x, v.y};
  }
  float x = v.x, y = v.y;
  if (shape == SpecimenShape::Cube) {  // the holder's diagonals
    // Dividing by 2 × 0.707 undoes the turn in reduceThree exactly: (x + y) × 0.707 gives v.x
    // back. Multiplying by 0.707 would leave a factor of 2 × 0.707² = 0.9997, off by 3e-4 where
    // the chain test allows 2e-4 of the length.
    x = (v.x - v.y) / (2 * 0.707f);
    y = (v.x + v.y) / (2 * 0.707f);
  }
  if (k == 1) return {x, v.z};
  if (k == 2) return {y, v.z};
  return {x, y};
}

// What the instrument reads for a slot pair: the sign rule, holder values and phase and
// gain undone.
ComponentPair instrumentPair(const InstrumentConfig& c, HolderType holder, int k, ComponentPair s) {
  // The steps of convertReading are undone in reverse order: the sign rule, then the holder values
  // added back, then the opposite turn and volume / gain. Off the Manual holder k must be 1 to 3,
  // as it indexes the holder values.
  ComponentPair p = s;
  if (holder == HolderType::Manual) {
    if (k >= 3 && k <= 5) p = {-s[0], -s[1]};
    p[0] += c.standardHolderRemanence[0];
    p[1] += c.standardHolderRemanence[1];
  } else {
    if (k == 2) p = {s[1], -s[0]};
    if (k == 3) p = {-s[1], s[0]};
    p[0] += c.autoHolderRemanence[k - 1][0];
    p[1] += c.autoHolderRemanence[k - 1][1];
  }
  const double phi = -c.activePhase / kDegreesPerRadian;
  const double scale = c.specimenVolume / c.activeGain;
  return {static_cast<float>((p[0] * std::cos(phi) - p[1] * std::sin(phi)) * scale),
          static_cast<float>((p[0] * std::sin(phi) + p[1] * std::cos(phi)) * scale)};
}

// The range digit that keeps the instrument's integer mantissas within four digits.
int rangeFor(ComponentPair r) {
  // A largest component of 0.5 gives 500000 at range 0, 50000 at 1 and 5000 at 2, so 2 is
  // returned.
  const float largest = std::max(std::fabs(r[0]), std::fabs(r[1]));
  for (int range = 0; range < 9; ++range) {
    if (largest * std::pow(10.0f, 6.0f - range) < 9999) return range;
  }
  return 9;
}

TEST(ReductionChain, RandomTrueVectorComesBack) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::uniform_real_distribution<float> decade(-5, 2);
  struct Setup {
    HolderType holder;
    SpecimenShape shape;
    ManualPositionSet set;
    int positions;
  } setups[] = {
      {HolderType::Manual, SpecimenShape::Cylinder, ManualPositionSet::TwoPositions, 2},
      {HolderType::Manual, SpecimenShape::Cube, ManualPositionSet::FourPositions, 4},
      {HolderType::Manual, SpecimenShape::Cylinder, ManualPositionSet::SixPositions, 6},
      {HolderType::Auto, SpecimenShape::Cylinder, ManualPositionSet::FourPositions, 3},
      {HolderType::Auto, SpecimenShape::Cube, ManualPositionSet::FourPositions, 3},
      {HolderType::SemiAuto, SpecimenShape::Cylinder, ManualPositionSet::TwoPositions, 3},
      {HolderType::SemiAuto, SpecimenShape::Cube, ManualPositionSet::SixPositions, 3},
  };
  for (const Setup& s : setups) {
    for (int trial = 0; trial < 200; ++trial) {
      const float size = std::pow(10.0f, decade(rng));
      const Vec truth{unit(rng) * size, unit(rng) * size, unit(rng) * size};
      InstrumentConfig config = plainConfig(s.holder);
      // Gain stays between 6.12 and 7.48 and volume between 5 and 15, so neither comes near zero.
      config.activeGain = 6.8f * (1 + 0.1f * unit(rng));
      config.activePhase = 180 * unit(rng);
      config.specimenVolume = 10 + 5 * unit(rng);
      config.standardHolderRemanence = {size * 0.01f * unit(rng), size * 0.01f * unit(rng)};
      for (auto& p : config.autoHolderRemanence) p = {size * 0.01f * unit(rng), 0};

      PositionReadings r;
      MagnetizationResult m;
      clearReadings(r, m);
      StoreOutcome out;
      // Positions go in from 1 upward, because the reduction counts filled slots from slot 1.
      for (int k = 1; k <= s.positions; ++k) {
        const ComponentPair reply =
            instrumentPair(config, s.holder, k, slotPair(s.holder, s.shape, k, truth));
        int count = 0;
        bool meanInUse = false;
        RepetitionStore store;
        const ConvertedReading c =
            convertReading(config, reply[0], reply[1], rangeFor(reply), k, count, store, meanInUse);
        out = storeReading(r, m, k, c.pair.m1, c.pair.m2, c.pair.e, meanInUse, s.holder, s.shape,
                           s.set);
      }
      ASSERT_TRUE(out.completeNow) << static_cast<int>(s.holder) << " trial " << trial;
      // normaliseMantissas caps a pair at 19.99 and storeReading only divides after that, so no
      // stored mantissa may exceed it. S is left out because offsets are added there.
      for (float a : r.A) {
        if (a != kEmptySlot) {
          EXPECT_LE(std::fabs(a), 19.99f) << "mantissas stay on one scale";
        }
      }
      const float scale = std::pow(10.0f, r.E);
      // The tolerance follows the length of the vector and not the single component, because a
      // small component shares the exponent and the rounding errors of the larger ones.
      const float tolerance = 2e-4f * std::hypot(truth.x, truth.y, truth.z);
      EXPECT_NEAR(m.X * scale, truth.x, tolerance) << static_cast<int>(s.holder) << " " << trial;
      EXPECT_NEAR(m.Y * scale, truth.y, tolerance) << static_cast<int>(s.holder) << " " << trial;
      EXPECT_NEAR(m.Z * scale, truth.z, tolerance) << static_cast<int>(s.holder) << " " << trial;
      // Two positions leave the mark 999 in place of an angle. Otherwise both estimates stem from
      // the same true vector, so the angle between them must be close to 0.
      if (s.positions != 2) {
        EXPECT_NEAR(degrees(m.angle), 0, 0.05f);
      }
    }
  }
}

}  // namespace
}  // namespace tarvo
