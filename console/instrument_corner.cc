/*
 * Draws replies, progress lines and notices into the 28-cell corner through Console's cursor,
 * colour and print calls. Console holds one current colour, so the functions that change it set
 * kNormal again before they return, while blankCorner paints in whatever colour is current. The
 * pauses run on the Console's clock, and armed key handlers can run during them.
 */
#include "console/instrument_corner.h"

#include "console/screen_regions.h"

namespace tarvo {

namespace {

constexpr char kIllegalFormat[] = "  ## Illegal message format!";
constexpr char kDots[] = "  ..........................";
// The echo starts one column into the corner: the dots' first blank stays.
constexpr int kEchoColumn = kCornerColumn + 1;

// Reply bytes are shown as they came, except a line end, which would move the cursor.
std::string screenText(std::string_view text) {
  // Each line-end byte becomes exactly one blank, so the length the callers place the text by
  // stays the same.
  std::string s(text);
  for (char& ch : s)
    if (ch == '\n' || ch == '\r') ch = ' ';
  return s;
}

void printAt(Console& c, int row, int column, std::string_view text) {
  c.moveCursor(row, column);
  c.print(text);
}

}  // namespace

void blankCorner(Console& c, int row) {
  printAt(c, row, kCornerColumn, std::string(kCornerWidth, ' '));
}

void cornerMessage(Console& c, int row, std::string_view text, int colour, bool lineEnd) {
  c.moveCursor(row, kCornerColumn);
  c.setColour(colour);
  if (lineEnd) {
    c.printLine(text);
  } else {
    c.print(text);
  }
  c.setColour(kNormal);
}

void showProgress(Console& c, std::string_view text) {
  cornerMessage(c, 2, text, kBrightWhite);
}

std::string cornerTail(std::string_view text) {
  if (text.size() > kCornerWidth) text.remove_prefix(text.size() - kCornerWidth);
  return std::string(text);
}

std::string rightAligned(std::string_view text) {
  std::string s = cornerTail(text);
  // The tail is at most 28 long, so the count never drops below zero: "Ok" gets 26 blanks.
  s.insert(0, kCornerWidth - s.size(), ' ');
  return s;
}

void showRightAligned(Console& c, int row, std::string_view text, int colour) {
  std::string shown = cornerTail(text);
  // kCornerEnd is one past the last column: "Ok" starts at 80 - 2 = 78 and fills 78 and 79.
  c.moveCursor(row, kCornerEnd - static_cast<int>(shown.size()));
  c.setColour(colour);
  c.print(shown);
  c.setColour(kNormal);
}

void showReply(Console& c, std::string_view text) {
  if (text == "Ok") {
    blankCorner(c, 2);
    c.moveCursor(2, kCornerEnd - static_cast<int>(text.size()));
    c.setColour(kLightGreen);
    c.printLine(text);
    c.waitSeconds(0.7);
    c.setColour(kNormal);
    return;
  }
  blankCorner(c, 1);
  showRightAligned(c, 1, screenText(text), kLightGreen);
}

void showMeasurementDots(Console& c) {
  c.setColour(kNormal);
  printAt(c, 1, kCornerColumn, kDots);
}

void echoMeasurement(Console& c, std::string_view received, bool cut) {
  // Once the front is cut, the bytes shift with each arrival, so the whole tail is redrawn.
  if (cut) {
    c.setColour(kLightRed);
    printAt(c, 1, kEchoColumn, screenText(received));
  } else if (!received.empty()) {
    c.setColour(kLightGreen);
    // Only the newest byte is drawn, so a call is needed for each one: "G1" puts "1" at 53 + 2 =
    // 55, beside the "G" drawn before.
    printAt(c, 1, kEchoColumn + static_cast<int>(received.size()),
            screenText(received.substr(received.size() - 1)));
  }
  c.setColour(kNormal);
}

void showNoMessage(Console& c, std::string_view notice, bool measurementWait) {
  c.setColour(kLightRed);
  printAt(c, 1, kCornerColumn, notice);
  blankCorner(c, kMessageRow);
  if (measurementWait) blankCorner(c, 2);
  c.setColour(kNormal);
  c.tone(1000, 5);
}

void showWrongFormat(Console& c, bool warned, bool componentsUsed, const KeyHandler& stop) {
  c.moveCursor(2, kCornerColumn);
  c.setColour(kLightRed);
  if (warned) {
    c.printLine(kIllegalFormat);
    if (componentsUsed) c.tone(1000, 20);
    // Armed before the pause so that Esc can run `stop` during it; it is still armed on return.
    c.armEscapeKeys(stop);
    if (componentsUsed) c.waitSeconds(5);
  }
  c.setColour(kNormal);
}

}  // namespace tarvo
