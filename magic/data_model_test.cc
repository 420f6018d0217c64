/*
 * Tests the data model from two sides. The first test takes the copy built into the program
 * through magicDataModel and checks sample tables, columns, codes and vocabularies; the second
 * constructs models from tiny JSON texts that must be refused or accepted. The validations and
 * required flags looked at here also steer which columns the export writes and which site values
 * it accepts.
 */
#include "magic/data_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "magic/contribution.h"

namespace tarvo {
namespace {

TEST(MagicDataModel, LoadsTheBuiltInModel) {
  const MagicDataModel& m = magicDataModel();
  EXPECT_EQ(m.version(), "3.0");
  // Ties the built-in model to the upload order: a table named there but unknown to the model
  // fails here.
  for (const char* name : kMagicTableOrder) EXPECT_NE(m.table(name), nullptr) << name;
  EXPECT_EQ(m.table("nothing"), nullptr);

  const MagicTableModel& meas = *m.table("measurements");
  EXPECT_EQ(meas.columns.front().name, "measurement");  // the model's order
  EXPECT_TRUE(std::is_sorted(
      meas.columns.begin(), meas.columns.end(),
      [](const MagicColumn& a, const MagicColumn& b) { return a.position < b.position; }));
  const MagicColumn* af = meas.column("treat_ac_field");
  ASSERT_NE(af, nullptr);
  EXPECT_EQ(af->type, "Number");
  EXPECT_EQ(af->unit, "T");
  // Rules are kept as raw text, so the comparison depends on their exact spelling.
  EXPECT_NE(std::find(af->validations.begin(), af->validations.end(), "max(5)"),
            af->validations.end());
  EXPECT_FALSE(af->required);
  const MagicColumn* seq = meas.column("sequence");
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->type, "Integer");
  EXPECT_EQ(seq->unit, "");
  EXPECT_TRUE(seq->required);
  EXPECT_NE(std::find(seq->validations.begin(), seq->validations.end(), "unique()"),
            seq->validations.end());
  EXPECT_EQ(meas.column("no_such_column"), nullptr);

  // Codes from several groups, compared exactly.
  for (const char* code : {"LT-AF-Z", "LT-T-Z", "LT-NO", "LP-DIR-AF", "SO-MAG", "DE-BFL"})
    EXPECT_TRUE(m.isMethodCode(code)) << code;
  // The beginning of a known code is not itself a code.
  EXPECT_FALSE(m.isMethodCode("LT-AF"));
  EXPECT_FALSE(m.isMethodCode("lt-af-z"));

  const auto* quality = m.vocabulary("data_quality");
  ASSERT_NE(quality, nullptr);
  EXPECT_NE(std::find(quality->begin(), quality->end(), "g"), quality->end());
  EXPECT_EQ(m.vocabulary("nothing"), nullptr);
  EXPECT_TRUE(m.inVocabulary("lithology", "Basalt"));
  EXPECT_TRUE(m.inVocabulary("lithology", "basalt"));
  // Only case is ignored; a trailing blank still makes another value.
  EXPECT_FALSE(m.inVocabulary("lithology", "Basalt "));
  EXPECT_FALSE(m.inVocabulary("nothing", "g"));
}

TEST(MagicDataModel, RefusesTextThatIsNoModel) {
  // The array is refused by the top-level check, while the number under "tables" and the missing
  // key fail as JSON exceptions that are rethrown as runtime_error.
  EXPECT_THROW(MagicDataModel("[1]", "{}", "{}"), std::runtime_error);
  EXPECT_THROW(MagicDataModel("{\"tables\": 3}", "{}", "{}"), std::runtime_error);
  EXPECT_THROW(MagicDataModel("{}", "{}", "{}"), std::runtime_error);  // no tables
  // Covers the byte-order mark, an empty set of tables, and both vocabulary forms, with items and
  // as a bare list.
  MagicDataModel tiny("\xEF\xBB\xBF{\"data_model_version\": \"3.0\", \"tables\": {}}",
                      "{\"g\": {\"codes\": [{\"code\": \"X-1\"}]}}",
                      "{\"v\": {\"items\": [{\"item\": \"A\"}]}, \"w\": [\"b\"]}");
  EXPECT_TRUE(tiny.isMethodCode("X-1"));
  EXPECT_TRUE(tiny.inVocabulary("w", "B"));
}

}  // namespace
}  // namespace tarvo
