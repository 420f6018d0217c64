#include "shell/input_way.h"

#include <gtest/gtest.h>

#include "tests/scenario.h"

namespace tarvo {
namespace {

struct InputWayTest : Scenario {
  // The wiring of the next test installs the real selection again.
  ~InputWayTest() override { setGeologicalSelection(nullptr); }
  RunOutcome ask() {
    return run([this] { selectInputWay(st); });
  }
};

TEST(InputWayKeys, FunctionKeysAndTheirCharactersSelect) {
  struct Case {
    std::string key;
    int way;
  } cases[] = {
      {keyText(functionKey(1)), 1},
      {keyText(functionKey(2)), 2},
      {keyText(functionKey(3)), 3},
      {";", 1},
      {"<", 2},
      {"=", 3},
      {"1", 0},
      {"2", 0},
      {keyText(functionKey(4)), 0},
      {std::string(1, '\r'), 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(inputWayOfKey(c.key), c.way) << int(c.key.back());
}

TEST_F(InputWayTest, QuestionAnsweredOverItsQuestionMark) {
  // From row 3 the blank line takes row 3, the question row 4 and the options rows 5-7, which
  // fixes the rows checked below.
  console.moveCursor(3, 1);
  // Waits for the last option line, so the keys arrive when the whole question is drawn.
  terminal.when("    Non-oriented specimen          F3  ",
                std::vector<Key>{Key{'1'}, functionKey(3)});
  RunOutcome r = ask();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  // "F3" starts in column 36, where the "?" was.
  EXPECT_EQ(row(4).substr(0, 38), "--> Select way how to input data : F3 ");
  EXPECT_EQ(console.screen().at(4, 36).colour, kBrightWhite);
  EXPECT_EQ(row(7).substr(0, 39), "    Non-oriented specimen          F3  ");
  EXPECT_EQ(terminal.bells(), 1);  // the "1"
  EXPECT_EQ(st.files().inputWay(), InputWay::NonOriented);
  EXPECT_TRUE(st.files().nonOriented());
  EXPECT_FALSE(console.keyLineShown());
}

TEST_F(InputWayTest, ManualInputByItsCharacter) {
  // "<" has code 60, which is way 2.
  terminal.when("--> Select way how to input data", "<");
  ASSERT_EQ(ask().end, RunEnd::Returned);
  EXPECT_EQ(st.files().inputWay(), InputWay::Manual);
  EXPECT_FALSE(st.files().nonOriented());
}

TEST_F(InputWayTest, GeologicalFileHandsOverFromTheDataPath) {
  std::string startedFrom;
  // Notes the path at the moment of the call, which proves it was set beforehand, and marks the
  // file in use itself because selectInputWay leaves that to the selection.
  setGeologicalSelection([&](RunState& s) {
    startedFrom = s.files().geological().geologicalPath;
    s.files().useGeologicalFile(true);
  });
  st.files().chooseDataPath("C:\\LAB\\");
  terminal.when("--> Select way how to input data", ";");
  ASSERT_EQ(ask().end, RunEnd::Returned);
  EXPECT_EQ(startedFrom, "C:\\LAB\\");
  EXPECT_EQ(st.files().inputWay(), InputWay::GeologicalFile);
  EXPECT_TRUE(st.files().geologicalFileInUse());
}

TEST_F(InputWayTest, GeologicalFileWithoutASelectionFallsBackToManual) {
  // A null function leaves the slot empty, as if nothing had ever been installed.
  setGeologicalSelection(nullptr);
  terminal.when("--> Select way how to input data", std::vector<Key>{functionKey(1)});
  // The notice waits for a key of its own before the run goes on.
  terminal.when(" --> Press any key to continue", " ");
  RunOutcome r = ask();
  ASSERT_EQ(r.end, RunEnd::Returned) << r.screen;
  EXPECT_NE(r.screen.find(" ### Geological file not available in this build"), std::string::npos);
  // F1 was pressed, yet the way recorded is the one the program really goes on with.
  EXPECT_EQ(st.files().inputWay(), InputWay::Manual);
  EXPECT_FALSE(st.files().geologicalFileInUse());
}

}  // namespace
}  // namespace tarvo
