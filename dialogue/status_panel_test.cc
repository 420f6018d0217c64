/*
 * Draws the panel on the scenario's console and compares the text row by row, then checks what
 * drawing changed in the run state. The tests start from one set of Manual holder settings and
 * override single fields before drawing. Two of them compare the whole screen, one for the Manual
 * and one for the Auto layout; the others look at row 4 and at the correction of stored values
 * that are none of their kind.
 */
#include "dialogue/status_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/config_seed.h"
#include "tests/scenario.h"

namespace tarvo {
namespace {

// Row and column numbers on the screen count from 1 while string positions count from 0, so column
// 30 is index 29 in the checks below.
struct StatusPanelTest : Scenario {
  // Rows 1-18 without trailing blanks.
  std::vector<std::string> panelRows() const {
    std::vector<std::string> rows;
    for (int r = 1; r <= 18; ++r) {
      std::string text = row(r);
      // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
      // erased and the row compares equal to "".
      text.erase(text.find_last_not_of(' ') + 1);
      rows.push_back(text);
    }
    return rows;
  }

  // The baseline: holder type 2 is Manual, shape 0 is Cylinder and speed 0 is High. The
  // configuration is copied, changed and adopted as a whole, so fields not named here keep their
  // earlier values.
  void manualSettings() {
    InstrumentConfig c = st.settings().config();
    c.serialPort = 1;
    c.enteredOrientationParams = {12, 0, 12, 90};
    c.specimenVolume = 10.8f;
    c.standardMagnetization = 10;
    c.standardVolume = 5;
    c.holderType = 2;
    c.specimenShape = 0;
    c.rotationSpeed = 0;
    c.activeGain = 6.9f;
    c.activePhase = -37.5f;
    // Expected on screen as +12.00 and -3.00 with E-4, since both values are shown on one
    // exponent.
    c.standardHolderRemanence = {0.0012f, -0.0003f};
    st.settings().adopt(c);
  }
};

TEST_F(StatusPanelTest, ManualHolderWithoutLinkShowsThePortAndOneHolderRow) {
  manualSettings();
  // Opened first, so that the isOpen check at the end shows that drawing closed it.
  st.specimen().open();
  drawStatusPanel(st);
  std::vector<std::string> expected = {
      " --> Select Function Key",
      "",
      " Current setting             F1 - MEASURING ROUTINE",
      "  1                          F2 - Serial Communication Port Number [ 1 / 2 ]",
      " 12   0  12  90              F3 - Orientation Parameters",
      " 10.80                       F4 - Specimen Volume",
      "                             F5 - CALIBRATION ROUTINE",
      " 10.00   5.00                F6 - Calibration Standard Magnetization and Volume",
      " Manual                      F7 - Holder Type [ Auto / SemiAuto / Manual ]",
      " High                        F8 - Speed of Rotation [ High / Low ]",
      "                             F9 - CORRECTION FOR HOLDER",
      "                             F10- Exit Program",
      "",
      "",
      " Calibration constants                      Holder remanent values",
      " Gain   6.900 Phase  -37.50                 H0  +12.00  -3.00  E-4",
      "",
      "",
  };
  EXPECT_EQ(panelRows(), expected);
  // A Manual holder counts 4 positions; the Auto test below expects 3.
  EXPECT_EQ(st.specimen().positionCount(), 4);
  EXPECT_EQ(st.settings().speedLetter(), " H");
  EXPECT_FALSE(st.specimen().isOpen());
}

TEST_F(StatusPanelTest, AutoHolderWithLinkShowsTectonicModeShapeAndThreeHolderRows) {
  manualSettings();
  // With the link up and the input oriented, row 4 turns from the port number to the tectonic
  // mode.
  st.link().setLinkOk(true);
  st.settings().setTectonicCorrection(TectonicCorrection::Full);
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.holderType = 0; });
  // Shape 1 is Cube. It gets a row of its own here because the holder is not Manual, which leaves
  // one blank row instead of two above the calibration constants.
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.specimenShape = 1; });
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.rotationSpeed = 1; });
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.activeGain = 71; });
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.activePhase = 73; });
  // The three pairs cover a shared exponent, zeros and very unequal sizes. In the last, -0.000015
  // sets the exponent at -5, so 0.0000004 shrinks to +0.04.
  st.settings().keepAutoHolderRemanence({{{0.0012f, -0.0003f}, {0, 0}, {-0.000015f, 0.0000004f}}});
  drawStatusPanel(st);
  std::vector<std::string> expected = {
      " --> Select Function Key",
      "",
      " Current setting             F1 - MEASURING ROUTINE",
      " Full                        F2 - Tectonic Correction",
      " 12   0  12  90              F3 - Orientation Parameters",
      " 10.80                       F4 - Specimen Volume",
      "                             F5 - CALIBRATION ROUTINE",
      " 10.00   5.00                F6 - Calibration Standard Magnetization and Volume",
      " Auto                        F7 - Holder Type [ Auto / SemiAuto / Manual ]",
      " Cube                           - Specimen Type [ Cylinder / Cube ]",
      " Low                         F8 - Speed of Rotation [ High / Low ]",
      "                             F9 - CORRECTION FOR HOLDER",
      "                             F10- Exit Program",
      "",
      " Calibration constants                      Holder remanent values",
      " Gain  71.000 Phase  +73.00                 H1  +12.00  -3.00  E-4",
      "                                            H2   +0.00  +0.00  E-5",
      "                                            H3   -1.50  +0.04  E-5",
  };
  EXPECT_EQ(panelRows(), expected);
  EXPECT_EQ(st.specimen().positionCount(), 3);
  EXPECT_EQ(st.settings().speedLetter(), " L");
}

// Going down the table: None and Tilt are shown as set, a geological file blanks Tilt but not
// Full, and either non-oriented input or a missing link brings back the port number.
TEST_F(StatusPanelTest, RowFourFollowsLinkInputWayAndMode) {
  struct Case {
    bool linkOk, nonOriented, geological;
    TectonicCorrection mode;
    std::string valuePart;  // columns 1-29 of row 4, trailing blanks removed
    std::string label;
  };
  const std::string tecto = "F2 - Tectonic Correction";
  const std::string port = "F2 - Serial Communication Port Number [ 1 / 2 ]";
  const std::vector<Case> cases = {
      {true, false, false, TectonicCorrection::None, " None", tecto},
      {true, false, false, TectonicCorrection::Tilt, " Tilt", tecto},
      {true, false, true, TectonicCorrection::Tilt, "", tecto},
      {true, false, true, TectonicCorrection::Full, " Full", tecto},
      {true, true, false, TectonicCorrection::Tilt, "  2", port},
      {false, false, false, TectonicCorrection::Tilt, "  2", port},
  };
  manualSettings();
  // Port 2 differs from the baseline's 1, so the value shown must come from this setting.
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.serialPort = 2; });
  for (const Case& c : cases) {
    // Names the failing case in the test output, since all of them share the same checks.
    SCOPED_TRACE(c.valuePart + " / " + c.label);
    st.link().setLinkOk(c.linkOk);
    st.files().markNonOriented(c.nonOriented);
    st.files().useGeologicalFile(c.geological);
    st.settings().setTectonicCorrection(c.mode);
    drawStatusPanel(st);
    // The first 29 characters are the value part. When they are all blank, the erase below leaves
    // "", which is what the geological Tilt case expects.
    std::string value = row(4).substr(0, 29);
    value.erase(value.find_last_not_of(' ') + 1);
    EXPECT_EQ(value, c.valuePart);
    EXPECT_EQ(row(4).substr(29, c.label.size()), c.label);
  }
}

// A stored value that is none of its kind is shown as the fall-back and corrected, so
// that the rest of the program acts on what the operator sees.
TEST_F(StatusPanelTest, OutOfRangeHolderShapeAndSpeedFallBackAndAreCorrected) {
  manualSettings();
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.holderType = 7; });
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.rotationSpeed = 3; });
  drawStatusPanel(st);
  // On the drawing that corrects a holder type of 7 the value part is blank: 29 spaces, then the
  // "F" of the F7 label in column 30.
  EXPECT_EQ(row(9).substr(0, 30), std::string(29, ' ') + "F");
  EXPECT_EQ(st.settings().config().holderType, 2);
  // Row 10 holds the speed, because the fall-back to Manual draws no shape row.
  EXPECT_EQ(row(10).substr(0, 5), " High");
  EXPECT_EQ(st.settings().config().rotationSpeed, 0);
  EXPECT_EQ(st.specimen().positionCount(), 4);

  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.holderType = 1; });
  // Halfway between the codes 0 and 1, so it is neither Cylinder nor Cube. The holder becomes
  // SemiAuto first, since the shape is checked only when its row is drawn.
  seedConfig(st.settings(), [&](InstrumentConfig& cfg) { cfg.specimenShape = 0.5f; });
  drawStatusPanel(st);
  EXPECT_EQ(row(9).substr(0, 9), " SemiAuto");
  EXPECT_EQ(row(10).substr(0, 9), " Cylinder");
  EXPECT_EQ(st.settings().config().specimenShape, 0);
  // Index 44 is column 45. H1 rather than H0 shows that SemiAuto lists the automatic holder's
  // values.
  EXPECT_EQ(row(16).substr(44, 2), "H1");
}

}  // namespace
}  // namespace tarvo
