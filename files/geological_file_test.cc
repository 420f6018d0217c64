/*
 * Checks the parsing of geological records, the search by specimen name in a file's bytes and the
 * choice of angles and correction mode. The helpers `header` and `record` print 64-byte records in
 * the fixed columns, and the tests join these into small files or parse them singly. The search of
 * an open descriptor is not exercised here.
 */
#include "files/geological_file.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tarvo {
namespace {

// One set of tectonic data for `record`; left at its defaults it prints as two blank letters and
// four zeros.
struct Set {
  char first = ' ', second = ' ';
  int angles[4] = {0, 0, 0, 0};
};

// 50 bytes of text, four numbers of three and two blanks make 64, which puts P1 at byte 51.
std::string header(int p1, int p2, int p3, int p4) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "%-50s%3d%3d%3d%3d  ", "Site 7, field season", p1, p2, p3, p4);
  return buf;
}

// The widths add up to 12 + 4 + 4 + 18 + 18 + 8 = 64, with the sets starting at bytes 21 and 39.
// They are minimum widths: a longer key or number would shift all that follows.
std::string record(const char* key, int a1, int a2, Set s1 = {}, Set s2 = {}) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "%-12s%4d%4d%c%c%4d%4d%4d%4d%c%c%4d%4d%4d%4d%-8s", key, a1, a2,
                s1.first, s1.second, s1.angles[0], s1.angles[1], s1.angles[2], s1.angles[3],
                s2.first, s2.second, s2.angles[0], s2.angles[1], s2.angles[2], s2.angles[3],
                "notes");
  return buf;
}

TEST(GeologicalFile, RecordLayout) {
  std::string r =
      record("ab12", 120, 35, {'b', 'f', {10, 20, 30, 40}}, {'B', ' ', {50, 60, 70, 80}});
  // Guards the helper itself; with a wrong length the field checks below would mean nothing.
  ASSERT_EQ(r.size(), 64u);
  GeoRecord g = parseGeoRecord(r);
  EXPECT_EQ(g.key, "AB12");
  EXPECT_EQ(g.angle1, 120);
  EXPECT_EQ(g.angle2, 35);
  EXPECT_EQ(g.letters[0], (std::array<char, 2>{'B', 'F'}));
  EXPECT_EQ(g.letters[1], (std::array<char, 2>{'B', ' '}));
  EXPECT_EQ(g.angles[0], (std::array<float, 4>{10, 20, 30, 40}));
  EXPECT_EQ(g.angles[1], (std::array<float, 4>{50, 60, 70, 80}));
}

TEST(GeologicalFile, HeaderAndRecordCount) {
  std::string file = header(12, 90, 12, 0) + record("A", 1, 2);
  EXPECT_EQ(geoHeaderParameters(file), (std::array<float, 4>{12, 90, 12, 0}));
  // One byte short of a record gives zeros, even though bytes 51-62 are all present.
  EXPECT_EQ(geoHeaderParameters(file.substr(0, 63)), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(geoRecordCount(0), 0);
  EXPECT_EQ(geoRecordCount(63), 0);
  EXPECT_EQ(geoRecordCount(100), 1);
  EXPECT_EQ(geoRecordCount(128), 2);
}

TEST(GeologicalFile, FirstKeyThatOccursInTheNameMatches) {
  std::string file =
      header(12, 0, 12, 0) + record("XY", 1, 0) + record("AB12", 2, 0) + record("AB1", 3, 0);
  // Both AB12 and AB1 occur in the name, and the earlier record wins. With the order reversed
  // below, the shorter key is found, so the best match is not sought.
  EXPECT_EQ(findGeoRecord(file, "AB12C")->key, "AB12");
  std::string reversed = header(12, 0, 12, 0) + record("AB1", 3, 0) + record("AB12", 2, 0);
  EXPECT_EQ(findGeoRecord(reversed, "AB12C")->key, "AB1");
  EXPECT_EQ(findGeoRecord(file, "ab12c")->key, "AB12");  // compared in upper case
  EXPECT_FALSE(findGeoRecord(file, "QQ"));
  // The header is never a sample, even when its first bytes would match.
  EXPECT_FALSE(findGeoRecord(header(12, 0, 12, 0) + record("ZZ", 1, 0), "SITE 7, FIELD SEASON"));
  // An all-blank key occurs in every name.
  std::string blank = header(12, 0, 12, 0) + record("", 9, 9);
  EXPECT_EQ(findGeoRecord(blank, "ANY")->angle1, 9);
  // A file of 100 bytes holds the header only; the 36 further bytes are passed over.
  std::string hundred = (header(12, 0, 12, 0) + record("AB", 1, 0)).substr(0, 100);
  EXPECT_FALSE(findGeoRecord(hundred, "AB"));
}

TEST(GeologicalFile, AppliedAnglesAndMode) {
  // The sets carry different numbers, so an expected value shows which set it came from: 210 and
  // 25, for example, can only be the lineation of `f2`.
  const Set b1{'B', ' ', {30, 40, 200, 20}}, f2{' ', 'F', {50, 60, 210, 25}};
  const Set bf{'B', 'F', {31, 41, 201, 21}}, none{' ', ' ', {5, 6, 7, 8}};
  const Set lower{'b', 'f', {32, 42, 202, 22}}, f1{' ', 'F', {33, 43, 203, 23}};
  struct Case {
    const char* what;
    Set s1, s2;
    TectonicCorrection mode;
    float fAz, fDip, lTrend, lPlunge;
  } cases[] = {
      {"B, F in set 1", bf, none, TectonicCorrection::Full, 31, 41, 201, 21},
      {"B in set 1, F in set 2", b1, f2, TectonicCorrection::Full, 30, 40, 210, 25},
      {"B in set 2, F in set 1",
       f1,
       {'B', ' ', {34, 44, 0, 0}},
       TectonicCorrection::Full,
       34,
       44,
       203,
       23},
      {"own F first", bf, {' ', 'F', {0, 0, 9, 9}}, TectonicCorrection::Full, 31, 41, 201, 21},
      {"B only", b1, none, TectonicCorrection::Tilt, 30, 40, 0, 0},
      {"F without B", f1, none, TectonicCorrection::None, 0, 0, 0, 0},
      {"no letters", none, none, TectonicCorrection::None, 0, 0, 0, 0},
      {"lower case", lower, none, TectonicCorrection::Full, 32, 42, 202, 22},
  };
  for (const Case& c : cases) {
    // Goes through the record text and the parser, so that lower-case letters are tested as they
    // would come from a file.
    GeoApplied a = applyGeoRecord(parseGeoRecord(record("K", 120, 30, c.s1, c.s2)));
    EXPECT_EQ(a.mode, c.mode) << c.what;
    EXPECT_EQ(a.foliationAzimuth, c.fAz) << c.what;
    EXPECT_EQ(a.foliationDip, c.fDip) << c.what;
    EXPECT_EQ(a.lineationTrend, c.lTrend) << c.what;
    EXPECT_EQ(a.lineationPlunge, c.lPlunge) << c.what;
    EXPECT_EQ(a.angle1, 120) << c.what;
    EXPECT_EQ(a.angle2, 30) << c.what;
  }
  GeoApplied zero = applyGeoRecord(parseGeoRecord(record("K", 0, 0)));
  EXPECT_EQ(zero.angle1, 1);
  EXPECT_EQ(zero.angle2, 0);
  // Only the pair (0, 0) is replaced; a single zero is a valid angle and stays.
  GeoApplied notBoth = applyGeoRecord(parseGeoRecord(record("K", 0, 5)));
  EXPECT_EQ(notBoth.angle1, 0);
}

TEST(GeologicalFile, DamagedBytesNeverCrash) {
  std::string binary;
  // Forty whole records and 17 stray bytes. The odd factor 151 brings in every byte value, in a
  // sequence that repeats from run to run.
  for (int i = 0; i < 64 * 40 + 17; ++i) binary += static_cast<char>((i * 151 + 7) & 0xff);
  // The cuts lie at and around the record boundaries: 65 and 127 leave a header with an incomplete
  // second record.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{65},
                          std::size_t{127}, binary.size()}) {
    std::string_view bytes(binary.data(), cut);
    // The results are dropped, since it only matters that the calls return.
    geoHeaderParameters(bytes);
    findGeoRecord(bytes, "AB12C");
    findGeoRecord(bytes, "");
    // Thirty bytes end in the middle of the first set, so the later fields are read from beyond
    // the data.
    GeoApplied a = applyGeoRecord(parseGeoRecord(bytes.substr(0, 30)));
    (void)a;
  }
  // A short record reads as if padded with blanks.
  GeoRecord shortRecord = parseGeoRecord("AB  ");
  EXPECT_EQ(shortRecord.key, "AB");
  EXPECT_EQ(shortRecord.angle1, 0);
  EXPECT_EQ(shortRecord.letters[1][1], ' ');
  // Text in a numeric field reads as 0; a number ends at the first character not its own.
  GeoRecord text = parseGeoRecord(std::string("K           ab  12x B F") + std::string(41, ' '));
  // Bytes 13-16 hold "ab" and bytes 17-20 hold "12x", which read as 0 and 12.
  EXPECT_EQ(text.angle1, 0);
  EXPECT_EQ(text.angle2, 12);
}

}  // namespace
}  // namespace tarvo
