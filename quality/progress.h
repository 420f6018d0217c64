// What the operator places in the holder next, how many positions remain and how long the
// specimen will still take, from this run's own measured times.
#pragma once

#include <string>
#include <vector>

namespace tarvo {

struct ProgressInput {
  // The orientation of position k at index k - 1, as the screen names it; its size is N.
  std::vector<std::string> orientations;
  std::vector<bool> done;  // position k measured (index k - 1); shorter means not done
  // Seconds this run's positions took, from key to stored reading; the newest last.
  std::vector<double> measuredSeconds;
  // A position's time before any was measured: the measuring time's own (a Manual
  // position 12 s; an Auto cycle's 75 s over its three positions).
  double defaultSeconds = 12;
};

struct Progress {
  int next = 0;  // the lowest position not done; 0 when all are
  int of = 0;
  std::string orientation;  // of the next position
  int remaining = 0;
  double remainingSeconds = 0;
  bool measured = false;  // the time comes from this run's own positions
  // Each at most 28 characters, for the instrument corner: "Next: position 3 of 6", the
  // orientation, "4 left, 0:48 to go" ("about 0:48" before any position was timed); or
  // "All positions measured".
  std::vector<std::string> lines;
};

Progress progressOf(const ProgressInput& in);

// "m:ss" of whole seconds, rounded up: a remaining time is never shown as less.
std::string minutesSeconds(double seconds);

// A position key pressed while the holder still moves.
inline constexpr const char* kHolderMovingLine = "Wait for the holder to stop";

}  // namespace tarvo
