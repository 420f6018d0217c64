// A terminal for tests: keys are typed by a script as the screen reaches a state, the
// bell is counted, and the last rendered screen can be read back.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace tarvo {

// Thrown by a virtual wait that can make no progress: the program waits for a key the
// script does not give (or would loop for ever). The message holds the screen.
struct ScriptStuck {
  std::string screen;
};

class ScriptedTerminal : public TerminalBackend {
 public:
  using Condition = std::function<bool(const ScreenModel&)>;

  // Conditions look at the screen as last rendered: the operator types in answer to what
  // the terminal shows, never to output the program has not shown yet.
  // Types `keys` once the screen shows `text` anywhere (at once when `text` is empty).
  ScriptedTerminal& when(std::string text, std::vector<Key> keys);
  ScriptedTerminal& when(std::string text, std::string typed);
  ScriptedTerminal& whenCondition(Condition condition, std::vector<Key> keys);
  // Types at once.
  ScriptedTerminal& type(std::string typed);
  ScriptedTerminal& press(Key key);

  void render(const ScreenModel& screen, bool keyLineShown) override;
  std::optional<Key> pollKey() override;
  void bell() override { ++bells_; }

  // True when a key is waiting or the next script step's condition holds.
  bool inputReady();
  bool scriptDone() const { return steps_.empty() && ready_.empty(); }
  int bells() const { return bells_; }
  int renders() const { return renders_; }
  const ScreenModel& screen() const;
  std::string rowText(int row) const { return screen().rowText(row); }
  // True when `text` stands anywhere on the screen.
  bool shows(std::string_view text) const;

 private:
  struct Step {
    Condition condition;
    std::vector<Key> keys;
  };
  void advanceScript();

  std::deque<Step> steps_;
  std::deque<Key> ready_;
  const ScreenModel* screen_ = nullptr;
  ScreenModel shown_;  // a copy of the screen at the last render
  ScreenModel empty_;
  int bells_ = 0;
  int renders_ = 0;
};

// Keys from text: each byte is one key ('\r' is Enter).
std::vector<Key> keysOf(std::string_view typed);

}  // namespace tarvo
