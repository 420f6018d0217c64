// The seam between the Console's screen model and a real or scripted terminal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvo {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

struct Cell {
  std::uint8_t ch = ' ';    // byte in the PC code page (CP437)
  std::uint8_t colour = 7;  // foreground 0-15; the background is always black
  bool operator==(const Cell&) const = default;
};

// 25 x 80 cells; rows and columns counted from 1 as everywhere in the program.
struct ScreenModel {
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells{};
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = false;  // shown only while a line is being typed

  Cell& at(int row, int col) { return cells[row - 1][col - 1]; }
  const Cell& at(int row, int col) const { return cells[row - 1][col - 1]; }
  // The characters of one row (1-based), 80 bytes, for tests and diagnostics.
  std::string rowText(int row) const;
  // The whole screen as 25 lines of text, trailing blanks kept.
  std::string dump() const;
};

// A keystroke as the keyboard layer delivers it. Codes 0-255 are CP437 characters
// (13 Enter, 8 Backspace, 27 Esc); function keys F1-F10 are kFunctionKeyBase + n.
struct Key {
  int code = 0;
  bool operator==(const Key&) const = default;
};
constexpr int kFunctionKeyBase = 1000;
constexpr int kKeyEnter = 13;
constexpr int kKeyBackspace = 8;
constexpr int kKeyEscape = 27;
inline Key functionKey(int n) {
  return Key{kFunctionKeyBase + n};
}
inline bool isFunctionKey(Key k) {
  return k.code > kFunctionKeyBase && k.code <= kFunctionKeyBase + 10;
}
inline int functionKeyNumber(Key k) {
  return k.code - kFunctionKeyBase;
}
// The cursor and paging keys, for the browsing screens; the program's own dialogues read
// none of them. Their numbers are the PC keyboard's scan codes above a base of their own.
constexpr int kNavigationKeyBase = 1100;
constexpr int kKeyHome = kNavigationKeyBase + 71;
constexpr int kKeyUp = kNavigationKeyBase + 72;
constexpr int kKeyPageUp = kNavigationKeyBase + 73;
constexpr int kKeyLeft = kNavigationKeyBase + 75;
constexpr int kKeyRight = kNavigationKeyBase + 77;
constexpr int kKeyEnd = kNavigationKeyBase + 79;
constexpr int kKeyDown = kNavigationKeyBase + 80;
constexpr int kKeyPageDown = kNavigationKeyBase + 81;
inline bool isNavigationKey(Key k) {
  return k.code > kNavigationKeyBase && k.code < kNavigationKeyBase + 256;
}

class TerminalBackend {
 public:
  virtual ~TerminalBackend() = default;
  // Shows the screen model; a real backend sends only what changed since the last call.
  virtual void render(const ScreenModel& screen, bool keyLineShown) = 0;
  // The next pending keystroke, without blocking.
  virtual std::optional<Key> pollKey() = 0;
  virtual void bell() = 0;
  // File descriptor to poll for keyboard input, or -1 when there is none.
  virtual int inputFd() const { return -1; }
  // Restores the terminal; safe to call more than once.
  virtual void shutdown() {}
};

}  // namespace tarvo
