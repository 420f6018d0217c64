/*
 * Checks three readers' verdicts, reasons and advice against records made by the production writer
 * and then altered. Rec supplies a baseline that every reader accepts; a case changes its inputs
 * before the text is built, or overwrites columns of the finished text to get contents the
 * writer's inputs do not give directly. The table that checkRecords returns is indexed by line
 * first and reader second, and fileVerdicts takes that same table. The later tests cover the
 * advice and note helpers, then compare written fields with the layout and split whole files, torn
 * tails and zero-filled room into records.
 */
#include "output/record_readers.h"

#include <gtest/gtest.h>

#include <functional>

#include "output/data_record.h"

namespace tarvo {
namespace {

// A record as the program writes it: a clean AF step of a horizontal sample under flat
// beds, which every reader reads right, P = 12 0 12 90.
struct Rec {
  SpecimenInfo s;
  MagnetizationResult r;
  std::array<float, 4> p{12, 0, 12, 90};
  Rec(const char* name = "S1", const char* note = "A20") {
    s.name = name;
    s.demagNote = note;
    // Non-zero so that the two specimen angles are not (0, 0), which stepOfRecord takes to mean a
    // specimen that is not oriented.
    s.specimenAngle1 = 120;
    r.X = 1.5f;
    r.Y = -0.25f;
    // The nearest float lies just above 12.345, so two decimals give the "12.35" that the
    // field-by-field test expects.
    r.Z = 12.345f;
    r.precision = 2.4f;
  }
  // The writer's record ends in CR LF; the cut at 80 leaves the bare line that checkRecords takes.
  // Tests that split file bytes add the ending back themselves.
  std::string text() const { return buildDataRecord(s, r, -3, p).substr(0, 80); }
};

// Indexes into a line's verdicts, so the order must stay that of analysisReaders(). The enum is
// unscoped so that its values convert to int.
enum { Pmag, Puffin, Paleo };

// The rules one record at a time; the measured files themselves are checked in
// cli/reader_verdicts_test.cc.
TEST(RecordReaders, VerdictsForATableOfRecords) {
  struct Case {
    const char* what;
    std::function<std::string()> record;
    Verdict expected[3];
    const char* how[3];  // a part of each reader's reason, "" for none
  };
  // Makes a record builder from a change to the baseline. The inner lambda holds its own copy of
  // the change, because the argument is gone when the case runs, and each call starts from a new
  // Rec, so no case sees another's edits.
  auto with = [](std::function<void(Rec&)> change) {
    return [change] {
      Rec r;
      change(r);
      return r.text();
    };
  };
  const Verdict R = Verdict::ReadsRight, M = Verdict::Misreads, D = Verdict::Drops,
                F = Verdict::RejectsFile;
  // Verdicts and reasons stand in the order Pmag, Puffin, Paleo. For "AF20" the first reader takes
  // one letter off and is left with "F20", which is no number, so it rejects the file while the
  // other two read the step.
  const Case cases[] = {
      {"clean AF step", with([](Rec&) {}), {R, R, R}, {"", "", ""}},
      {"NRM", with([](Rec& r) { r.s.demagNote = "NRM"; }), {R, R, R}, {"", "", ""}},
      {"AF20 note",
       with([](Rec& r) { r.s.demagNote = "AF20"; }),
       {F, R, R},
       {"level read as \"F20\"", "", ""}},
      {"AD and TD read after two letters",
       with([](Rec& r) { r.s.demagNote = "TD200"; }),
       {R, R, R},
       {"", "", ""}},
      {"room temperature",
       with([](Rec& r) { r.s.demagNote = "T20"; }),
       {M, R, R},
       {"read as NRM", "", ""}},
      {"unknown letter",
       with([](Rec& r) { r.s.demagNote = "M10"; }),
       {F, R, R},
       {"names no step", "", ""}},
      {"empty line", [] { return std::string(); }, {F, R, R}, {"empty line", "skipped", "skipped"}},
      {"P1 = 6",
       with([](Rec& r) { r.p[0] = 6; }),
       {M, R, F},
       {"specimen direction off by", "", "P1 = 6"}},
      {"P3 = 9", with([](Rec& r) { r.p[2] = 9; }), {R, R, F}, {"", "", "P3 = 9"}},
      {"P4 = 45", with([](Rec& r) { r.p[3] = 45; }), {R, R, F}, {"", "", "P4 = 45"}},
      {"tilted sample",
       with([](Rec& r) { r.s.specimenAngle2 = 30; }),
       {M, R, R},
       {"tilt-corrected direction off by", "", ""}},
      {"bedding, no lineation",
       with([](Rec& r) {
         // The third reader takes the bedding dip from the lineation trend's columns. The trend
         // stays 0 here, so it sees a dip of 0 where the record says 40.
         r.s.foliationAzimuth = 30;
         r.s.foliationDip = 40;
       }),
       {M, R, M},
       {"tilt-corrected", "",
        "bedding dip read as 0 from the lineation trend's columns (it is 40)"}},
      {"lineation trend equal to the foliation dip",
       with([](Rec& r) {
         r.s.foliationAzimuth = 30;
         r.s.foliationDip = 40;
         // With the trend also 40, the wrong columns happen to hold the right dip, so the third
         // reader's verdict turns from Misreads to ReadsRight.
         r.s.lineationTrend = 40;
       }),
       {M, R, R},
       {"tilt-corrected", "", ""}},
      {"non-integer level",
       with([](Rec& r) { r.s.demagNote = "A12.5"; }),
       {R, F, R},
       {"", "not a whole number", ""}},
      {"empty note",
       with([](Rec& r) { r.s.demagNote = ""; }),
       {F, F, R},
       {"empty note", "must start with", ""}},
      {"overflowing precision",
       [] {
         // The writer caps the precision at 9999, so the asterisks are put into the last four
         // columns by hand. The third reader also takes the column after P4, which turns 90 into
         // "90*".
         std::string t = Rec().text();
         return t.replace(76, 4, "****");
       },
       {F, D, F},
       {"precision \"****\" is not a number", "not a number", "P4 read as \"90*\""}},
      {"precision of four digits",
       [] {
         // Four digits are a valid number, so the first two readers accept them. They leave no
         // blank after P4, though, and the third reader's P4 runs into the first digit.
         std::string t = Rec().text();
         return t.replace(76, 4, "1200");
       },
       {R, R, F},
       {"", "", "runs into the precision"}},
  };
  for (const Case& c : cases) {
    // A file of one line, so no verdict here can come from averaging with a repeated step.
    std::vector<std::vector<ReaderVerdict>> v = checkRecords({c.record()});
    ASSERT_EQ(v.size(), 1u);
    ASSERT_EQ(v[0].size(), 3u);
    for (int k : {Pmag, Puffin, Paleo}) {
      EXPECT_EQ(v[0][k].verdict, c.expected[k])
          << c.what << ", reader " << k << ": " << v[0][k].how;
      // An empty expected part is found in any string, so "" leaves that reader's reason
      // unchecked; only the verdict is then compared.
      EXPECT_NE(v[0][k].how.find(c.how[k]), std::string::npos)
          << c.what << ", reader " << k << ": " << v[0][k].how;
    }
  }
}

// The advice for a field that holds no number says what it holds: only our writer's
// asterisks mean a value too wide for its field.
TEST(RecordReaders, NonNumberAdviceSaysWhatTheFieldHolds) {
  struct Case {
    RecordFieldId field;
    const char* text;
    const char* advice;
  } cases[] = {
      {RecordFieldId::X, "%123.4", "write a number in x in place of \"%123.4\""},
      {RecordFieldId::X, "", "write a number in x (it is blank)"},
      {RecordFieldId::Precision, "****",
       "write a number in precision (asterisks: the value was too wide for its field when "
       "saved)"},
  };
  for (const Case& c : cases) {
    const RecordField& f = recordField(c.field);
    std::string t = Rec().text();
    std::string text = c.text;
    // Pads on the left so that exactly f.width characters are replaced and the later fields keep
    // their columns. The text must not be longer than the field, since the unsigned difference
    // would wrap. An empty text blanks the whole field.
    t.replace(f.offset, f.width, std::string(f.width - text.size(), ' ') + text);
    // The verdict is copied because the table is a temporary: a reference to its element would
    // dangle after this statement.
    const ReaderVerdict v = checkRecords({t})[0][Pmag];
    EXPECT_EQ(v.advice, std::vector<std::string>{c.advice}) << c.text << ": " << v.how;
  }
}

TEST(RecordReaders, RepeatedNameAndNoteAveragedByPmagpyOnly) {
  std::vector<std::vector<ReaderVerdict>> v =
      checkRecords({Rec("S1", "A20").text(), Rec("S1", "A30").text(), Rec("S1", "A20").text(),
                    Rec("S1", "AD20").text()});
  ASSERT_EQ(v.size(), 4u);
  // Both lines of the pair lose their own reading; AD20 is another note, kept apart.
  EXPECT_EQ(v[0][Pmag].averagedWith, 3);
  EXPECT_EQ(v[2][Pmag].averagedWith, 1);
  EXPECT_EQ(v[0][Pmag].verdict, Verdict::Misreads);
  EXPECT_NE(v[2][Pmag].how.find("averaged with line 1"), std::string::npos);
  for (int n : {1, 3}) EXPECT_EQ(v[n][Pmag].verdict, Verdict::ReadsRight) << n;
  for (int n : {0, 1, 2, 3})
    for (int k : {Puffin, Paleo}) EXPECT_EQ(v[n][k].verdict, Verdict::ReadsRight) << n;
  // Both lines of the averaged pair count as misread, not just the repeat. Misreading alone does
  // not reject the file, so rejectedAt stays 0.
  std::vector<FileVerdict> f = fileVerdicts(v);
  EXPECT_EQ(f[Pmag].misread, 2);
  EXPECT_EQ(f[Pmag].rejectedAt, 0);
}

// Repeats over a file's lines go; a remedy given bare and with its reason is said once,
// with the reason, where it first came; a mere common ending is no shared remedy.
TEST(RecordReaders, AdviceGivenOnceEach) {
  struct Case {
    std::vector<std::string> given, said;
  } cases[] = {
      {{"write the note as A20", "remove the empty line", "write the note as A20"},
       {"write the note as A20", "remove the empty line"}},
      {{"give it X", "write a number in x", "no record carries it: give it X", "give it X"},
       {"no record carries it: give it X", "write a number in x"}},
      {{"no record carries it: give it X", "give it X"}, {"no record carries it: give it X"}},
      {{"give it X", "or give it X"}, {"give it X", "or give it X"}},
  };
  // In the last case "or give it X" ends in the same words as "give it X" but has no "reason: "
  // before them, so both are kept.
  for (const Case& c : cases) EXPECT_EQ(distinctAdvice(c.given), c.said) << c.given[0];
}

TEST(RecordReaders, NoteFormsEveryReaderReads) {
  // A null form means that the note already suits every reader. Where the note names no usable
  // treatment, as with "20" or "M10", the form offers both treatments with the level kept.
  const std::pair<const char*, const char*> cases[] = {
      {"A20", nullptr},      {"NRM", nullptr},
      {"T350", nullptr},     {"AF20", "A20"},
      {"TH100", "T100"},     {"T20", "NRM"},
      {"nrm", "NRM"},        {"a20", "A20"},
      {"20", "A20 or T20"},  {"", "NRM, A<mT> or T<C>"},
      {"M10", "A10 or T10"},
  };
  for (const auto& [note, form] : cases) {
    // Both sides turn "no form" into "(none)", so an empty optional and a null pointer compare
    // equal as text.
    std::optional<std::string> got = noteAllReadersRead(note);
    EXPECT_EQ(got.value_or("(none)"), form ? form : "(none)") << note;
  }
}

// The writer's records read back field by field through the readers' layout: every field
// holds a value no other field holds, so a field written in the wrong place shows.
TEST(RecordReaders, WrittenRecordsReadBackFieldByField) {
  struct Case {
    const char* what;
    void (*change)(Rec&);
    // Given apart from the record because Rec::text() fixes the exponent at -3; this test calls
    // buildDataRecord itself.
    float E;
    std::vector<std::string> fields;  // in record order
  } cases[] = {
      {"every field distinct",
       [](Rec& r) {
         r.s.name = "S12A";
         r.s.demagNote = "AF20";
         r.s.specimenAngle2 = 30;
         r.s.foliationAzimuth = 31;
         r.s.foliationDip = 41;
         r.s.lineationTrend = 201;
         r.s.lineationPlunge = 21;
         // P3 moves from 12 to 9 because the baseline has 12 in both P1 and P3, which would hide a
         // swap of the two.
         r.p = {12, 0, 9, 90};
       },
       -3,
       {"S12A", "AF20", "1.50", "-0.25", "12.35", "-3", "120", "30", "31", "41", "201", "21", "12",
        "0", "9", "90", "2"}},
      {"cut, rounded, too wide and capped",
       [](Rec& r) {
         r.s.name = "ABCDEFGHIJKL";
         r.s.demagNote = "";
         // "1000.00" needs seven characters and the field has six, so asterisks are written. The
         // next two values test the other edges: -0.004 becomes "0.00" without a minus sign, and
         // "-19.99" just fits.
         r.r.X = 1000;
         r.r.Y = -0.004f;
         r.r.Z = -19.994f;
         // Rounds up to 360, and the record keeps 360 rather than turning it into 0.
         r.s.specimenAngle1 = 359.6f;
         r.s.specimenAngle2 = -45;
         r.r.precision = 12345;
       },
       -12,
       {"ABCDEFGHIJ", "", "******", "0.00", "-19.99", "-12", "360", "-45", "0", "0", "0", "0", "12",
        "0", "12", "90", "9999"}},
  };
  for (const Case& c : cases) {
    Rec r;
    c.change(r);
    DataFileRecords file = splitDataFile(buildDataRecord(r.s, r.r, c.E, r.p));
    ASSERT_EQ(file.error, "") << c.what;
    ASSERT_EQ(file.records.size(), 1u) << c.what;
    const std::vector<RecordField>& fields = recordFields();
    // Must hold before the loop, which indexes both lists with one counter.
    ASSERT_EQ(fields.size(), c.fields.size()) << c.what;
    for (std::size_t i = 0; i < fields.size(); ++i)
      EXPECT_EQ(fieldText(file.records[0], fields[i]), c.fields[i])
          << c.what << ": " << fields[i].name;
  }
}

TEST(RecordReaders, SplitsLinesAsTheReadersTakeThem) {
  std::string one = Rec().text() + "\r\n";
  // Four lines come out: record, empty, record, empty. The zero bytes after them end the file and
  // add no line.
  DataFileRecords lines = splitDataLines(one + "\r\n" + one + "\r\n" + std::string(82, '\0'));
  EXPECT_EQ(lines.error, "");
  ASSERT_EQ(lines.records.size(), 4u);
  EXPECT_EQ(lines.records[1], "");
  EXPECT_EQ(lines.records[3], "");
  EXPECT_EQ(splitDataLines(one + one.substr(0, 30)).tornTail, 30u);
  EXPECT_NE(splitDataLines(one + "short\r\n").error.find("line 2 is 5 characters"),
            std::string::npos);
  std::string lf = Rec().text() + "\n";
  EXPECT_NE(splitDataLines(lf + lf).error.find("LF alone"), std::string::npos);
  EXPECT_EQ(splitDataLines("").error, "no records");
}

TEST(RecordReaders, SplitsOnlyWholeRecordsOf82Bytes) {
  std::string one = Rec().text() + "\r\n";
  DataFileRecords ok = splitDataFile(one + one);
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.records.size(), 2u);
  EXPECT_EQ(ok.tornTail, 0u);

  // A torn tail is no error: the whole record before it is still returned, and the 30 bytes left
  // over are only counted.
  DataFileRecords torn = splitDataFile(one + one.substr(0, 30));
  EXPECT_EQ(torn.error, "");
  EXPECT_EQ(torn.records.size(), 1u);
  EXPECT_EQ(torn.tornTail, 30u);

  EXPECT_EQ(splitDataFile("").error, "no records");
  // Zero bytes from the start mean that the file ends before its first record, so it gets the same
  // error as no bytes at all.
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
