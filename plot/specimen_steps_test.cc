/*
 * Checks the path from the bytes of a data file to the vectors of each step. Each test builds
 * records in memory, reads them back with stepsOfDataFile and compares what stepVectors and
 * unreadableText make of the result. No file on disk is needed.
 */
#include "plot/specimen_steps.h"

#include <gtest/gtest.h>

#include "output/record_steps.h"
#include "tests/data_records.h"

namespace tarvo {
namespace {

// x, y and z are mantissas that share the exponent e. The default angles of zero make a specimen
// that is not oriented, so a test must pass angles to get a geographic vector.
std::string record(const std::string& name, const std::string& note, float x, float y, float z,
                   float e, float angle1 = 0, float angle2 = 0, float folAz = 0, float folDip = 0,
                   std::array<float, 4> params = {12, 0, 12, 90}) {
  return dataRecord({{name, note, angle1, angle2, folAz, folDip}, x, y, z, e, params, 2.4f});
}

void expectDirection(const std::optional<PlotVector>& v, double dec, double inc) {
  // A failed ASSERT leaves only this helper, not the test that called it; it still keeps the
  // dereference below from running on an empty optional.
  ASSERT_TRUE(v);
  auto d = plotDirection(*v);
  ASSERT_TRUE(d);
  // Half a unit in the last digit of the expected angles, which are given to one decimal.
  EXPECT_NEAR(d->dec, dec, 0.05);
  EXPECT_NEAR(d->inc, inc, 0.05);
}

TEST(StepVectors, VectorsInEachSystemFromTheRecordsAngles) {
  // Specimen angles 120, 30, foliation strike 30 dip 40, P = 12, 0, 12, 90; mean vector
  // (1, 0.5, -0.25) × 10^-3 A/m: specimen (26.6, -12.6), geographic (154.0, -38.7),
  // tilt-corrected (197.9, -63.5).
  std::vector<SavedStep> saved =
      stepsOfDataFile(record("S12A", "AF20", 1, 0.5f, -0.25f, -3, 120, 30, 30, 40), "S.TK4");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].name, "S12A");
  EXPECT_EQ(saved[0].note, "AF20");
  EXPECT_TRUE(unreadableText(saved[0]).empty());
  std::vector<StepVectors> steps = {stepVectors(saved[0])};
  ASSERT_TRUE(steps[0][0]);
  EXPECT_NEAR((*steps[0][0])[0], 1e-3, 1e-12);
  EXPECT_NEAR((*steps[0][0])[2], -0.25e-3, 1e-12);
  expectDirection(steps[0][0], 26.6, -12.6);
  expectDirection(steps[0][1], 154.0, -38.7);
  expectDirection(steps[0][2], 197.9, -63.5);
}

TEST(StepVectors, FileOrderUnorientedUnreadableAndTheEnd) {
  std::string bytes = record("A1", "NRM", 1, 0, 0, -4) +      // not oriented
                      record("B2", "", 0, 1, 0, -4, 90, 0) +  // no foliation
                      record("A1", "AF10", 0.5f, 0, 0, -4, 0, 0, 0, 0, {12, 0, 12, 90});
  // A value too wide for its field was saved as asterisks.
  std::string bad = record("A1", "AF20", 1, 0, 0, -4);
  // Six characters replace six, so the record keeps its length. Offset 18 counts from 0, hence
  // column 19 in the message below.
  bad.replace(18, 6, "******");
  bytes += bad;
  std::string after = bytes + std::string(82, '\0') + record("A1", "LOST", 1, 0, 0, -4) + "A1";
  std::vector<SavedStep> saved = stepsOfDataFile(after, "S.TK4");
  ASSERT_EQ(saved.size(), 4u);  // up to the zero name; the torn tail is no record
  std::vector<StepVectors> steps;
  for (const SavedStep& s : saved) steps.push_back(stepVectors(s));
  EXPECT_EQ(saved[0].note, "NRM");
  EXPECT_TRUE(steps[0][0]);
  EXPECT_FALSE(steps[0][1]);
  EXPECT_FALSE(steps[0][2]);
  EXPECT_EQ(saved[1].name, "B2");
  EXPECT_EQ(saved[1].note, "");
  ASSERT_TRUE(steps[1][1]);
  // With no foliation the two vectors must be equal to the last bit, not merely close.
  EXPECT_EQ(steps[1][1], steps[1][2]);  // nothing to untilt
  EXPECT_EQ(saved[2].note, "AF10");
  EXPECT_EQ(unreadableText(saved[3]), "unreadable field at column 19");
  EXPECT_FALSE(steps[3][0]);
  EXPECT_TRUE(stepsOfDataFile("", "S.TK4").empty());
}

}  // namespace
}  // namespace tarvo
