/*
 * Asks at start-up where the orientation data will come from and stores the answer in st.files().
 * One key is read and turned into way 1, 2 or 3; ways 2 and 3 are recorded directly, while way 1
 * calls whatever selection was installed beforehand.
 */
#include "shell/input_way.h"

#include <algorithm>
#include <string>

namespace tarvo {

namespace {

GeologicalSelection& installedSelection() {
  // Starts out empty, which tests as false; that is how way 1 notices that nothing was installed.
  static GeologicalSelection selection;
  return selection;
}

void showQuestion(Console& con) {
  con.printLine();
  con.printLine("--> Select way how to input data : ?  ");
  con.printLine("    Input from geological file     F1  ");
  con.printLine("    Manual input from memo-book    F2  ");
  con.printLine("    Non-oriented specimen          F3  ");
  // The cursor stands below the last option, so four rows up is the question line. showChoice
  // relies on this position to write over the "?".
  con.moveCursor(con.cursorRow() - 4, 36);  // on the "?"
}

int readWay(Console& con) {
  for (;;) {
    int way = inputWayOfKey(con.readKey());
    if (way != 0) return way;
    con.beep();
  }
}

void showChoice(Console& con, int way) {
  con.setColour(kBrightWhite);
  con.printLine("F" + std::to_string(way));
  con.setColour(kNormal);
  // With the question on row 4, the print left the cursor on row 5 and this moves it to 9, below
  // the options; row 24 is the limit.
  con.moveCursor(std::min(con.cursorRow() + 4, 24), 1);
  con.waitSeconds(0.5);
}

void runGeologicalSelection(RunState& st) {
  // Comes before the call because the selection begins its listing at this path.
  st.files().lookForGeologicalFilesIn(st.files().output().dataPath);
  if (const GeologicalSelection& selection = installedSelection()) {
    st.files().setInputWay(InputWay::GeologicalFile);
    selection(st);
    return;
  }
  Console& con = *st.wiring().console();
  con.printLine(" ### Geological file not available in this build: manual input");
  con.beep();
  con.printLine(" --> Press any key to continue");
  con.readKey();
  st.files().setInputWay(InputWay::Manual);
}

}  // namespace

void setGeologicalSelection(GeologicalSelection selection) {
  installedSelection() = std::move(selection);
}

int inputWayOfKey(const std::string& key) {
  if (key.empty()) return 0;
  // The last character: a function key Fn gives "\0" and 58 + n, the same code as the
  // plain characters ";", "<" and "=".
  int code = static_cast<unsigned char>(key.back());
  // Codes 59, 60 and 61 give 1, 2 and 3; the digit "1" has code 49 and gives 0.
  return code >= 59 && code <= 61 ? code - 58 : 0;
}

void selectInputWay(RunState& st) {
  Console& con = *st.wiring().console();
  con.clearFunctionKeys();
  showQuestion(con);
  int way = readWay(con);
  showChoice(con, way);
  if (way == 1) {
    runGeologicalSelection(st);
    return;
  }
  // The cast relies on Manual being 2 and NonOriented being 3 in InputWay.
  st.files().setInputWay(static_cast<InputWay>(way));
  if (way == 3) st.files().markNonOriented(true);
}

}  // namespace tarvo
