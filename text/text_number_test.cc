/*
 * Runs three readers over similar texts to pin down where they differ: one takes a leading number,
 * one demands that the whole text be a number, and one returns what was left over.
 */
#include "text/text_number.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarvo {
namespace {

TEST(TextToNumber, TakesTheNumberAtTheStart) {
  // "9e99" saturates to this limit; "1e-50" is also out of range but lies below 1, so it reads as
  // 0.
  const float big = std::numeric_limits<float>::max();
  struct Case {
    const char* text;
    float value;
  } cases[] = {
      {"  12.5abc", 12.5f}, {"\t\n-3", -3}, {"+4", 4},       {"1,5", 1},
      {"abc", 0},           {"", 0},        {".", 0},        {"-", 0},
      {"1.5E2", 150},       {"2d1", 20},    {"3e", 3},       {"3e+x", 3},
      {" 0012", 12},        {".5", 0.5f},   {"5.", 5},       {"1 2", 1},
      {"1e-50", 0},         {"9e99", big},  {"-9e99", -big}, {"- 5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(textToNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseTypedNumber, AcceptsOneDecimalNumberOrNothing) {
  struct Case {
    const char* text;
    // An empty optional means rejected, which keeps "abc" distinct from blank text, accepted as 0.
    std::optional<float> value;
  } cases[] = {
      {"", 0.0f},         {"   ", 0.0f},   {" 12 ", 12.0f},
      {"-1.5e1", -15.0f}, {"+.5", 0.5f},   {"1D2", 100.0f},
      {"7.", 7.0f},       {"1e-50", 0.0f}, {"12a", {}},
      {"abc", {}},        {"1 2", {}},     {".", {}},
      {"-", {}},          {"1e", {}},      {"1e40", {}},
      {"-1e40", {}},      {"1,5", {}},     {"1e99999999999999999999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseTypedNumber(c.text), c.value) << '"' << c.text << '"';
}

// "1e" leaves "e" because an exponent needs a digit; "+" has no digits at all, so its sign is
// handed back too.
TEST(UnreadTextAfterNumber, WhatTheRuleLeaves) {
  const std::pair<const char*, const char*> cases[] = {
      {"120", ""},   {" 12.5 ", ""}, {"", ""},   {"  ", ""},  {"1e3", ""},    {"12O", "O"},
      {"12 O", "O"}, {"abc", "abc"}, {"+", "+"}, {"1e", "e"}, {"-.5x ", "x"},
  };
  for (const auto& [text, rest] : cases) EXPECT_EQ(unreadTextAfterNumber(text), rest) << text;
}

}  // namespace
}  // namespace tarvo
