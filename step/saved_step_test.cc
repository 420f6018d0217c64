/*
 * Checks that a step read from the journal and from its data record agree, that a damaged record
 * keeps what was read before the damage, and that grouping keeps the input order. The first test
 * feeds the same numbers to a journal in a temporary directory and to the record builder, then
 * compares the two readings field by field. The second overwrites single fields of a good record.
 * The third works on steps in memory alone.
 */
#include "step/saved_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "journal/journal.h"
#include "output/data_record.h"
#include "output/record_steps.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// One Save as the program makes it: what the journal gets, and the record it writes.
struct Save {
  const char* name;
  const char* note;
  float x, y, z;  // mantissas on the exponent
  float exponent;
  std::array<float, 6> angles;
  std::array<float, 4> params;
  float precision;
  HolderType holder;
  int positions;
  double volume;
};

TEST(SavedStepReaders, TheJournalAndTheRecordOfOneSaveGiveTheSameStep) {
  // Several values are chosen to show the record's rounding: 3.996 becomes 4.00 and 0.004 becomes
  // 0.00 at two decimals, and the angles 120.4 and 29.6 become 120 and 30.
  const Save saves[] = {
      {"S12A",
       "NRM",
       1.234f,
       -0.5f,
       3.996f,
       -3,
       {120, 30, 30, 40, 200, 20},
       {12, 0, 12, 90},
       2.4f,
       HolderType::Auto,
       6,
       10.8},
      {"S12A",
       "AF20",
       -9.876f,
       0.004f,
       -0.125f,
       -4,
       {120.4f, 29.6f, 0, 0, 0, 0},
       {3, 90, 9, 0},
       17.5f,
       HolderType::Auto,
       6,
       10.8},
      {"B7",
       "T350",
       0.01f,
       0,
       99.99f,
       -6,
       {0, 0, 0, 0, 0, 0},
       {12, 0, 12, 90},
       0.4f,
       HolderType::Manual,
       4,
       7},  // not oriented
      {"QX",
       "X5",
       5,
       5,
       5,
       0,
       {359, 89, 1, 1, 0, 0},
       {6, 0, 6, 0},
       9999,
       HolderType::SemiAuto,
       2,
       1},
  };
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/saved-step-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string dataFile = dir + "/A.TK4";
  VirtualClock clock;
  clock.setUtc(1798174512.345);  // 2026-12-25T04:55:12.345Z
  JournalOpen opened = Journal::open(journalPathIn(dir), clock);
  ASSERT_EQ(opened.status, JournalStatus::Ok) << opened.message;
  Journal& j = *opened.journal;
  ASSERT_TRUE(j.startRun({"TARVO ver. 1.7", dir, false, {{"COM1", "/dev/ttyS0", ""}}}));

  std::vector<std::string> records;
  for (const Save& s : saves) {
    SpecimenStart sp;
    sp.name = s.name;
    sp.note = s.note;
    for (int i = 0; i < 6; ++i) sp.angles[i] = {std::to_string(s.angles[i]), s.angles[i]};
    for (int i = 0; i < 4; ++i) sp.orientationParams[i] = s.params[i];
    sp.holderType = s.holder;
    sp.positions = s.positions;
    sp.volume = s.volume;
    // Each call fills in the id the next one needs: the specimen's for the result, both for the
    // Save, and the Save's for its state.
    RowId id = 0, result = 0, save = 0;
    ASSERT_TRUE(j.startSpecimen(sp, id));
    bool oriented = s.angles[0] != 0 || s.angles[1] != 0;
    // The modulus is a fixed 1, not worked out from x, y and z; the check below expects it back as
    // given.
    ResultEvent res{id, s.x, s.y, s.z, s.exponent, 1, s.precision, 0.5, {}, {}};
    res.dec = {10.0, oriented ? std::optional<double>(20) : std::nullopt, std::nullopt,
               std::nullopt};
    res.inc = res.dec;
    ASSERT_TRUE(j.addResult(res, result));

    SpecimenInfo info{s.name,      s.note,      s.angles[0], s.angles[1],
                      s.angles[2], s.angles[3], s.angles[4], s.angles[5]};
    MagnetizationResult m;
    m.X = s.x;
    m.Y = s.y;
    m.Z = s.z;
    m.precision = s.precision;
    records.push_back(buildDataRecord(info, m, s.exponent, s.params));
    // Taken after the push, so records count from 1, matching n + 1 in the comparison.
    int number = static_cast<int>(records.size());
    // A minute passes before each Save, so every step has its own time: the first is saved at
    // 04:56:12.345Z, the second at 04:57:12.345Z.
    clock.advance(60);
    ASSERT_TRUE(j.beginSave(
        {id, result, dataFile, dir + "/A.TXT", number, records.back(), "", 0, 0}, save));
    ASSERT_TRUE(j.setSaveState(save, SaveState::Done));
  }

  std::vector<SavedStep> fromJournal = j.savedSteps({});
  // Fatal, because the loop indexes the journal's steps by the position in saves.
  ASSERT_EQ(fromJournal.size(), std::size(saves));
  for (std::size_t n = 0; n < std::size(saves); ++n) {
    const Save& s = saves[n];
    const SavedStep& a = fromJournal[n];
    const SavedStep b = stepOfRecord(records[n], static_cast<int>(n) + 1, dataFile);
    // The note is included because two of the Saves share the name S12A.
    SCOPED_TRACE(std::string(s.name) + " " + s.note);
    // What both know alike.
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.note, b.note);
    EXPECT_EQ(a.treatment.kind, b.treatment.kind);
    EXPECT_EQ(a.treatment.level, b.treatment.level);
    EXPECT_EQ(a.exponent, b.exponent);
    EXPECT_EQ(a.params, b.params);
    EXPECT_EQ(a.oriented, b.oriented);
    EXPECT_EQ(a.dataFile, b.dataFile);
    EXPECT_EQ(a.record, b.record);
    EXPECT_EQ(b.unreadableField, -1);
    // The record's losses: mantissas to two decimals, whole angles and precision.
    const std::array<float, 3> held{s.x, s.y, s.z};
    for (int i = 0; i < 3; ++i) {
      // Exact equality holds because a float widens to double without loss.
      EXPECT_EQ(a.mantissa[i], held[i]);
      // Two decimals put a value at most 0.005 off. -0.125 reaches that limit whichever way it
      // rounds, so 1e-9 allows for binary error.
      EXPECT_NEAR(b.mantissa[i], a.mantissa[i], 0.005 + 1e-9);
    }
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(a.angles[i], s.angles[i]);
      EXPECT_EQ(b.angles[i], std::round(a.angles[i]));
    }
    EXPECT_EQ(a.precision, s.precision);
    // 17.5 lies exactly half a unit from both 17 and 18; these values are exact in binary, so no
    // extra allowance is needed.
    EXPECT_NEAR(b.precision, a.precision, 0.5);
    // What only the journal knows.
    EXPECT_EQ(a.savedAt, utcTimestamp(1798174512.345 + 60.0 * (n + 1)));
    EXPECT_EQ(a.positions, s.positions);
    EXPECT_EQ(a.holder, s.holder);
    EXPECT_EQ(a.volume, s.volume);
    EXPECT_EQ(a.modulus, 1);
    EXPECT_EQ(a.ports, std::vector<std::string>{"COM1"});
    EXPECT_NE(a.journalSpecimen, 0);
    EXPECT_FALSE(b.savedAt);
    EXPECT_FALSE(b.positions);
    EXPECT_FALSE(b.holder);
    EXPECT_FALSE(b.volume);
    EXPECT_FALSE(b.modulus);
    EXPECT_FALSE(b.dec[0]);
    EXPECT_EQ(b.journalSpecimen, 0);
    EXPECT_TRUE(b.ports.empty());
    EXPECT_EQ(b.where(), "record " + std::to_string(n + 1));
    EXPECT_EQ(a.where(), *a.savedAt);
  }
  // Closes the journal before its directory is deleted; j dangles from here on.
  opened.journal.reset();
  fs::remove_all(dir);
}

TEST(SavedStepReaders, ARecordsUnreadableFieldIsNamedAndWhatStandsBeforeItKept) {
  SpecimenInfo info{"S12A", "AF20", 120, 30, 30, 40, 200, 20};
  MagnetizationResult res;
  res.X = 1.5f;
  res.Y = -0.25f;
  res.Z = 12.345f;
  res.precision = 2.4f;
  // Keeps 80 characters, exactly up to the end of the precision field (offset 76, width 4).
  std::string r = buildDataRecord(info, res, -3, {12, 0, 12, 90}).substr(0, 80);
  SavedStep s = stepOfRecord(r, 1, "QB.TK4");
  EXPECT_EQ(unreadableFieldName(s), nullptr);
  // The float nearest 12.345 lies slightly above it, so two decimals give 12.35; the exponent -3
  // then scales it.
  EXPECT_DOUBLE_EQ(s.magnetization()[2], 12.35e-3);  // as the record rounds it
  EXPECT_EQ(s.params[3], 90);
  EXPECT_EQ(s.precision, 2);
  EXPECT_TRUE(s.oriented);

  struct Case {
    int offset, width;
    const char* field;
    bool vectorKnown;
  } cases[] = {
      {36, 4, "exponent", false},
      {18, 6, "x", false},
      {73, 3, "p4", false},
      {76, 4, "precision", true},  // the last field: the vector and angles stand before it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string junk = r;
    // Blanks and "-x" fill exactly the field's width, so the other columns stay in place: width 6
    // gives four blanks and "-x". A width below 2 would make the blank count negative.
    junk.replace(static_cast<std::size_t>(c.offset), static_cast<std::size_t>(c.width),
                 std::string(static_cast<std::size_t>(c.width - 2), ' ') + "-x");
    SavedStep bad = stepOfRecord(junk, 2, "QB.TK4");
    ASSERT_NE(unreadableFieldName(bad), nullptr);
    EXPECT_STREQ(unreadableFieldName(bad), c.field);
    EXPECT_EQ(bad.name, "S12A");
    // Nonzero can stand for "known" because the good record's z is 12.35, while a fresh step's
    // mantissas are 0.
    EXPECT_EQ(bad.mantissa[2] != 0, c.vectorKnown);
    EXPECT_EQ(bad.oriented, c.vectorKnown);
  }
}

TEST(SavedStep, GroupsBySpecimenInTheOrderOfEachOnesFirstStep) {
  std::vector<SavedStep> steps;
  // The spellings differ only in case and outer blanks, so six steps make three specimens.
  for (const char* name : {"A1", "b2", " a1", "B2", "C3", "A1 "})
    steps.push_back(savedStepNamed(name, ""));
  // The number marks each step's place in the input, so the checks can tell which steps landed in
  // a group and in what order.
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i].record = static_cast<int>(i) + 1;
  // Passes a copy; the grouping moves steps out of that copy and leaves this vector whole.
  std::vector<SpecimenSteps> groups = groupBySpecimen(steps);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].name, "A1");
  // The first spelling names the group, even though "B2" joins it later.
  EXPECT_EQ(groups[1].name, "b2");
  EXPECT_EQ(groups[2].name, "C3");
  auto records = [](const SpecimenSteps& g) {
    std::vector<int> out;
    for (const SavedStep& s : g.steps) out.push_back(s.record);
    return out;
  };
  EXPECT_EQ(records(groups[0]), (std::vector<int>{1, 3, 6}));
  EXPECT_EQ(records(groups[1]), (std::vector<int>{2, 4}));
}

}  // namespace
}  // namespace tarvo
