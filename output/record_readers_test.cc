#include "output/record_readers.h"

#include <gtest/gtest.h>

#include <functional>

#include "output/data_record.h"

namespace tarvo {
namespace {

// A record as the program writes it: a clean AF step, no lineation, P = 12 0 12 90.
struct Rec {
  SpecimenInfo s;
  MagnetizationResult r;
  std::array<float, 4> p{12, 0, 12, 90};
  Rec(const char* name = "S1", const char* note = "A20") {
    s.name = name;
    s.demagNote = note;
    s.specimenAngle1 = 120;
    s.specimenAngle2 = 30;
    s.foliationAzimuth = 30;
    s.foliationDip = 40;
    r.X = 1.5f;
    r.Y = -0.25f;
    r.Z = 12.345f;
    r.precision = 2.4f;
  }
  std::string text() const { return buildDataRecord(s, r, -3, p).substr(0, 80); }
};

enum { Pmag, Puffin, Paleo };

TEST(RecordReaders, VerdictsForATableOfRecords) {
  struct Case {
    const char* what;
    std::function<std::string()> record;
    Verdict expected[3];
    const char* how[3];  // a part of each reader's reason, "" for none
  };
  auto with = [](std::function<void(Rec&)> change) {
    return [change] {
      Rec r;
      change(r);
      return r.text();
    };
  };
  const Verdict R = Verdict::ReadsRight, M = Verdict::Misreads, D = Verdict::Drops,
                F = Verdict::RejectsFile;
  const Case cases[] = {
      {"clean AF step", with([](Rec&) {}), {R, R, R}, {"", "", ""}},
      {"NRM", with([](Rec& r) { r.s.demagNote = "NRM"; }), {R, R, R}, {"", "", ""}},
      {"AF20 note",
       with([](Rec& r) { r.s.demagNote = "AF20"; }),
       {F, R, R},
       {"level read as \"F20\"", "", ""}},
      {"blank line", [] { return std::string(80, ' '); }, {F, R, R}, {"blank line", "", ""}},
      {"P1 = 6", with([](Rec& r) { r.p[0] = 6; }), {R, R, D}, {"", "", "P1 = 6"}},
      {"P3 = 9", with([](Rec& r) { r.p[2] = 9; }), {R, R, D}, {"", "", "P3 = 9"}},
      {"lineation 200/20",
       with([](Rec& r) {
         r.s.lineationTrend = 200;
         r.s.lineationPlunge = 20;
       }),
       {R, R, M},
       {"", "", "bedding dip read as 200 (it is 40)"}},
      {"non-integer level",
       with([](Rec& r) { r.s.demagNote = "A12.5"; }),
       {R, F, R},
       {"", "not a whole number", ""}},
      {"step letter D",
       with([](Rec& r) { r.s.demagNote = "D20"; }),
       {R, F, R},
       {"", "must start with N, T, A or M", ""}},
      {"empty note",
       with([](Rec& r) { r.s.demagNote = ""; }),
       {F, F, R},
       {"names no step", "must start with", ""}},
      {"overflowing precision",
       [] {
         std::string t = Rec().text();
         return t.replace(76, 4, "****");
       },
       {F, D, D},
       {"precision \"****\" is not a number", "not a number", "not a number"}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<ReaderVerdict>> v = checkRecords({c.record()});
    ASSERT_EQ(v.size(), 1u);
    ASSERT_EQ(v[0].size(), 3u);
    for (int k : {Pmag, Puffin, Paleo}) {
      EXPECT_EQ(v[0][k].verdict, c.expected[k])
          << c.what << ", reader " << k << ": " << v[0][k].how;
      EXPECT_NE(v[0][k].how.find(c.how[k]), std::string::npos)
          << c.what << ", reader " << k << ": " << v[0][k].how;
    }
  }
}

TEST(RecordReaders, DuplicateNameAndStepAveragedOrDropped) {
  std::vector<std::vector<ReaderVerdict>> v =
      checkRecords({Rec("S1", "A20").text(), Rec("S1", "A30").text(), Rec("s1", "a20").text()});
  ASSERT_EQ(v.size(), 3u);
  for (int n : {0, 1})
    for (int k : {Pmag, Puffin, Paleo}) EXPECT_EQ(v[n][k].verdict, Verdict::ReadsRight);
  EXPECT_EQ(v[2][Pmag].verdict, Verdict::Misreads);
  EXPECT_NE(v[2][Pmag].how.find("averaged with record 1"), std::string::npos);
  EXPECT_EQ(v[2][Puffin].verdict, Verdict::ReadsRight);
  EXPECT_EQ(v[2][Paleo].verdict, Verdict::Drops);
}

// The writer's records read back field by field through the readers' layout: every field
// holds a value no other field holds, so a field written in the wrong place shows.
TEST(RecordReaders, WrittenRecordsReadBackFieldByField) {
  struct Case {
    const char* what;
    void (*change)(Rec&);
    float E;
    std::vector<std::string> fields;  // in record order
  } cases[] = {
      {"every field distinct",
       [](Rec& r) {
         r.s.name = "S12A";
         r.s.demagNote = "AF20";
         r.s.foliationAzimuth = 31;
         r.s.foliationDip = 41;
         r.s.lineationTrend = 201;
         r.s.lineationPlunge = 21;
         r.p = {12, 0, 9, 90};
       },
       -3,
       {"S12A", "AF20", "1.50", "-0.25", "12.35", "-3", "120", "30", "31", "41", "201", "21", "12",
        "0", "9", "90", "2"}},
      {"cut, rounded, too wide and capped",
       [](Rec& r) {
         r.s.name = "ABCDEFGHIJKL";
         r.s.demagNote = "";
         r.r.X = 1000;
         r.r.Y = -0.004f;
         r.r.Z = -19.994f;
         r.s.specimenAngle1 = 359.6f;
         r.s.specimenAngle2 = -45;
         r.r.precision = 12345;
       },
       -12,
       {"ABCDEFGHIJ", "", "******", "0.00", "-19.99", "-12", "360", "-45", "30", "40", "0", "0",
        "12", "0", "12", "90", "9999"}},
  };
  for (const Case& c : cases) {
    Rec r;
    c.change(r);
    DataFileRecords file = splitDataFile(buildDataRecord(r.s, r.r, c.E, r.p));
    ASSERT_EQ(file.error, "") << c.what;
    ASSERT_EQ(file.records.size(), 1u) << c.what;
    const std::vector<RecordField>& fields = recordFields();
    ASSERT_EQ(fields.size(), c.fields.size()) << c.what;
    for (std::size_t i = 0; i < fields.size(); ++i)
      EXPECT_EQ(fieldText(file.records[0], fields[i]), c.fields[i])
          << c.what << ": " << fields[i].name;
  }
}

TEST(RecordReaders, SplitsOnlyWholeRecordsOf82Bytes) {
  std::string one = Rec().text() + "\r\n";
  DataFileRecords ok = splitDataFile(one + one);
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.records.size(), 2u);
  EXPECT_EQ(ok.tornTail, 0u);

  DataFileRecords torn = splitDataFile(one + one.substr(0, 30));
  EXPECT_EQ(torn.error, "");
  EXPECT_EQ(torn.records.size(), 1u);
  EXPECT_EQ(torn.tornTail, 30u);

  EXPECT_EQ(splitDataFile("").error, "no records");
  EXPECT_EQ(splitDataFile(std::string(82, '\0')).error, "no records");
  // Lines of 81 bytes (LF only): the second "record" no longer ends in CR LF.
  std::string lf = Rec().text() + "\n";
  EXPECT_NE(splitDataFile(lf + lf + lf).error.find("not 82 bytes"), std::string::npos);
  // A zero name with records after it.
  EXPECT_NE(splitDataFile(one + std::string(82, '\0') + one).error.find("data follows"),
            std::string::npos);
}

}  // namespace
}  // namespace tarvo
