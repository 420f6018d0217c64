#include "magic/magic_table_writer.h"

#include <gtest/gtest.h>

#include "magic/contribution.h"
#include "magic/magic_consumers.h"

namespace tarvo {
namespace {

SavedStep step(const std::string& name, const std::string& note) {
  SavedStep s = savedStepNamed(name, note);
  s.dataFile = "/lab/QB.TK4";
  s.savedAt = "2026-12-25T04:56:12.345Z";
  s.mantissa = {3, 4, 1};
  s.exponent = -3;
  s.volume = 10;
  s.oriented = true;
  s.angles = {120, 30, 30, 40, 0, 0};
  s.params = {12, 0, 12, 90};
  return s;
}

std::vector<std::string> texts(const std::vector<MagicFinding>& findings) {
  std::vector<std::string> out;
  for (const MagicFinding& f : findings) out.push_back(toText(f));
  return out;
}

// Written a row at a time from the stores, the contribution is the one built whole: the same
// text, the same findings in the same order, the same consumer warnings.
TEST(MagicTableWriter, WritesAndChecksWhatTheWholeContributionWouldBe) {
  std::vector<std::string> errors;
  std::optional<MagicSiteFacts> quarry =
      readMagicSitesCsv("site,location,lat,lon\nQB,Quarry,45.25,12.5\n", magicDataModel(), &errors);
  ASSERT_TRUE(quarry);
  // Specimens interleaved as a lab measures them, one untreated only, one with a step no
  // treatment names.
  std::vector<SavedStep> steps = {step("S1", "NRM"),  step("S2", "NRM"), step("S1", "AF20"),
                                  step("S2", "T300"), step("S3", "NRM"), step("S1", "X5"),
                                  step("S1", "T100")};
  // A fit across S1's two treatments, which the check of the specimens table warns of.
  Interpretation across;
  across.specimen = "S1";
  across.n = 2;
  for (const MagicSiteFacts* sites : std::vector<const MagicSiteFacts*>{nullptr, &*quarry}) {
    SCOPED_TRACE(sites ? "with sites" : "without sites");
    MagicExportOptions options;
    options.sites = sites;
    options.allowUnknownSteps = true;
    options.interpretations = {across};
    MagicExport whole = buildMagicExport(steps, options);

    MagicStepCensus census;
    for (const SavedStep& s : steps) census.count(s);
    MagicExportBuilder builder(std::move(census), options, magicRowsInMemory);
    for (const SavedStep& s : steps) builder.add(s);
    std::vector<std::string> gaps;
    std::vector<MagicExportTable> tables = builder.finish(&gaps);
    EXPECT_EQ(gaps, whole.gaps);

    std::vector<std::string> files(tables.size());
    MagicWrittenCheck check;
    std::string why;
    ASSERT_TRUE(writeMagicTables(
        tables,
        [&](std::size_t t, std::string_view bytes) {
          files[t] += bytes;
          return true;
        },
        check, &why))
        << why;
    ASSERT_EQ(files.size(), whole.contribution.tables.size());
    for (std::size_t t = 0; t < files.size(); ++t)
      EXPECT_EQ(files[t], writeMagicTable(whole.contribution.tables[t]));
    std::vector<MagicFinding> expected = validateMagicContribution(whole.contribution);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(texts(check.findings), texts(expected));
    EXPECT_EQ(check.emptyField.size(), check.findings.size());
    EXPECT_FALSE(check.warnings.empty());
    EXPECT_EQ(check.warnings[0].table, "specimens");
    EXPECT_EQ(texts(check.warnings), texts(magicConsumerWarnings(whole.contribution)));
  }
}

// A store that cannot be read back, or a write that fails, stops the writing with why.
TEST(MagicTableWriter, AFailingStoreOrWriteStops) {
  struct Broken : MagicRowStore {
    void append(const std::vector<std::string>&) override {}
    bool forEach(const std::function<void(const std::vector<std::string>&)>&,
                 std::string* error) override {
      *error = "gone";
      return false;
    }
  };
  MagicStepCensus census;
  census.count(step("S1", "NRM"));
  for (bool brokenStore : {true, false}) {
    MagicExportOptions none;
    MagicExportBuilder builder(census, none, [&]() -> std::unique_ptr<MagicRowStore> {
      if (brokenStore) return std::make_unique<Broken>();
      return magicRowsInMemory();
    });
    builder.add(step("S1", "NRM"));
    std::vector<MagicExportTable> tables = builder.finish(nullptr);
    MagicWrittenCheck check;
    std::string why;
    EXPECT_FALSE(writeMagicTables(
        tables, [&](std::size_t, std::string_view) { return brokenStore; }, check, &why));
    EXPECT_EQ(why, brokenStore ? "gone" : "cannot write contribution");
  }
}

}  // namespace
}  // namespace tarvo
