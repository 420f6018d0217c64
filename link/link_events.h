// What the link needs from the program while it waits for a reply, and what it tells it.
// The link itself neither paints nor keeps time: the program answers with the console's
// clock and keys and the instrument corner, a test with a virtual clock and a record.
#pragma once

#include <functional>
#include <string_view>

namespace tarvo {

using LinkHandler = std::function<void()>;

// The clock and the operator's keys around a wait.
class LinkWaits {
 public:
  virtual ~LinkWaits() = default;
  virtual double now() const = 0;
  // One step boundary of a wait on the line: it ends at `deadline`, at a key or at the
  // instrument's next byte, and runs the handlers of the keys pressed.
  virtual void stepOnLine(double deadline) = 0;
  virtual void waitSeconds(double seconds) = 0;
  // While armed, Escape runs `handler` at the step boundaries.
  virtual void armEscape(const LinkHandler& handler) = 0;
  virtual void disarmEscape() = 0;
};

// What happened on the line, for the operator. Each does nothing unless overridden.
class LinkEvents {
 public:
  virtual ~LinkEvents() = default;
  // The first byte of a measurement reply has come.
  virtual void measurementBegun() {}
  // A pass of a measurement wait: the reply so far (at most its last 27 bytes), `cut`
  // when this pass dropped bytes from its front.
  virtual void measurementEcho(std::string_view /*received*/, bool /*cut*/) {}
  // A complete reply, without its line end and cut to its last 28 characters.
  virtual void replyReceived(std::string_view /*text*/) {}
  // A measurement reply without components that is not the instrument's own error
  // (`warned`: the operator is to be told it is out of form), or with components but not
  // beginning with G (`componentsUsed`). `stop` is what Escape may do from now on.
  virtual void wrongFormat(bool /*warned*/, bool /*componentsUsed*/, const LinkHandler& /*stop*/) {}
  // The wait ended without a line; `notice` is the reply text it leaves. A measurement
  // wait ("g" or "?") takes its <Esc> hint with it.
  virtual void noMessage(std::string_view /*notice*/, bool /*measurementWait*/) {}
};

}  // namespace tarvo
