#include "link/reply_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo {
namespace {

struct Row {
  std::string text;
  bool failed, seriesEnd, noData, instrumentError, beginsWithG;
  int star, range;
  float r1, r2;
};

TEST(ReplyParser, Table) {
  using namespace std::string_literals;
  const Row rows[] = {
      // The instrument's own examples.
      {"GR4M* +0184 +1367 A4| 0.1%", false, true, false, false, true, 5, 4, 1.84f, 13.67f},
      {"GR5M* -0224 -0049 A5| 0.1%", false, true, false, false, true, 5, 5, -22.4f, -4.9f},
      // No "|": not the end of a series; range 6 leaves the integers as they are.
      {"GR6M* +0012 -0003 A6  0.1%", false, false, false, false, true, 5, 6, 12, -3},
      // Instrument error: "#" fails the line, and without "* " there is nothing to read.
      {"GR4M#E measurement error", true, false, true, true, true, 0, 0, 0, 0},
      {"GR4M#E* +0184 +1367 A4|", true, true, false, true, true, 7, 4, 1.84f, 13.67f},
      {"Normal", false, false, true, false, false, 0, 0, 0, 0},
      {"", false, false, true, false, false, 0, 0, 0, 0},
      // "*" not followed by a blank, or at the very end.
      {"GR4M*+0184 +1367 A4|", false, true, true, false, true, 5, 0, 0, 0},
      {"GR4M*", false, false, true, false, true, 5, 0, 0, 0},
      // Short lines: groups beyond the end give 0, a cut group gives what stands there.
      {"GR4M* +01", false, false, false, false, true, 5, 0, 1e-6f, 0},
      {"GR4M* +0184 +13", false, false, false, false, true, 5, 0, 184e-6f, 13e-6f},
      // Blanks inside a group are skipped; a letter ends it.
      {"GR3M* + 1 8 -12x4 A3", false, false, false, false, true, 5, 3, 0.018f, -0.012f},
      // Not beginning with "G", yet valid components.
      {"XR4M* +0184 +1367 A4|", false, true, false, false, false, 5, 4, 1.84f, 13.67f},
      // A non-digit range reads as 0.
      {"GR4M* +0184 +1367 AX|", false, true, false, false, true, 5, 0, 184e-6f, 1367e-6f},
      // NUL and high-bit bytes are just other characters.
      {"G\0R4* +0184 +13\xE7"
       "7 A4|"s,
       false, true, false, false, true, 5, 4, 1.84f, 0.13f},
      {"\xFF\x80* +0001 +0002 A9"s, false, false, false, false, false, 3, 9, 1000, 2000},
      // A 30-character line: only the first "*" counts.
      {"GR4M* +0184 +1367 A4| 0.1%*  x", false, true, false, false, true, 5, 4, 1.84f, 13.67f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("reply \"" + row.text + "\"");
    ReplyFields f = parseReply(row.text);
    EXPECT_EQ(f.failed, row.failed);
    EXPECT_EQ(f.seriesEnd, row.seriesEnd);
    EXPECT_EQ(f.noData, row.noData);
    EXPECT_EQ(f.instrumentError, row.instrumentError);
    EXPECT_EQ(f.beginsWithG, row.beginsWithG);
    EXPECT_EQ(f.starPosition, row.star);
    EXPECT_EQ(f.range, row.range);
    EXPECT_FLOAT_EQ(f.r1, row.r1);
    EXPECT_FLOAT_EQ(f.r2, row.r2);
  }
}

TEST(ReplyParser, GroupValues) {
  EXPECT_FLOAT_EQ(replyGroupValue("  -1.5", 1, 6), -1.5f);
  EXPECT_FLOAT_EQ(replyGroupValue("+-12", 1, 4), 0);        // a second sign ends it
  EXPECT_FLOAT_EQ(replyGroupValue("12.3.4", 1, 6), 12.3f);  // so does a second point
  EXPECT_FLOAT_EQ(replyGroupValue("1e3", 1, 3), 1);         // no exponent in a reply group
  EXPECT_FLOAT_EQ(replyGroupValue("abc", 10, 5), 0);
  EXPECT_FLOAT_EQ(replyGroupValue("abc", 0, 5), 0);
}

}  // namespace
}  // namespace tarvo
