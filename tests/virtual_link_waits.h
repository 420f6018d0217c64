// The link's waits on the virtual clock, for tests that run the link with no console: an
// Escape "pressed" runs the armed handler at the next pass on the line.
#pragma once

#include "link/link_events.h"
#include "platform/clock.h"
#include "platform/virtual_waiter.h"

namespace tarvo {

struct VirtualWaits : LinkWaits {
  VirtualWaits(VirtualClock& c, VirtualWaiter& w) : clock(c), waiter(w) {}
  double now() const override { return clock.now(); }
  void stepOnLine(double deadline) override {
    if (escapePressed && armed && handler) {
      escapePressed = false;  // a key waiting ends the pass before the line is waited on
      handler();
      return;
    }
    waiter.waitUntil(deadline, true);
  }
  void waitSeconds(double seconds) override { clock.advance(seconds); }
  void armEscape(const LinkHandler& h) override {
    armed = true;
    handler = h;
  }
  void disarmEscape() override { armed = false; }

  VirtualClock& clock;
  VirtualWaiter& waiter;
  bool armed = false;
  bool escapePressed = false;
  LinkHandler handler;
};

}  // namespace tarvo
