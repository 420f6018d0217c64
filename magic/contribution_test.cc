/*
 * Checks the text form of contributions in both directions. The round trip writes a small
 * two-table sample, compares the exact text and reads it back; the sample holds a tab inside a
 * field and an empty last field. The other tests feed the reader text with short rows, CRLF ends
 * and a byte-order mark, and text it must refuse.
 */
#include "magic/contribution.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

MagicContribution sample() {
  MagicContribution c;
  c.tables.push_back({"specimens", {"specimen", "sample"}, {{"A1", "A"}, {"B\t1", ""}}});
  c.tables.push_back({"measurements", {"measurement", "specimen"}, {{"A1-1", "A1"}}});
  return c;
}

TEST(MagicText, WritesTablesAndReadsThemBack) {
  std::string text = writeMagicUpload(sample());
  EXPECT_EQ(text,
            "tab\tspecimens\nspecimen\tsample\nA1\tA\nB 1\t\n>>>>>>>>>>\n"
            "tab\tmeasurements\nmeasurement\tspecimen\nA1-1\tA1\n");
  std::string error;
  auto back = readMagicText(text, &error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->tables.size(), 2u);
  EXPECT_EQ(back->table("specimens")->field(1, "specimen"), "B 1");
  EXPECT_EQ(back->table("measurements")->field(0, "specimen"), "A1");
  EXPECT_EQ(back->table("measurements")->field(0, "nothing"), "");
}

TEST(MagicText, ReadsCrLfAByteOrderMarkAndShortRows) {
  auto c = readMagicText("\xEF\xBB\xBFtab\tsites\r\nsite\tlat\tlon\r\nS1\t45\r\n", nullptr);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->tables[0].rows[0], (std::vector<std::string>{"S1", "45", ""}));
}

TEST(MagicText, RefusesWhatIsNoTable) {
  // In order: no text, no "tab" line, no column names, two fields under one column, an empty table
  // name.
  for (const char* text : {"", "specimen\tsample\nA1\tA\n", "tab\tsites\n",
                           "tab\tsites\nsite\nS1\tS2\n", "tab\t\nsite\n"}) {
    std::string error;
    EXPECT_FALSE(readMagicText(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
}  // namespace tarvo
