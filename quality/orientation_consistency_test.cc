/*
 * Checks the was/now line, the notes on partly read angles and the recalled pairs as whole texts.
 * Apart from the angle answers, the cases start from saved(), which builds a fresh tilt-mode entry
 * on each call, so one case's edits cannot reach the next.
 */
#include "quality/orientation_consistency.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

SavedOrientation saved() {
  SavedOrientation s;
  s.name = "SA01A";
  s.note = "AF5";
  s.entry.angles = {120, 30, 30, 40, 0, 0};
  s.entry.params = {12, 0, 12, 0};
  s.entry.tectonicMode = 1;
  s.entry.volume = 10.8;
  return s;
}

TEST(OrientationConsistency, ChangedPartsNamedWasAndNow) {
  OrientationEntry now = saved().entry;
  EXPECT_EQ(orientationChangeLine("SA01A", now, saved()), "");

  now.angles[0] = 12;
  EXPECT_EQ(orientationChangeLine("SA01A", now, saved()),
            "### SA01A was saved at AF5 with 120 30 / 30 40; now 12 30 / 30 40");

  now = saved().entry;
  // Every part changes here, which fixes their order in the line: angles, params, mode, volume.
  // The lineation appears only on the now side, because the saved entry is in mode 1.
  now.params[2] = 3;
  now.tectonicMode = 2;
  now.angles[4] = 5;
  now.volume = 11;
  EXPECT_EQ(orientationChangeLine("SA01A", now, saved()),
            "### SA01A was saved at AF5 with 120 30 / 30 40, P 12 0 12 0, tilt, volume "
            "10.8; now 120 30 / 30 40 / 5 0, P 12 0 3 0, full, volume 11");
}

// Without a tectonic correction the foliation is never asked: nothing is shown for it,
// and a value it holds from elsewhere is no change.
TEST(OrientationConsistency, NoTectonicCorrectionShowsNoFoliation) {
  SavedOrientation last = saved();
  last.entry.tectonicMode = 0;
  last.entry.angles = {120, 30, 0, 0, 0, 0};
  OrientationEntry now = last.entry;
  now.angles[0] = 12;
  EXPECT_EQ(orientationChangeLine("SA01A", now, last),
            "### SA01A was saved at AF5 with 120 30; now 12 30");
  now = last.entry;
  // Both entries are in mode 0, so only the first two angles are compared and this 30 goes
  // unreported.
  now.angles[2] = 30;
  EXPECT_EQ(orientationChangeLine("SA01A", now, last), "");
  // The higher mode is now 1 and four angles count: the same 30 against 0 is reported, while the
  // saved side still shows only two.
  now.tectonicMode = 1;
  EXPECT_EQ(orientationChangeLine("SA01A", now, last),
            "### SA01A was saved at AF5 with 120 30, no tectonic correction; now 120 30 / 30 0, "
            "tilt");
}

TEST(OrientationConsistency, NamesComparedWithoutCaseAndBlanks) {
  OrientationEntry now = saved().entry;
  now.angles[1] = 31;
  SavedOrientation last = saved();
  last.name = "sa01a  ";
  EXPECT_NE(orientationChangeLine("SA01A", now, last), "");
  EXPECT_NE(orientationChangeLine(" Sa01A", now, saved()), "");
  EXPECT_EQ(orientationChangeLine("SA01B", now, saved()), "");
  // Single precision round trips are no change.
  now = saved().entry;
  // As a float, 10.8 is off by about 2e-7, far below the 0.00108 allowed at this size.
  now.volume = static_cast<float>(10.8);
  EXPECT_EQ(orientationChangeLine("SA01A", now, saved()), "");
}

TEST(OrientationConsistency, AngleTextsReadOnlyInPart) {
  struct Case {
    const char* answer;
    std::vector<std::string> lines;
  } cases[] = {
      {"120,30", {}},
      {" 135, 40 ", {}},
      {"", {}},
      {"12O,30", {"### 12O read as 12: the O is not part of the number"}},
      {"120,3O", {"### 3O read as 3: the O is not part of the number"}},
      {"abc", {"### abc read as 0: the abc is not part of the number"}},
      // The number rule stops at the second comma's half too.
      {"12,40,7", {"### 40,7 read as 40: the ,7 is not part of the number"}},
  };
  // Blanks around a number, or an empty answer, give no line; a half with no number in it is
  // reported as read as 0.
  for (const Case& c : cases) EXPECT_EQ(partlyReadAngleLines(c.answer), c.lines) << c.answer;
}

TEST(OrientationConsistency, EqualsRecallsTheLastPairAsTyped) {
  EXPECT_EQ(recalledAngleText(saved(), 0), "120,30");
  EXPECT_EQ(recalledAngleText(saved(), 1), "30,40");
  // The saved entry is in tilt mode, yet its lineation is still returned; index 3 has no pair.
  EXPECT_EQ(recalledAngleText(saved(), 2), "0,0");
  EXPECT_EQ(recalledAngleText(saved(), 3), "");
}

}  // namespace
}  // namespace tarvo
