/*
 * Compares report blocks and single result lines with their exact text. The ManualFourPositions
 * fixture holds a complete oriented example, which is checked byte for byte and then with rows
 * switched off through the context and the angles. The remaining tests build small inputs of their
 * own for a cube specimen, the modulus row, the rounding of a declination and the choice of
 * direction rows.
 */
#include "output/report_block.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// As wide as the title row: 11 characters of name and note, 22 blanks and a date of 10.
const std::string kDashes(43, '-');

std::string blanks(int n) {
  return std::string(n, ' ');
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// The four-position worked example, oriented, with every correction in use.
struct ManualFourPositions : ::testing::Test {
  ManualFourPositions() {
    ctx.holder = HolderType::Manual;
    ctx.oriented = true;
    ctx.mode = TectonicCorrection::Full;
    ctx.positionLines = 4;
    ctx.speedTag = " H";
    ctx.timeTag = "   ";
    ctx.date = {2026, 12, 22};
    ctx.params = {12, 0, 12, 90};
    specimen = {"S12A", "AF20", 120, 30, 30, 40, 200, 20};
    // A and S differ on purpose: the expected rows show S, so position 1 must print 3.15 and not
    // 3.30. Each position takes two neighbouring values, the second of which lands in the M(z)
    // column.
    const float a[] = {3.3f, 1.45f, -1.9f, 1.45f, 2.9f, 1.55f, -2.1f, 1.55f};
    const float s[] = {3.15f, 1.5f, -2.05f, 1.5f, 3.05f, 1.5f, -1.95f, 1.5f};
    for (int i = 0; i < 8; ++i) {
      readings.A[i] = a[i];
      readings.S[i] = s[i];
    }
    readings.E = -3;
    result.N = 4;
    result.X = 3.1f;
    result.Y = -2.0f;
    result.Z = 1.5f;
    result.modulus = 3.98246f;
    // The angle is stored in radians; dividing by 180/pi turns 0.863 degrees into them, and the
    // report prints it as 0.9.
    result.angle = 0.863f / (180.0f / 3.1415927f);
    result.precision = 1.03f;
    result.complete = true;
    // Declination first, then inclination. The report rounds both to whole degrees, so the tilt
    // pair 197.9 and -63.4 becomes 198 and -63.
    directions.specimen = {26.6f, -12.6f};
    directions.geographic = {154.0f, -38.7f};
    directions.tilt = {197.9f, -63.4f};
    directions.full = {208.3f, -63.6f};
  }
  // The inputs hold references to the fixture's members, so a test can change a member and call
  // this again to see the effect.
  std::string block() { return buildReportBlock({ctx, specimen, readings, result, directions}); }

  ResultContext ctx;
  SpecimenInfo specimen;
  PositionReadings readings;
  MagnetizationResult result;
  DirectionSet directions;
};

// The byte F8 is the degree sign of the PC code page, not UTF-8. In the literal a blank must
// follow it, because a hex escape goes on for as long as hex digits do.
TEST_F(ManualFourPositions, ReportBlockByteForByte) {
  std::string expected = joinLines({
      "\x01",
      "S12A / AF20" + blanks(22) + "12-22-2026",
      kDashes,
      "SPEC.ANGLES" + blanks(22) + " 120    30",
      "TECT.ANGLES" + blanks(10) + "  30    40   200    20",
      kDashes,
      "E-3 H      M(x)       M(y)       M(z)",
      kDashes,
      "1     " + blanks(5) + "3.15" + blanks(13) + blanks(5) + "1.50",
      "2" + blanks(16) + "    -2.05" + "  " + "     1.50",
      "3     " + blanks(5) + "3.05" + blanks(13) + blanks(5) + "1.50",
      "4" + blanks(16) + "    -1.95" + "  " + "     1.50",
      kDashes,
      "MEAN       3.10      -2.00       1.50 ",
      "Modulus    3.982E-03 A/m  Prec  0.9\xF8   1.0%",
      kDashes,
      "O.P: 12  0 12 90     DECL        INCL",
      kDashes,
      std::string("SPEC. S.             ") + "  27" + blanks(8) + " -13",
      std::string("GEOGR.S.             ") + " 154" + blanks(8) + " -39",
      std::string("TILT Corr.           ") + " 198" + blanks(8) + " -63",
      std::string("FULL Corr.           ") + " 208" + blanks(8) + " -64",
      kDashes,
      "",
      "",
  });
  EXPECT_EQ(block(), expected);
}

TEST_F(ManualFourPositions, RowsLeftOutByOrientationAndMode) {
  // The steps below build on each other and nothing is reset. With the lineation at zero the FULL
  // row goes although the mode is still Full, while TILT stays because the foliation dip is 40.
  specimen.lineationTrend = specimen.lineationPlunge = 0;
  std::string tiltOnly = block();
  EXPECT_NE(tiltOnly.find("TILT Corr."), std::string::npos);
  EXPECT_EQ(tiltOnly.find("FULL Corr."), std::string::npos);

  ctx.mode = TectonicCorrection::None;
  std::string none = block();
  EXPECT_EQ(none.find("TECT.ANGLES"), std::string::npos);
  EXPECT_EQ(none.find("TILT Corr."), std::string::npos);
  EXPECT_NE(none.find("GEOGR.S."), std::string::npos);

  // The 21 blanks before DECL stand where the oriented title has "O.P: 12  0 12 90" and five
  // blanks, so the column heads do not move.
  ctx.oriented = false;
  std::string nonOriented = block();
  EXPECT_EQ(nonOriented.find("SPEC.ANGLES"), std::string::npos);
  EXPECT_EQ(nonOriented.find("GEOGR.S."), std::string::npos);
  EXPECT_NE(nonOriented.find("\r\n" + blanks(21) + "DECL        INCL\r\n"), std::string::npos);
  // The exponent line follows the title's separator directly.
  EXPECT_NE(nonOriented.find("12-22-2026\r\n" + kDashes + "\r\nE-3 H "), std::string::npos);
}

// The transverse readings are all 1. Turning the pair (1, 1) by 45 degrees gives the square root
// of 2 on one axis, shown as 1.41, and 0.00 on the other. The 0.5 and 0.6 appear unturned in the
// M(z) column.
TEST(ReportBlock, CubeInTheSemiAutoHolderListsThreeTurnedPositions) {
  ResultContext ctx;
  ctx.holder = HolderType::SemiAuto;
  ctx.shape = SpecimenShape::Cube;
  ctx.oriented = false;
  ctx.positionLines = 3;
  ctx.timeTag = "-LT";
  ctx.speedTag = " L";
  SpecimenInfo specimen{"C1", "", 0, 0, 0, 0, 0, 0};
  PositionReadings r;
  const float a[] = {1, 0.5f, 1, 0.6f, 1, 1};
  for (int i = 0; i < 6; ++i) r.A[i] = r.S[i] = a[i];
  r.E = -5;
  MagnetizationResult m;
  m.modulus = 1.5f;
  // With this angle the modulus row ends after the unit and shows no precision figures. 1.5 with
  // exponent -5 prints as 15.00E-06, since the exponent must be a multiple of three.
  m.angle = 999;
  DirectionSet d;
  std::string block = buildReportBlock({ctx, specimen, r, m, d});
  EXPECT_NE(block.find("\r\nE-5 L-LT   M(x)"), std::string::npos);
  EXPECT_NE(block.find("\r\n1     " + blanks(5) + "1.41" + blanks(13) + blanks(5) +
                       "0.50\r\n"
                       "2" +
                       blanks(16) +
                       "     0.00       0.60\r\n"
                       "3     " +
                       blanks(5) + "1.41" + "       0.00" + blanks(11) + "\r\n"),
            std::string::npos)
      << block;
  EXPECT_NE(block.find("\r\nModulus    15.00E-06 A/m  \r\n"), std::string::npos) << block;
}

TEST(ResultLines, ModulusRowPrecisionFigures) {
  MagnetizationResult m;
  m.modulus = 3.98246f;
  m.precision = 1.03f;
  m.angle = -60.0f / (180.0f / 3.1415927f);  // estimates more than 90 degrees apart
  EXPECT_EQ(modulusLine(m, -3), "Modulus    3.982E-03 A/m  Prec-60.0\xF8   1.0%");
  m.angle = 999;
  EXPECT_EQ(modulusLine(m, -3), "Modulus    3.982E-03 A/m  ");
}

// 359.6 has to print as 360, not as 0.
TEST(ResultLines, DeclinationJustBelow360IsRoundedNotWrapped) {
  ResultContext ctx;
  ctx.oriented = false;
  DirectionSet d;
  d.specimen = {359.6f, 10};
  EXPECT_EQ(directionLinesScreen(ctx, SpecimenInfo{}, d).at(0),
            "SPEC.S. (Dec,Inc)       360         10");
}

// The geographic row needs only an oriented specimen. The tilt row also needs a mode other than
// None and some tectonic angle: a lineation trend of 200 is enough in Full mode even with a
// foliation dip of 0. The full row needs Full mode and a trend that is not zero.
TEST(ResultLines, DirectionRowsExistByModeAndAngles) {
  struct Case {
    bool oriented;
    TectonicCorrection mode;
    float foliationDip, lineationTrend;
    bool geographic, tilt, full;
  };
  const Case cases[] = {
      {true, TectonicCorrection::None, 40, 200, true, false, false},
      {true, TectonicCorrection::Tilt, 0, 0, true, false, false},
      {true, TectonicCorrection::Tilt, 40, 200, true, true, false},
      {true, TectonicCorrection::Full, 40, 0, true, true, false},
      {true, TectonicCorrection::Full, 0, 200, true, true, true},
      {false, TectonicCorrection::Full, 40, 200, false, false, false},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so fields not named in the table keep their defaults.
    ResultContext ctx;
    ctx.oriented = c.oriented;
    ctx.mode = c.mode;
    SpecimenInfo s;
    s.foliationDip = c.foliationDip;
    s.lineationTrend = c.lineationTrend;
    DirectionRows rows = directionRows(ctx, s);
    EXPECT_EQ(rows.geographic, c.geographic);
    EXPECT_EQ(rows.tilt, c.tilt);
    EXPECT_EQ(rows.full, c.full);
  }
}

}  // namespace
}  // namespace tarvo
