// The real terminal: draws the Console's 25 x 80 cell model with the screen writer, using
// curses for the terminal's description and its keys, and turns keystrokes into Keys.
// Only one can be started at a time (curses is process-wide).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/screen_writer.h"
#include "platform/terminal.h"

typedef struct screen SCREEN;

namespace tarvo {

class NcursesTerminal : public TerminalBackend {
 public:
  NcursesTerminal() = default;
  ~NcursesTerminal() override { shutdown(); }
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  // Takes over the terminal on `inFd`/`outFd` (raw mode, no echo, keypad, colours). False,
  // with the reason in `error`, when they are not a terminal or TERM names no usable one.
  bool start(std::string* error, int inFd = 0, int outFd = 1);

  void render(const ScreenModel& screen, bool keyLineShown) override;
  std::optional<Key> pollKey() override;
  void bell() override;
  int inputFd() const override { return started_ ? inFd_ : -1; }
  void shutdown() override;

  // Hands out the cursor and paging keys too (platform/terminal.h); off by default, as the
  // program's dialogues have no use for them.
  void setNavigationKeys(bool on) { navigationKeys_ = on; }

  // True while the terminal is smaller than 80 x 25 and shows the notice instead.
  bool tooSmall() const { return tooSmall_; }

 private:
  void setUpColours();
  void setUpGlyphs();
  void setUpWriter();
  void send(const std::string& bytes);
  void handleResize(bool querySize);
  void showNotice();
  std::optional<Key> decode(int status, unsigned int wch);

  bool started_ = false;
  int inFd_ = -1;
  int outFd_ = -1;
  SCREEN* screen_ = nullptr;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  int colours_ = 0;
  std::array<ColourStyle, 16> styles_{};
  std::array<std::string, 256> glyphs_{};
  std::unique_ptr<ScreenWriter> writer_;
  std::string bell_;
  ScreenModel shown_;  // the last model, drawn again after a resize
  bool everRendered_ = false;
  bool tooSmall_ = false;
  bool noticeShown_ = false;
  bool navigationKeys_ = false;
};

}  // namespace tarvo
