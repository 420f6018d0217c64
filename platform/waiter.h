// Blocks a wait loop until input may be ready or its deadline comes, so an idle program
// uses no CPU. The real one polls the terminal and the serial line; the virtual one moves
// a virtual clock to the next thing that can happen.
#pragma once

#include <functional>
#include <vector>

namespace tarvo {

class SerialPort;

class InputWaiter {
 public:
  virtual ~InputWaiter() = default;
  // Returns when the keyboard may have input, or the serial line when `watchSerial` is
  // set, or when the clock has reached `deadline` (seconds on the program's clock), or a
  // signal arrives. Never blocks past the deadline and never wakes for anything else, so
  // an idle program is not woken at all. Only waits that read the line watch it: a reply left
  // unread during a pause must not wake every pass of that pause.
  virtual void waitUntil(double deadline, bool watchSerial) = 0;
  // True when the last wait ended with nothing on the keyboard and no signal: no key can
  // have come since the keys were last read, so the pass need not ask the terminal (a
  // system call between the line's wake and its read). False when the wait cannot tell.
  virtual bool keyboardQuiet() const { return false; }
  // The serial line the wait should also watch, or nullptr.
  virtual void watchSerial(SerialPort* port) { serial_ = port; }

 protected:
  SerialPort* serial_ = nullptr;
};

}  // namespace tarvo
