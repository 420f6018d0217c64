// The readings of the specimen under measurement and their reduced result.
#pragma once

#include <array>

namespace tarvo {

constexpr float kEmptySlot = 9999.0f;  // a slot (or the exponent) not yet set

enum class ManualPositionSet { TwoPositions = 0, FourPositions = 1, SixPositions = 2 };

struct PositionReadings {
  // Slot i (1..12) is index i - 1; position k owns slots 2k-1 and 2k.
  std::array<float, 12> A;  // mantissas in units of 10^E A/m
  std::array<float, 12> S;  // values shown per position (offset-corrected where reduced)
  float E = kEmptySlot;     // common exponent, kEmptySlot when unset
  PositionReadings() {
    A.fill(kEmptySlot);
    S.fill(kEmptySlot);
  }
  float a(int slot) const { return A[slot - 1]; }
  float s(int slot) const { return S[slot - 1]; }
};

struct MagnetizationResult {
  int N = 0;
  float X = 0, Y = 0, Z = 0;
  float d1 = 0, d2 = 0;
  float deviation = 0;
  float modulus = 0;
  float precision = 0;
  float angle = 0;  // radians; exactly 999 means not available
  bool complete = false;
};

}  // namespace tarvo
