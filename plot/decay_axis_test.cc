#include "plot/decay_axis.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

std::vector<SavedStep> steps(std::vector<const char*> notes) {
  std::vector<SavedStep> out;
  for (const char* n : notes) out.push_back(savedStepNamed("S1", n));
  return out;
}

// The axis ends on a round value at or past the last step; the steps are spaced evenly
// (none) when they mix treatments or one names none, plotted or not.
TEST(DecayAxis, TheTreatmentAxisOrNoneForEvenSpacing) {
  struct Case {
    const char* what;
    std::vector<const char*> notes;
    std::vector<std::size_t> plotted;
    std::optional<double> end;
  } cases[] = {
      {"AF", {"NRM", "AF10", "A20", "AF40"}, {0, 1, 2, 3}, 40},
      {"heated", {"NRM", "T100", "T250"}, {0, 1, 2}, 400},
      {"NRM only: no unit", {"NRM"}, {0}, std::nullopt},
      {"mixed", {"NRM", "AF10", "T100"}, {0, 1, 2}, std::nullopt},
      {"a note naming none, plotted", {"NRM", "AF10", "X5", "AF20"}, {0, 1, 2, 3}, std::nullopt},
      {"a note naming none, not plotted", {"NRM", "AF10", "X5", "AF20"}, {0, 1, 3}, std::nullopt},
      {"a step past the values", {"NRM", "AF10"}, {0, 1, 2}, std::nullopt},
  };
  for (const Case& c : cases) {
    TreatmentAxis t = treatmentAxisOf(steps(c.notes));
    std::optional<AxisScale> s = decayAxisScale(t.at, t.unit, c.plotted);
    ASSERT_EQ(s.has_value(), c.end.has_value()) << c.what;
    if (s) {
      EXPECT_DOUBLE_EQ(s->end, *c.end) << c.what;
    }
  }
  EXPECT_EQ(treatmentAxisOf(steps({"NRM", "T100"})).unit, "C");
  EXPECT_EQ(treatmentAxisOf(steps({"NRM", "T100"})).at[1], 100.0);
}

}  // namespace
}  // namespace tarvo
