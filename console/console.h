// The text screen and keyboard every routine talks through: a 25 x 80 cell model with
// cursor, colour and scroll window, the function-key label line, the key-trap table and
// the prompts. Key traps follow a cooperative model: every wait loop calls step(), and at
// that step boundary an armed trapped key runs its handler, nested on the caller's stack.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/terminal.h"
#include "platform/waiter.h"
#include "text/format_using.h"

namespace tarvo {

using KeyHandler = std::function<void()>;

// Colours of the program's palette (foreground on black).
enum Colour : int {
  kNormal = 7,
  kBrightWhite = 15,
  kLightGreen = 10,
  kLightRed = 12,
  kYellow = 14,
};

constexpr double kNoDeadline = std::numeric_limits<double>::infinity();
constexpr int kEscapeEntry = 16;  // entries 16-19 all stand for Esc and act as one

// What a single-key question settles. An irreversible one (exit, kill, a file appended to or
// a directory or configuration created, new values kept) is answered only by keys pressed
// once it is on screen: a stray key typed earlier must not end a run or a specimen.
enum class Settles { Reversibly, Irreversibly };

class Console {
 public:
  Console(TerminalBackend& terminal, Clock& clock, InputWaiter& waiter);

  // --- output ---
  void moveCursor(int row, int column);
  void setColour(int foreground);
  int colour() const { return colour_; }
  // Writes text at the cursor; '\n' in the text is a line end. Wraps at column 80.
  void print(std::string_view text);
  void printLine(std::string_view text = "");
  // Formats `items` through `tmpl` (see formatUsing) and prints the result.
  void printUsing(std::string_view tmpl, const std::vector<UsingItem>& items);
  void tabTo(int column);
  void blankRow(int row);  // 79 blanks from column 1
  void clearScreenArea();  // clears the scroll window, cursor to its first row
  void setWindow(int top, int bottom);
  void clearMessageArea();  // rows 20-24, then the window is rows 1-24 again
  int cursorRow() const { return screen_.cursorRow; }
  int cursorColumn() const { return screen_.cursorColumn; }

  // --- function keys and traps (entries 1-10 and 16-19) ---
  void setKeyLabel(int key, std::string label);
  const std::string& keyLabel(int key) const { return labels_[key - 1]; }
  void setKeyHandler(int entry, KeyHandler handler);
  void armKey(int entry);
  void disarmKey(int entry);
  bool isArmed(int entry) const;
  void showKeyLine();
  void hideKeyLine();
  bool keyLineShown() const { return keyLineShown_; }
  void blankFunctionKeys();
  void clearFunctionKeys();
  void armFunctionKeys();
  void disarmPositionKeys();
  void armPositionKeys();
  void armEscapeKeys(KeyHandler handler);
  void disarmEscapeKeys();
  // While set, a disarmed position key (F1-F6) pressed where the trapped keys act (no
  // prompt reads) runs `notice` at that step boundary instead of joining the type-ahead,
  // so a press the routine cannot take now is not lost unseen. Empty: the usual rule.
  void noticeDisarmedPositionKeys(KeyHandler notice) { disarmedNotice_ = std::move(notice); }
  // While set, presses of F1-F10 are dropped: neither trapped nor queued.
  // Presses already waiting for their handler are dropped too.
  void setDropFunctionKeys(bool drop);

  // --- input ---
  // Waits for one keystroke, without echo. A plain key gives a one-character text; a
  // function key Fn gives the two characters "\0" and the character with code 58 + n, a
  // cursor or paging key (only a browsing screen gets them) "\0" and its PC scan code.
  std::string readKey();
  // A keystroke if one is waiting, without waiting (trapped keys are not returned).
  std::optional<std::string> pollKey();
  // The single-key question whose text the caller has printed: reads keys, upper-cased,
  // until one is among `letters`, beeping at every other key, and returns that letter.
  // An irreversible question first drops the keys typed before it was shown.
  char askChoice(std::string_view letters, Settles settles = Settles::Reversibly);
  // The single-key question that any key answers ("any key but Y cancels"): the key as
  // readKey gives it, upper-cased. An irreversible question drops the type-ahead first.
  std::string askKey(Settles settles = Settles::Reversibly);
  // Drops every keystroke typed so far that no prompt has read, also those the terminal
  // has not handed over yet; presses of armed trapped keys still run their handlers. A
  // prompt whose answer must be typed once it is on screen calls it before it reads.
  void dropTypeAhead();
  // Prints `prompt`, "? ", and reads an edited line with echo; the cursor then goes to
  // the next row.
  std::string readLineText(std::string_view prompt);
  // Like readLineText, but the answer is a number: empty gives 0, text that is not a
  // number prints "Redo from start" and asks again.
  float readLineNumber(std::string_view prompt);
  // Reads an edited line with echo after whatever is on screen, without adding "? ".
  std::string readRawLine();

  // --- sound and time ---
  void beep();
  void tone(int hertz, int ticks);
  void waitSeconds(double seconds);
  void showIllegalValue();
  double now() const { return clock_.now(); }
  Clock& clock() { return clock_; }

  // One step boundary: shows the screen, waits until input or `deadline`, reads pending
  // keys and, when `dispatch` is set, runs the
  // handlers of armed trapped keys.
  void step(double deadline = kNoDeadline, bool dispatch = true);
  // The step boundary of a loop that reads the serial line: the wait also ends when the
  // instrument sends a byte.
  void stepOnLine(double deadline);

  // Shows the current screen on the terminal now.
  void render();

  const ScreenModel& screen() const { return screen_; }
  // The screen row as text (1-based), for checks in tests and diagnostics.
  std::string rowText(int row) const { return screen_.rowText(row); }

 private:
  struct TrapEntry {
    KeyHandler handler;
    bool armed = false;
    bool running = false;
  };
  TrapEntry& trap(int entry);
  const TrapEntry& trap(int entry) const;
  void putChar(unsigned char c);
  void lineEnd();
  void scrollWindow();
  void drawKeyLine();
  void pass(double deadline, bool dispatch, bool watchSerial);
  // `trapping`: at a step boundary that dispatches the trapped keys.
  void drainKeys(bool trapping = false);
  void dispatchTraps();
  void noteLostTypeAhead();
  std::string editLine();

  TerminalBackend& terminal_;
  Clock& clock_;
  InputWaiter& waiter_;
  ScreenModel screen_;
  int colour_ = kNormal;
  int windowTop_ = 1;
  int windowBottom_ = 24;
  std::vector<std::string> labels_ = std::vector<std::string>(10);
  bool keyLineShown_ = false;
  TrapEntry traps_[11];  // 1-10
  TrapEntry escape_;     // 16-19
  bool dropFunctionKeys_ = false;
  bool editingLine_ = false;  // a line prompt takes every key, a paste or a scanner too
  // Type-ahead overflowed: every key is dropped until a prompt reads, which then shows
  // lostNote_ while it reads (drawn over the screen in render, never into it).
  bool typeAheadLost_ = false;
  bool lostNote_ = false;
  ScreenModel noted_;  // the screen with that note, as last rendered
  std::deque<Key> keys_;
  std::deque<int> pendingTraps_;
  KeyHandler disarmedNotice_;
  bool disarmedNoticeDue_ = false;
};

// The text a key gives from readKey: see Console::readKey.
std::string keyText(Key key);
// Upper-cases a one-key answer or any text (ASCII letters only, as the PC did).
std::string upperCase(std::string_view text);

}  // namespace tarvo
