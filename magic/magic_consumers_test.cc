#include "magic/magic_consumers.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

MagicContribution withMeasurements(std::vector<std::vector<std::string>> rows) {
  MagicContribution c;
  c.tables.push_back(
      {"contribution", {"reference", "data_model_version"}, {{"This study", "3.0"}}});
  c.tables.push_back({"locations", {"location"}, {{"Lake"}}});
  c.tables.push_back({"measurements", {"specimen", "method_codes", "treat_temp"}, std::move(rows)});
  return c;
}

// Each case as measured: refused without the version; a heated step read as AF 0 where a
// row names both series; a thermal NRM with no temperature read as -273; a specimen whose
// rows name no series not loaded. And what the model cannot hold: a fit's range in two units.
TEST(MagicConsumers, WarnsOfWhatTheConsumerRefusesOrMisreads) {
  struct Case {
    const char* what;
    MagicContribution c;
    std::vector<std::string> warnings;  // "table row column: part of why"
  };
  MagicContribution noVersion = withMeasurements({{"S1", "LT-NO:LP-DIR-AF", "273"}});
  noVersion.tables[0] = {"contribution", {"reference"}, {{"This study"}}};
  MagicContribution noLocations = withMeasurements({{"S1", "LT-NO:LP-DIR-AF", "273"}});
  noLocations.tables.erase(noLocations.tables.begin() + 1);
  // Its own row, a fit in tesla, two fits with no range: the first of those is named.
  MagicContribution acrossTreatments = withMeasurements({{"S1", "LT-NO:LP-DIR-AF", "273"}});
  acrossTreatments.tables.push_back({"specimens",
                                     {"specimen", "method_codes", "result_type", "meas_step_unit"},
                                     {{"S1", "LP-DIR-AF:LP-DIR-T", "", ""},
                                      {"S1", "LP-DIR-AF:LP-DIR-T:DE-BFL", "i", ""},
                                      {"S1", "LP-DIR-AF:LP-DIR-T:DE-BFL", "i", "T"},
                                      {"S1", "LP-DIR-AF:LP-DIR-T:DE-BFP", "i", ""}}});
  Case cases[] = {
      {"clean",
       withMeasurements({{"S1", "LT-NO:LP-DIR-AF", "273"},
                         {"S1", "LT-AF-Z:LP-DIR-AF", ""},
                         {"S1", "LT-T-Z:LP-DIR-T", "373"}}),
       {}},
      {"no version", noVersion, {"contribution 0 data_model_version: not 3.0 (none)"}},
      {"no locations", noLocations, {"locations -1 : needs a locations table"}},
      {"both series on a row",
       withMeasurements(
           {{"S1", "LT-AF-Z:LP-DIR-AF:LP-DIR-T", ""}, {"S1", "LT-T-Z:LP-DIR-AF:LP-DIR-T", "373"}}),
       {"measurements 0 method_codes: a heated step as AF 0"}},
      {"thermal NRM without temperature",
       withMeasurements({{"S2", "LT-NO:LP-DIR-T", ""}, {"S2", "LT-T-Z:LP-DIR-T", "373"}}),
       {"measurements 0 treat_temp: as step -273"}},
      {"NRM only",
       withMeasurements(
           {{"S1", "LT-NO:LP-DIR-AF", "273"}, {"S3", "LT-NO:LP-NO", "273"}, {"S3", "LP-NO", ""}}),
       {"measurements 1 method_codes: S3 (NRM only"}},
      {"fit across AF and heated steps",
       acrossTreatments,
       {"specimens 1 meas_step_unit: no reader can tell which steps"}},
  };
  for (const Case& k : cases) {
    std::vector<MagicFinding> got = magicConsumerWarnings(k.c);
    ASSERT_EQ(got.size(), k.warnings.size()) << k.what << ": " << (got.empty() ? "" : got[0].why);
    for (std::size_t i = 0; i < got.size(); ++i) {
      std::string line =
          got[i].table + " " + std::to_string(got[i].row) + " " + got[i].column + ": " + got[i].why;
      std::string want = k.warnings[i];
      std::string head = want.substr(0, want.find(": ") + 2);
      EXPECT_EQ(line.rfind(head, 0), 0u) << k.what << ": " << line;
      EXPECT_NE(line.find(want.substr(head.size())), std::string::npos) << k.what << ": " << line;
      bool named =
          got[i].why.rfind(kMagicConsumer, 0) == 0 || got[i].why.rfind("the data model", 0) == 0;
      EXPECT_TRUE(named) << k.what;
    }
  }
}

}  // namespace
}  // namespace tarvo
