/*
 * Runs notes through the parser and the label writer. The table mixes accepted spellings of each
 * kind with near misses that must stay Unknown at level 0, such as a prefix without a number, a
 * sign, a foreign unit or a second decimal point.
 */
#include "instrument/treatment_step.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(TreatmentStep, ReadsTheNotesOperatorsWrite) {
  struct Case {
    const char* note;
    Treatment kind;
    double level;
  } cases[] = {
      {"NRM", Treatment::None, 0},
      {" nrm ", Treatment::None, 0},
      {"0", Treatment::None, 0},
      {"AF20", Treatment::AlternatingField, 20},
      {"af 12.5", Treatment::AlternatingField, 12.5},
      {"A5", Treatment::AlternatingField, 5},
      {"AD40mT", Treatment::AlternatingField, 40},
      {"AF 100 mT", Treatment::AlternatingField, 100},
      {"T350", Treatment::Thermal, 350},
      {"TD 580C", Treatment::Thermal, 580},
      {"t20", Treatment::Thermal, 20},
      {"", Treatment::Unknown, 0},
      {"AF", Treatment::Unknown, 0},
      {"AF-5", Treatment::Unknown, 0},
      {"AF20x", Treatment::Unknown, 0},
      {"T350mT", Treatment::Unknown, 0},
      {"X5", Treatment::Unknown, 0},
      {"AF1.2.3", Treatment::Unknown, 0},
      {"NRM2", Treatment::Unknown, 0},
  };
  for (const Case& c : cases) {
    TreatmentStep step = parseTreatmentStep(c.note);
    // The note is printed with a failure, since all the cases share these two assertions.
    EXPECT_EQ(step.kind, c.kind) << '"' << c.note << '"';
    EXPECT_DOUBLE_EQ(step.level, c.level) << '"' << c.note << '"';
  }
}

TEST(TreatmentStep, DescribesForLabels) {
  EXPECT_EQ(describeTreatment(parseTreatmentStep("af20"), "af20"), "AF 20 mT");
  EXPECT_EQ(describeTreatment(parseTreatmentStep("T350"), "T350"), "T 350 C");
  EXPECT_EQ(describeTreatment(parseTreatmentStep("0"), "0"), "NRM");
  // An unknown step is labelled with the note as typed, not with the upper-cased form the parser
  // works on.
  EXPECT_EQ(describeTreatment(parseTreatmentStep("boil"), "boil"), "boil");
}

}  // namespace
}  // namespace tarvo
