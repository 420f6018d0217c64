/*
 * Checks progressOf on hand-made inputs: which position comes next, how many are left, how long
 * they will take and the lines shown for them. The time left is the positions left times a mean of
 * measured seconds, or times the default while nothing is timed.
 */
#include "quality/progress.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

const std::vector<std::string> kSix = {"+X up", "+Y up", "-X up", "-Y up", "+Z up", "-Z up"};

TEST(Progress, NextPositionRemainingAndTimeFromThisRunsTimes) {
  ProgressInput in;
  in.orientations = kSix;
  // Shorter than the orientations: positions 5 and 6 have no entry and count as not done, so with
  // position 3 three are left.
  in.done = {true, true, false, true};
  in.measuredSeconds = {11.2, 12.6, 12.1};
  const Progress p = progressOf(in);
  EXPECT_EQ(p.next, 3);
  EXPECT_EQ(p.of, 6);
  EXPECT_EQ(p.orientation, "-X up");
  EXPECT_EQ(p.remaining, 3);
  EXPECT_TRUE(p.measured);
  EXPECT_NEAR(p.remainingSeconds, 3 * 11.966666, 1e-4);
  EXPECT_EQ(p.lines,
            (std::vector<std::string>{"Next: position 3 of 6", "-X up", "3 left, 0:36 to go"}));
  for (const std::string& l : p.lines) EXPECT_LE(l.size(), 28u);
}

TEST(Progress, BeforeAnyTimeTheDefaultAndTheLastSixOnly) {
  ProgressInput in;
  in.orientations = {"1", "2", "3"};
  in.defaultSeconds = 25;  // an Auto cycle's 75 s over its three positions
  Progress p = progressOf(in);
  EXPECT_FALSE(p.measured);
  EXPECT_EQ(p.lines.back(), "3 left, about 1:15 to go");

  // A slow first position (warming up) drops out once six later ones are timed.
  in.measuredSeconds = {60, 10, 10, 10, 10, 10, 10};
  // The last six average 10 s, so three positions take 30 s; all seven would give about 51 s.
  EXPECT_DOUBLE_EQ(progressOf(in).remainingSeconds, 30);

  in.done = {true, true, true};
  p = progressOf(in);
  EXPECT_EQ(p.next, 0);
  EXPECT_EQ(p.remainingSeconds, 0);
  EXPECT_EQ(p.lines, std::vector<std::string>{"All positions measured"});
}

// A started second counts in full, so 59.2 carries into the minute, and a negative time shows as
// zero.
TEST(Progress, MinutesSecondsRoundsUp) {
  EXPECT_EQ(minutesSeconds(0), "0:00");
  EXPECT_EQ(minutesSeconds(59.2), "1:00");
  EXPECT_EQ(minutesSeconds(61), "1:01");
  EXPECT_EQ(minutesSeconds(-3), "0:00");
}

}  // namespace
}  // namespace tarvo
