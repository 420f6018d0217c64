/*
 * Tests the validator by starting from a contribution that passes and damaging one thing at a
 * time. valid() builds that contribution anew at each call, and table() and set() edit it in
 * place. The large test compares the first finding field by field and the number of findings, so
 * an extra report fails as surely as a missing one. The others cover the untouched contribution,
 * tables held without their partners, and the text form of findings. Validation here uses the
 * default data model, so the expected texts depend on its rules.
 */
#include "magic/magic_validator.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarvo {
namespace {

// A small contribution that is valid: every table the export writes, with their required
// columns, two specimens of one sample and three measurements.
MagicContribution valid() {
  MagicContribution c;
  c.tables.push_back(
      {"contribution", {"reference", "data_model_version"}, {{"This study", "3.0"}}});
  // Gives the age as age_low and age_high with no age column, which satisfies requiredUnless from
  // that side. It also omits method_codes and citations, which become required once the sites
  // table is gone, as a later test uses.
  c.tables.push_back({"locations",
                      {"location", "location_type", "geologic_classes", "lithologies", "lat_s",
                       "lat_n", "lon_w", "lon_e", "age_low", "age_high", "age_unit"},
                      {{"Lake", "Outcrop", "Igneous:Extrusive", "Basalt", "45", "45.5", "10", "11",
                        "10", "14", "Ma"}}});
  // The other way round from locations: age is given and its bounds are absent. "basalt" here and
  // "Basalt" above must both pass the vocabulary.
  c.tables.push_back({"sites",
                      {"site", "location", "method_codes", "citations", "geologic_classes",
                       "geologic_types", "lithologies", "lat", "lon", "age", "age_unit"},
                      {{"S1", "Lake", "SO-MAG", "This study", "Extrusive", "Lava Flow", "basalt",
                        "45.2", "10.5", "12", "Ma"}}});
  // The blanks around the colon are deliberate input: list items are trimmed before they are
  // looked up as method codes.
  c.tables.push_back({"samples",
                      {"sample", "site", "method_codes", "citations", "azimuth", "dip"},
                      {{"S1-1", "S1", "SO-MAG : FS-FD", "This study", "355.5", "-30"}}});
  // Two spellings of one number, "1.1e-05" and "1.1E-5", so that both exponent letters are read.
  // Both rows name the sample S1-1, which the samples table must hold.
  c.tables.push_back({"specimens",
                      {"specimen", "sample", "method_codes", "citations", "volume"},
                      {{"S1-1a", "S1-1", "LP-DIR-AF", "This study", "1.1e-05"},
                       {"S1-1b", "S1-1", "LP-DIR-AF", "This study", "1.1E-5"}}});
  // The rows vary what is allowed: blank optional numbers, "G" beside "g", a signed "+12", and
  // times with a fraction, without one, and as a date alone. The sequence numbers 1, 2 and 3 must
  // stay distinct, or unique() would report them.
  c.tables.push_back(
      {"measurements",
       {"measurement", "experiment", "specimen", "sequence", "quality", "standard", "method_codes",
        "citations", "treat_ac_field", "treat_temp", "meas_n_orient", "timestamp"},
       {{"S1-1a-1", "S1-1a-AF", "S1-1a", "1", "g", "u", "LT-NO:LP-DIR-AF", "This study", "", "",
         "6", "2026-12-25T04:55:12.345Z"},
        {"S1-1a-2", "S1-1a-AF", "S1-1a", "2", "g", "u", "LT-AF-Z:LP-DIR-AF", "This study", "0.02",
         "", "6", "2026-12-25T05:01:00Z"},
        {"S1-1b-1", "S1-1b-AF", "S1-1b", "3", "G", "s", "LT-T-Z:LP-DIR-T", "This study", "", "573",
         "+12", "2026-12-25"}}});
  return c;
}

MagicTable& table(MagicContribution& c, const char* name) {
  // Returns a reference into c, so edits reach the contribution itself. A misspelt name throws
  // instead of letting a case pass with nothing broken.
  for (MagicTable& t : c.tables)
    if (t.name == name) return t;
  throw std::logic_error(name);
}

void set(MagicContribution& c, const char* name, std::size_t row, const char* column,
         const char* value) {
  MagicTable& t = table(c, name);
  // Both at() calls throw for a bad position. A negative index for an unknown column turns into a
  // huge std::size_t and so throws as well, rather than writing outside the row.
  t.rows.at(row).at(static_cast<std::size_t>(t.column(column))) = value;
}

TEST(MagicValidator, PassesAValidContribution) {
  auto findings = validateMagicContribution(valid());
  // Adds a failure per finding with its full text, so a broken rule shows at once which field it
  // hit.
  for (const MagicFinding& f : findings) ADD_FAILURE() << toText(f);
}

TEST(MagicValidator, FindsWhatIsWrongInEachBrokenContribution) {
  // expected is compared with the first finding alone; count covers the rest, and is 1 unless a
  // case says otherwise.
  struct Case {
    const char* what;
    std::function<void(MagicContribution&)> breakIt;
    MagicFinding expected;
    std::size_t count = 1;  // findings in all
  };
  // A few cases rest on details. A sample of " " is empty once trimmed. lat_n set to 44 breaks two
  // rules, and lat_s is told first because it stands first in the header. "5000" exceeds the limit
  // for small numbers in row 0 (1024) and in row 2 (4 * 2 + 1024 = 1032), so both go by text.
  // 2026-02-29 has the right form but 2026 is no leap year.
  const Case cases[] = {
      {"unknown table",
       [](MagicContribution& c) {
         // The table is skipped once its name is unknown, so its column x adds no second finding.
         c.tables.push_back({"spinners", {"x"}, {{"1"}}});
       },
       {"spinners", -1, "", "not a table of the MagIC 3.0 data model"}},
      {"unknown column",
       [](MagicContribution& c) {
         // Header and rows grow together. The two rows hold a value each, yet the column is told
         // once, for the table as a whole.
         table(c, "specimens").columns.push_back("spin_rate");
         for (auto& row : table(c, "specimens").rows) row.push_back("7");
       },
       {"specimens", -1, "spin_rate", "not a column of specimens"}},
      {"required column missing from the table",
       [](MagicContribution& c) {
         // The field must leave every row along with the header name, or the later columns would
         // shift against their values and raise other findings. Three rows lack the column, but a
         // missing required column is told once, with row -1.
         MagicTable& t = table(c, "measurements");
         int q = t.column("quality");
         t.columns.erase(t.columns.begin() + q);
         for (auto& row : t.rows) row.erase(row.begin() + q);
       },
       {"measurements", -1, "quality", "a required column is missing"}},
      {"required column empty",
       [](MagicContribution& c) { set(c, "specimens", 1, "sample", " "); },
       {"specimens", 1, "sample", "required but empty"}},
      {"age or its bounds",
       [](MagicContribution& c) { set(c, "sites", 0, "age", ""); },
       {"sites", 0, "age", "required unless age_low and age_high are given"}},
      {"age without its upper bound",
       [](MagicContribution& c) { set(c, "locations", 0, "age_high", ""); },
       {"locations", 0, "age", "required unless age_low and age_high are given"}},
      {"Number not a number",
       [](MagicContribution& c) { set(c, "measurements", 1, "treat_ac_field", "20mT"); },
       {"measurements", 1, "treat_ac_field", "\"20mT\" is not a finite decimal number"}},
      {"Number not finite",
       [](MagicContribution& c) { set(c, "measurements", 2, "treat_temp", "1e999"); },
       {"measurements", 2, "treat_temp", "\"1e999\" is not a finite decimal number"}},
      {"Number nan",
       [](MagicContribution& c) { set(c, "sites", 0, "lat", "nan"); },
       {"sites", 0, "lat", "\"nan\" is not a finite decimal number"}},
      {"Integer 1.5",
       [](MagicContribution& c) { set(c, "measurements", 0, "sequence", "1.5"); },
       {"measurements", 0, "sequence", "\"1.5\" is not a whole number"}},
      {"max exceeded",
       [](MagicContribution& c) { set(c, "measurements", 1, "treat_ac_field", "7"); },
       {"measurements", 1, "treat_ac_field", "7 above max(5)"}},
      {"min not reached",
       [](MagicContribution& c) { set(c, "measurements", 2, "treat_temp", "-1"); },
       {"measurements", 2, "treat_temp", "-1 below min(0)"}},
      {"bound from another column",
       [](MagicContribution& c) { set(c, "locations", 0, "lat_n", "44"); },
       {"locations", 0, "lat_s", "45 above lat_n (44)"},
       2},
      {"cv value not allowed",
       [](MagicContribution& c) { set(c, "measurements", 0, "quality", "ok"); },
       {"measurements", 0, "quality", "\"ok\" is not in the vocabulary data_quality"}},
      {"cv item of a list not allowed",
       [](MagicContribution& c) { set(c, "sites", 0, "lithologies", "Basalt:Moonrock"); },
       {"sites", 0, "lithologies", "\"Moonrock\" is not in the vocabulary lithology"}},
      {"unknown method code",
       [](MagicContribution& c) { set(c, "measurements", 1, "method_codes", "LT-AF:LP-DIR-AF"); },
       {"measurements", 1, "method_codes", "\"LT-AF\" is no method code"}},
      {"empty list item",
       [](MagicContribution& c) {
         set(c, "measurements", 1, "method_codes", "LT-AF-Z::LP-DIR-AF");
       },
       {"measurements", 1, "method_codes", "\"LT-AF-Z::LP-DIR-AF\" has an empty item"}},
      {"specimen not in specimens",
       [](MagicContribution& c) { set(c, "measurements", 2, "specimen", "S1-1c"); },
       {"measurements", 2, "specimen", "\"S1-1c\" is not in specimens.specimen"}},
      {"sample not in samples",
       [](MagicContribution& c) { set(c, "specimens", 0, "sample", "S2"); },
       {"specimens", 0, "sample", "\"S2\" is not in samples.sample"}},
      {"duplicate sequence",
       [](MagicContribution& c) { set(c, "measurements", 2, "sequence", "1"); },
       {"measurements", 2, "sequence", "\"1\" is also in row 1"}},
      {"duplicate sequence far above the rows, then near them",
       [](MagicContribution& c) {
         set(c, "measurements", 0, "sequence", "5000");
         set(c, "measurements", 2, "sequence", "5000");
       },
       {"measurements", 2, "sequence", "\"5000\" is also in row 1"}},
      {"bad timestamp: no such day",
       [](MagicContribution& c) { set(c, "measurements", 0, "timestamp", "2026-02-29"); },
       {"measurements", 0, "timestamp",
        "\"2026-02-29\" is not an ISO 8601 time such as 2026-12-25T04:55:12.345Z"}},
      {"bad timestamp: a local date",
       [](MagicContribution& c) { set(c, "measurements", 1, "timestamp", "25.12.2026 04:55"); },
       {"measurements", 1, "timestamp",
        "\"25.12.2026 04:55\" is not an ISO 8601 time such as 2026-12-25T04:55:12.345Z"}},
      {"bad timestamp: hour 24",
       [](MagicContribution& c) { set(c, "measurements", 1, "timestamp", "2026-12-25T24:00:00Z"); },
       {"measurements", 1, "timestamp",
        "\"2026-12-25T24:00:00Z\" is not an ISO 8601 time such as 2026-12-25T04:55:12.345Z"}},
      {"no table at all",
       [](MagicContribution& c) { c.tables.clear(); },
       {"", -1, "", "the contribution holds no table"}},
  };
  for (const Case& k : cases) {
    // A fresh contribution per case keeps one case's damage out of the next.
    MagicContribution c = valid();
    k.breakIt(c);
    auto findings = validateMagicContribution(c);
    // Must be an ASSERT: it leaves the test when the count differs, so findings[0] below is never
    // read from an empty vector. The message names the case and shows the last finding, if there
    // is one.
    ASSERT_EQ(findings.size(), k.count)
        << k.what << ": " << (findings.empty() ? "no finding" : toText(findings.back()));
    // Order counts here: findings about the header come before those of the rows, and within a row
    // the header's columns come in their order, before the absent ones.
    const MagicFinding& f = findings[0];
    EXPECT_EQ(f.table, k.expected.table) << k.what;
    EXPECT_EQ(f.row, k.expected.row) << k.what;
    EXPECT_EQ(f.column, k.expected.column) << k.what;
    EXPECT_EQ(f.why, k.expected.why) << k.what;
  }
}

TEST(MagicValidator, ChecksReferencesOnlyToTablesItHolds) {
  // A measurements file on its own: its specimens are not known, so not wrong.
  MagicContribution c = valid();
  // With no specimens table held, the lookup for the in() rule gives null and the specimen names
  // are left alone. The other rules still run on these rows.
  MagicContribution alone;
  alone.tables.push_back(table(c, "measurements"));
  EXPECT_TRUE(validateMagicContribution(alone).empty());
  // Without sites, locations must name their method codes and citations.
  MagicContribution noSites = valid();
  // The names of sites in locations and samples stay, but nothing is reported for them. What
  // changes is requiredUnlessTable, whose callback now says that sites is not held.
  std::erase_if(noSites.tables, [](const MagicTable& t) { return t.name == "sites"; });
  std::vector<std::string> texts;
  for (const MagicFinding& f : validateMagicContribution(noSites)) texts.push_back(toText(f));
  // Both columns are absent from the header yet not required in all cases, so they are told for
  // row 1 and not for the table. Comparing the whole list also fixes their order, that of the
  // model's columns.
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "locations row 1, method_codes: required when the contribution has no sites table",
                "locations row 1, citations: required when the contribution has no sites table"}))
      << ::testing::PrintToString(texts);
}

TEST(MagicValidator, WritesFindingsForAPerson) {
  // The stored row 2 is the third data row and must read as "row 3".
  EXPECT_EQ(toText({"measurements", 2, "treat_ac_field", "7 above max(5)"}),
            "measurements row 3, treat_ac_field: 7 above max(5)");
  // With row -1 the row part drops out while the column stays; with no column either, the table
  // name alone stands before the colon.
  EXPECT_EQ(toText({"measurements", -1, "quality", "a required column is missing"}),
            "measurements, quality: a required column is missing");
  EXPECT_EQ(toText({"spinners", -1, "", "not a table"}), "spinners: not a table");
}

}  // namespace
}  // namespace tarvo
