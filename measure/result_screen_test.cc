/*
 * Checks the result area by the text of its screen rows. One test runs the whole measuring routine
 * on the simulated instrument; the others put readings straight into the specimen and call the
 * drawing functions, which isolates the row layout and the cube's arithmetic from the measuring.
 */
#include "measure/result_screen.h"

#include <gtest/gtest.h>

#include "tests/measure_support.h"

namespace tarvo {
namespace {

struct ResultScreenTest : MeasureScenario {
  // A blank row comes out empty: find_last_not_of gives npos, and npos + 1 wraps to 0, so
  // everything is erased.
  std::string trimmedRow(int r) const {
    std::string s = row(r);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  // Fills A and S alike from the first slot on, two slots to a position; slots beyond the list
  // keep what they held.
  void setReadings(std::initializer_list<float> slots, float E) {
    PositionReadings readings = st.specimen().readings();
    int i = 0;
    for (float v : slots) {
      readings.A[i] = readings.S[i] = v;
      ++i;
    }
    readings.E = E;
    st.specimen().setReadings(readings);
  }
};

// The figures hang together: the mean of x comes from positions 1 and 3, that of y from 2 and 4,
// and the modulus is the root of 2.31² + 1.69² + 1.04², 3.045 at E-1, shown as 304.5E-03.
TEST_F(ResultScreenTest, ManualFourPositionsRowForRow) {
  instrument.setNoise(0.002f);
  enterSpecimen("s12a", "120,30");
  pressPositions({1, 2, 3, 4});
  runRoutine();
  const std::string dashes(43, '-');
  const std::vector<std::string> expected = {
      "Manual holder      High speed" + std::string(24, ' ') + "GR2M* +1014 +2670 A2| 0.7%",
      "Vol:10.00" + std::string(68, ' ') + "Ok",
      "",
      "S12A / NRM                       12-22-2026",
      dashes,
      "SPEC.ANGLES                       120    30",
      dashes,
      "E-1 H      M(x)       M(y)       M(z)",
      dashes,
      "1         -2.30                 -1.04",
      "2                    -1.69      -1.04",
      "3         -2.31                 -1.04",
      "4                    -1.68      -1.04",
      dashes,
      "Mean      -2.31      -1.69      -1.04",
      // From column 52, in a cell the result leaves blank: the progress.
      "Modulus    304.5E-03 A/m  Prec  0.3\xF8   0.1%        All positions measured",
      dashes,
      "SPEC.S. (Dec,Inc)       216        -20",
      "GEOGR.S.                334          5",
      "",
      "",
      "",
      "",
      "",
  };
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(trimmedRow(r), expected[r - 1]) << "row " << r;
}

TEST_F(ResultScreenTest, CubeTurnsPositionOneOnceTwoIsIn) {
  useHolder(HolderType::SemiAuto, SpecimenShape::Cube);
  st.specimen().describe({"C1", "", 1, 0, 0, 0, 0, 0});
  drawResultHeader(st.wiring(), st.settings(), st.specimen(), st.files(), st.link());
  setReadings({1, 0.5f, kEmptySlot, kEmptySlot}, -3);
  drawPositionLines(st.wiring(), st.settings(), st.specimen(), st.files(), st.link());
  EXPECT_EQ(trimmedRow(12), "1          1.00                  0.50");
  // With both positions in, their first slots 1 and 3 are turned by 45 degrees: (1 + 3)/√2 = 2.83
  // for position 1 and (3 - 1)/√2 = 1.41 for position 2. The M(z) values stay as read.
  setReadings({1, 0.5f, 3, 0.6f}, -3);
  drawPositionLines(st.wiring(), st.settings(), st.specimen(), st.files(), st.link());
  EXPECT_EQ(trimmedRow(12), "1          2.83                  0.50");
  EXPECT_EQ(trimmedRow(13), "2                     1.41       0.60");
}

TEST_F(ResultScreenTest, NonOrientedAreaAndALongReplyStatus) {
  st.files().setInputWay(InputWay::NonOriented);
  st.files().markNonOriented(true);
  st.specimen().describe({"N1", "AF10", 0, 0, 0, 0, 0, 0});
  drawResultHeader(st.wiring(), st.settings(), st.specimen(), st.files(), st.link());
  setReadings({1.25f, -0.5f}, -4);
  DeviceReply reply;
  reply.text = "GR2M* +1250 -0500 A2| 0.1% 1234567";  // 35 characters
  st.link().keepReply(reply);
  drawPositionLines(st.wiring(), st.settings(), st.specimen(), st.files(), st.link());
  EXPECT_EQ(trimmedRow(4), "N1 / AF10                        12-22-2026");
  EXPECT_EQ(trimmedRow(6), "E-4 H      M(x)       M(y)       M(z)");
  EXPECT_EQ(trimmedRow(8), "1          1.25                 -0.50");
  // The reply is set flush right, its last character in column 79, so its last 28 characters fill
  // columns 52 to 79.
  EXPECT_EQ(row(1).substr(51, 28), "+1250 -0500 A2| 0.1% 1234567");
  EXPECT_EQ(console.screen().at(1, 79).colour, kLightGreen);
}

}  // namespace
}  // namespace tarvo
