#include "dialogue/parameter_labels.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Panel rows put the label at column 30; a label of another width would leave debris
// from the previous panel or run into column 80.
TEST(ParameterLabels, EveryLabelIsFiftyWideExceptTheUnusedEntry) {
  for (int entry = 0; entry < kParameterLabelCount; ++entry) {
    SCOPED_TRACE(entry);
    if (entry == 16) {
      EXPECT_EQ(parameterLabel(entry), "");
    } else {
      EXPECT_EQ(parameterLabel(entry).size(), 50u);
    }
  }
  EXPECT_EQ(parameterLabel(9), "F10- Exit Program" + std::string(33, ' '));
  EXPECT_EQ(parameterLabel(-1), "");
  EXPECT_EQ(parameterLabel(22), "");
}

}  // namespace
}  // namespace tarvo
