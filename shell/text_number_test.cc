/*
 * Checks how the two number readers differ: textToNumber takes a number from the start of a text
 * and falls back to 0, while parseTypedNumber refuses an answer with anything left over.
 */
#include "shell/text_number.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(TextToNumber, ReadsTheNumberAtTheStart) {
  // "1E" gives 1 because a bare exponent letter is not part of the number.
  struct {
    const char* text;
    float value;
  } rows[] = {
      {"12,40,7", 12}, {" 135", 135}, {"\t\n-2.5x", -2.5f}, {"abc", 0}, {"", 0},
      {"1e3", 1000},   {"1E", 1},     {".5", 0.5f},         {"+7.", 7}, {"-", 0},
      {"2d2", 200},    {"1e99", 0},   {" 40 ", 40},
  };
  for (auto& r : rows) EXPECT_EQ(textToNumber(r.text), r.value) << r.text;
}

TEST(ParseTypedNumber, WholeAnswerMustBeOneNumber) {
  EXPECT_EQ(parseTypedNumber(""), 0.0f);
  EXPECT_EQ(parseTypedNumber("  "), 0.0f);
  EXPECT_EQ(parseTypedNumber(" 5.6 "), 5.6f);
  EXPECT_EQ(parseTypedNumber("-1.5E-3"), -1.5e-3f);
  for (const char* bad : {"abc", "12abc", "1,2", "--1", "1e99", "."})
    EXPECT_FALSE(parseTypedNumber(bad).has_value()) << bad;
}

}  // namespace
}  // namespace tarvo
