#include "console/console.h"

#include <algorithm>
#include <cctype>

#include "console/screen_regions.h"
#include "text/text_number.h"

namespace tarvo {

namespace {
constexpr size_t kTypeAhead = 16;  // keystrokes no prompt is reading, kept for the next one
constexpr size_t kMaxLine = 255;   // longest typed line
constexpr std::string_view kLostNote = " ### Too many keys typed ahead: all were dropped";

// Where the note on dropped type-ahead goes: the lowest wholly blank row, the message area
// first, never the row being typed on. Zero when the screen has none.
int blankRowForNote(const ScreenModel& s) {
  for (int r = kMessageBottom; r >= 1; --r) {
    if (r == s.cursorRow) continue;
    bool blank = true;
    for (const Cell& c : s.cells[r - 1]) blank = blank && c.ch == ' ';
    if (blank) return r;
  }
  return 0;
}
}  // namespace

std::string keyText(Key key) {
  if (isFunctionKey(key)) {
    std::string s(1, '\0');
    s.push_back(static_cast<char>(58 + functionKeyNumber(key)));
    return s;
  }
  if (isNavigationKey(key)) {  // as the PC gave them: 0 and the scan code
    std::string s(1, '\0');
    s.push_back(static_cast<char>(key.code - kNavigationKeyBase));
    return s;
  }
  return std::string(1, static_cast<char>(key.code & 0xFF));
}

std::string upperCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

Console::Console(TerminalBackend& terminal, Clock& clock, InputWaiter& waiter)
    : terminal_(terminal), clock_(clock), waiter_(waiter) {}

// --- output ---

void Console::moveCursor(int row, int column) {
  screen_.cursorRow = std::clamp(row, 1, kScreenRows);
  screen_.cursorColumn = std::clamp(column, 1, kScreenColumns);
}

void Console::setColour(int foreground) {
  colour_ = foreground & 0x0F;
}

void Console::scrollWindow() {
  for (int r = windowTop_; r < windowBottom_; ++r) screen_.cells[r - 1] = screen_.cells[r];
  for (Cell& c : screen_.cells[windowBottom_ - 1]) c = Cell{' ', static_cast<uint8_t>(colour_)};
}

void Console::lineEnd() {
  screen_.cursorColumn = 1;
  if (screen_.cursorRow == windowBottom_) {
    scrollWindow();
  } else if (screen_.cursorRow < kScreenRows) {
    ++screen_.cursorRow;
  }
}

void Console::putChar(unsigned char c) {
  if (screen_.cursorColumn > kScreenColumns) lineEnd();
  screen_.at(screen_.cursorRow, screen_.cursorColumn) = Cell{c, static_cast<uint8_t>(colour_)};
  ++screen_.cursorColumn;
}

void Console::print(std::string_view text) {
  for (char ch : text) {
    if (ch == '\n') {
      lineEnd();
    } else {
      putChar(static_cast<unsigned char>(ch));
    }
  }
  // A print that fills the last column leaves the cursor past it, as the PC did: the
  // next character starts the next row.
}

void Console::printLine(std::string_view text) {
  print(text);
  lineEnd();
}

void Console::printUsing(std::string_view tmpl, const std::vector<UsingItem>& items) {
  print(formatUsing(tmpl, items, screen_.cursorColumn));
}

void Console::tabTo(int column) {
  if (screen_.cursorColumn > column) lineEnd();
  while (screen_.cursorColumn < column) putChar(' ');
}

void Console::blankRow(int row) {
  moveCursor(row, 1);
  print(std::string(79, ' '));
}

void Console::clearScreenArea() {
  for (int r = windowTop_; r <= windowBottom_; ++r)
    for (Cell& c : screen_.cells[r - 1]) c = Cell{' ', static_cast<uint8_t>(colour_)};
  moveCursor(windowTop_, 1);
  if (windowBottom_ == kScreenRows && keyLineShown_) drawKeyLine();
}

void Console::setWindow(int top, int bottom) {
  windowTop_ = std::clamp(top, 1, kScreenRows);
  windowBottom_ = std::clamp(bottom, windowTop_, kScreenRows);
  moveCursor(windowTop_, 1);
}

void Console::clearMessageArea() {
  setWindow(kMessageTop, kMessageBottom);
  clearScreenArea();
  setWindow(1, kWorkBottom);
  // The cursor stays in the message area, where the caller writes next.
  moveCursor(kMessageTop, 1);
}

// --- function keys ---

Console::TrapEntry& Console::trap(int entry) {
  return entry >= kEscapeEntry ? escape_ : traps_[std::clamp(entry, 1, 10)];
}
const Console::TrapEntry& Console::trap(int entry) const {
  return entry >= kEscapeEntry ? escape_ : traps_[std::clamp(entry, 1, 10)];
}

void Console::setKeyLabel(int key, std::string label) {
  if (key < 1 || key > 10) return;
  labels_[key - 1] = std::move(label);
  if (keyLineShown_) drawKeyLine();
}

void Console::setKeyHandler(int entry, KeyHandler handler) {
  trap(entry).handler = std::move(handler);
}

void Console::armKey(int entry) {
  TrapEntry& t = trap(entry);
  t.armed = true;
  t.running = false;  // a handler that arms its own key lets it fire again, nested
}

void Console::disarmKey(int entry) {
  trap(entry).armed = false;
}

bool Console::isArmed(int entry) const {
  return trap(entry).armed;
}

void Console::drawKeyLine() {
  std::array<Cell, kScreenColumns>& row = screen_.cells[kScreenRows - 1];
  for (Cell& c : row) c = Cell{' ', kNormal};
  if (!keyLineShown_) return;
  // Ten cells of eight columns: the key number, then up to six characters of label.
  for (int k = 1; k <= 10; ++k) {
    int col = (k - 1) * 8;
    std::string number = std::to_string(k);
    for (char ch : number) row[col++] = Cell{static_cast<uint8_t>(ch), kNormal};
    const std::string& label = labels_[k - 1];
    for (size_t i = 0; i < label.size() && i < 6 && col < kScreenColumns; ++i)
      row[col++] = Cell{static_cast<uint8_t>(label[i]), 11};
  }
}

void Console::showKeyLine() {
  keyLineShown_ = true;
  drawKeyLine();
}

void Console::hideKeyLine() {
  keyLineShown_ = false;
  drawKeyLine();
}

void Console::blankFunctionKeys() {
  for (int k = 1; k <= 10; ++k) {
    labels_[k - 1] = "     ";
    traps_[k].armed = false;
  }
  drawKeyLine();
}

void Console::clearFunctionKeys() {
  for (int k = 1; k <= 10; ++k) {
    labels_[k - 1].clear();
    traps_[k].armed = false;
  }
  hideKeyLine();
}

void Console::armFunctionKeys() {
  for (int k = 1; k <= 10; ++k) armKey(k);
  showKeyLine();
}

void Console::disarmPositionKeys() {
  for (int k = 1; k <= 6; ++k) traps_[k].armed = false;
}

void Console::armPositionKeys() {
  for (int k = 1; k <= 6; ++k) armKey(k);
}

void Console::armEscapeKeys(KeyHandler handler) {
  escape_.handler = std::move(handler);
  armKey(kEscapeEntry);
}

void Console::disarmEscapeKeys() {
  escape_.armed = false;
}

// --- the step boundary ---

void Console::render() {
  int row = lostNote_ ? blankRowForNote(screen_) : 0;
  if (row == 0) {
    terminal_.render(screen_, keyLineShown_);
    return;
  }
  noted_ = screen_;
  for (size_t i = 0; i < kLostNote.size(); ++i)
    noted_.at(row, static_cast<int>(i) + 1) =
        Cell{static_cast<uint8_t>(kLostNote[i]), static_cast<uint8_t>(kLightRed)};
  terminal_.render(noted_, keyLineShown_);
}

void Console::drainKeys(bool trapping) {
  bool dropped = false;
  while (std::optional<Key> key = terminal_.pollKey()) {
    int entry = 0;
    if (isFunctionKey(*key)) {
      if (dropFunctionKeys_) continue;
      entry = functionKeyNumber(*key);
      if (trapping && disarmedNotice_ && entry >= 1 && entry <= 6 && !trap(entry).armed) {
        disarmedNoticeDue_ = true;
        continue;
      }
    } else if (key->code == kKeyEscape) {
      entry = kEscapeEntry;
    }
    if (entry != 0 && trap(entry).armed) {
      // A suspended entry (its handler is running) drops the press.
      if (!trap(entry).running) pendingTraps_.push_back(entry);
      continue;
    }
    // Cut at the bound, the keys would give the next prompt the start of an answer: drop
    // them all, and the rest of the burst, until a prompt reads.
    if (typeAheadLost_) {
      dropped = true;
    } else if (editingLine_ || keys_.size() < kTypeAhead) {
      keys_.push_back(*key);
    } else {
      keys_.clear();
      typeAheadLost_ = true;
      dropped = true;
    }
  }
  if (dropped) beep();
}

void Console::dispatchTraps() {
  while (!pendingTraps_.empty()) {
    int entry = pendingTraps_.front();
    pendingTraps_.pop_front();
    TrapEntry& t = trap(entry);
    if (!t.armed || t.running || !t.handler) continue;
    KeyHandler handler = t.handler;  // the handler may rebind its own entry
    t.running = true;
    handler();
    trap(entry).running = false;
  }
}

void Console::step(double deadline, bool dispatch) {
  pass(deadline, dispatch, false);
}

void Console::stepOnLine(double deadline) {
  pass(deadline, true, true);
}

void Console::pass(double deadline, bool dispatch, bool watchSerial) {
  render();
  bool waited = false;
  if (pendingTraps_.empty() || !dispatch) {
    waiter_.waitUntil(deadline, watchSerial);
    waited = true;
  }
  // A wait that the line or its deadline alone ended brought no key: the reply's next
  // command then goes out without a terminal read before it.
  if (!waited || !waiter_.keyboardQuiet()) drainKeys(dispatch);
  if (dispatch) dispatchTraps();
  if (dispatch && disarmedNoticeDue_) {
    disarmedNoticeDue_ = false;
    if (disarmedNotice_) {
      KeyHandler notice = disarmedNotice_;  // it may set another
      notice();
    }
  }
}

// --- input ---

// A prompt is reading: keys typed ahead of it were dropped, so it says so while it reads.
// The terminal's keys are the dropped burst's too: the prompt was not yet on screen.
void Console::noteLostTypeAhead() {
  if (!typeAheadLost_) return;
  drainKeys();
  typeAheadLost_ = false;
  lostNote_ = true;
}

namespace {
// Ends the note on dropped type-ahead with the read that shows it.
struct NoteShownWhileReading {
  bool& note;
  ~NoteShownWhileReading() { note = false; }
};
}  // namespace

std::string Console::readKey() {
  NoteShownWhileReading reading{lostNote_};
  noteLostTypeAhead();
  while (keys_.empty()) {
    step(kNoDeadline, false);
    noteLostTypeAhead();  // a burst while it waits overflows too
  }
  Key k = keys_.front();
  keys_.pop_front();
  return keyText(k);
}

std::optional<std::string> Console::pollKey() {
  drainKeys();
  typeAheadLost_ = false;  // a reader is here: the keys from now on are for it
  if (keys_.empty()) return std::nullopt;
  Key k = keys_.front();
  keys_.pop_front();
  return keyText(k);
}

char Console::askChoice(std::string_view letters, Settles settles) {
  // Only the first key can be type-ahead; the keys after a beep answer the question.
  for (std::string key = askKey(settles);; key = askKey()) {
    if (key.size() == 1 && letters.find(key[0]) != std::string_view::npos) return key[0];
    beep();
  }
}

std::string Console::askKey(Settles settles) {
  if (settles == Settles::Irreversibly) dropTypeAhead();
  return upperCase(readKey());
}

void Console::dropTypeAhead() {
  // The question is printed but not yet shown, so whatever the terminal holds now was
  // typed before the operator could read it.
  drainKeys();
  keys_.clear();
}

std::string Console::editLine() {
  NoteShownWhileReading reading{lostNote_};
  noteLostTypeAhead();
  struct Editing {
    bool& flag;
    explicit Editing(bool& f) : flag(f) { flag = true; }
    ~Editing() { flag = false; }
  } editing(editingLine_);
  std::string line;
  std::vector<std::pair<int, int>> positions;  // where each typed character stands
  for (;;) {
    while (keys_.empty()) step(kNoDeadline, false);
    Key k = keys_.front();
    keys_.pop_front();
    if (k.code == kKeyEnter) break;
    if (k.code == kKeyBackspace || k.code == 127) {
      if (line.empty()) continue;
      auto [r, c] = positions.back();
      positions.pop_back();
      line.pop_back();
      moveCursor(r, c);
      screen_.at(r, c) = Cell{' ', static_cast<uint8_t>(colour_)};
      continue;
    }
    if (k.code == kKeyEscape) {  // Esc clears the line being typed
      while (!positions.empty()) {
        auto [r, c] = positions.back();
        positions.pop_back();
        screen_.at(r, c) = Cell{' ', static_cast<uint8_t>(colour_)};
        moveCursor(r, c);
      }
      line.clear();
      continue;
    }
    if (isFunctionKey(k) || k.code < 32 || k.code > 255 || line.size() >= kMaxLine) {
      beep();
      continue;
    }
    if (screen_.cursorColumn > kScreenColumns) lineEnd();
    positions.emplace_back(screen_.cursorRow, screen_.cursorColumn);
    line.push_back(static_cast<char>(k.code));
    putChar(static_cast<unsigned char>(k.code));
  }
  lineEnd();
  return line;
}

std::string Console::readRawLine() {
  screen_.cursorVisible = true;
  std::string line = editLine();
  screen_.cursorVisible = false;
  return line;
}

std::string Console::readLineText(std::string_view prompt) {
  print(prompt);
  print("? ");
  return readRawLine();
}

float Console::readLineNumber(std::string_view prompt) {
  for (;;) {
    std::string answer = readLineText(prompt);
    if (std::optional<float> value = parseTypedNumber(answer)) return *value;
    printLine("Redo from start");
  }
}

// --- sound and time ---

void Console::beep() {
  terminal_.bell();
}

void Console::tone(int hertz, int ticks) {
  (void)hertz;  // a terminal has only its bell; the duration is kept
  terminal_.bell();
  double end = clock_.now() + ticks / 18.2;
  while (clock_.now() < end) step(end, false);
}

void Console::waitSeconds(double seconds) {
  // The pause ends once more than `seconds` have elapsed. The clock is finer than the
  // 1/100 s the pauses were first counted in, so the pause ends just past its length (a
  // microsecond), not at the next hundredth.
  double start = clock_.now();
  double end = start + seconds + 1e-6;
  while (clock_.now() - start <= seconds) step(end);
}

void Console::showIllegalValue() {
  print(" Illegal value" + std::string(60, ' '));
  beep();
  waitSeconds(1.0);
}

void Console::setDropFunctionKeys(bool drop) {
  dropFunctionKeys_ = drop;
  if (drop) std::erase_if(pendingTraps_, [](int entry) { return entry <= 10; });
}

}  // namespace tarvo
