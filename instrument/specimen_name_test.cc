/*
 * Checks that name comparison ignores case and outer blanks but not inner ones, and that a name of
 * blanks alone gives an empty key.
 */
#include "instrument/specimen_name.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(SameSpecimenName, IgnoresCaseAndPadding) {
  EXPECT_TRUE(sameSpecimenName("s12a", "S12A      "));
  EXPECT_TRUE(sameSpecimenName(" a1 ", "A1"));
  EXPECT_FALSE(sameSpecimenName("S12", "S12A"));
  EXPECT_FALSE(sameSpecimenName("S 12", "S12"));  // blanks inside a name count
  EXPECT_EQ(specimenNameKey("  kv12a  "), "KV12A");
  EXPECT_EQ(specimenNameKey("   "), "");
}

}  // namespace
}  // namespace tarvo
