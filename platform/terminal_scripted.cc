/*
 * Plays a queue of scripted steps as keyboard input. The builder calls append steps; inputReady
 * and pollKey first move the keys of due steps into a ready queue, then look at that queue.
 * Conditions are judged on the copy taken at the last render.
 */
#include "platform/terminal_scripted.h"

namespace tarvo {

std::vector<Key> keysOf(std::string_view typed) {
  std::vector<Key> keys;
  // Where char is signed, the cast keeps high bytes from turning negative: 0xDF stays 223.
  for (char c : typed) keys.push_back(Key{static_cast<unsigned char>(c)});
  return keys;
}

ScriptedTerminal& ScriptedTerminal::when(std::string text, std::vector<Key> keys) {
  Condition condition;
  if (!text.empty()) {
    condition = [text](const ScreenModel& s) { return s.dump().find(text) != std::string::npos; };
  }
  steps_.push_back(Step{std::move(condition), std::move(keys)});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::when(std::string text, std::string typed) {
  return when(std::move(text), keysOf(typed));
}

ScriptedTerminal& ScriptedTerminal::whenCondition(Condition condition, std::vector<Key> keys) {
  steps_.push_back(Step{std::move(condition), std::move(keys)});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::type(std::string typed) {
  return when("", std::move(typed));
}

ScriptedTerminal& ScriptedTerminal::press(Key key) {
  return when("", std::vector<Key>{key});
}

void ScriptedTerminal::render(const ScreenModel& screen, bool) {
  // The pointer lets screen() follow later changes to the caller's model, which must therefore
  // outlive its use here; the copy freezes what conditions see.
  screen_ = &screen;
  shown_ = screen;
  ++renders_;
}

const ScreenModel& ScriptedTerminal::screen() const {
  return screen_ ? *screen_ : empty_;
}

bool ScriptedTerminal::shows(std::string_view text) const {
  return screen().dump().find(text) != std::string::npos;
}

void ScriptedTerminal::advanceScript() {
  // Steps fire in order; a step whose condition holds hands over all its keys.
  while (ready_.empty() && !steps_.empty()) {
    Step& step = steps_.front();
    // An empty condition counts as met. An unmet one holds back every step behind it.
    if (step.condition && !step.condition(shown_)) return;
    for (Key k : step.keys) ready_.push_back(k);
    steps_.pop_front();
  }
}

bool ScriptedTerminal::inputReady() {
  advanceScript();
  return !ready_.empty();
}

std::optional<Key> ScriptedTerminal::pollKey() {
  advanceScript();
  if (ready_.empty()) return std::nullopt;
  Key k = ready_.front();
  ready_.pop_front();
  return k;
}

}  // namespace tarvo
