// The instrument link wired to the console: it waits on the console's clock and keys, and
// what the line brings is painted in the instrument corner.
#pragma once

#include <string_view>

#include "console/console.h"
#include "link/link_events.h"

namespace tarvo {

class ConsoleLinkWaits : public LinkWaits {
 public:
  explicit ConsoleLinkWaits(Console& console) : console_(console) {}
  double now() const override { return console_.now(); }
  void stepOnLine(double deadline) override { console_.stepOnLine(deadline); }
  void waitSeconds(double seconds) override { console_.waitSeconds(seconds); }
  void armEscape(const LinkHandler& handler) override { console_.armEscapeKeys(handler); }
  void disarmEscape() override { console_.disarmEscapeKeys(); }

 private:
  Console& console_;
};

class CornerLinkEvents : public LinkEvents {
 public:
  explicit CornerLinkEvents(Console& console) : console_(console) {}
  void measurementBegun() override;
  void measurementEcho(std::string_view received, bool cut) override;
  void replyReceived(std::string_view text) override;
  void wrongFormat(bool warned, bool componentsUsed, const LinkHandler& stop) override;
  void noMessage(std::string_view notice, bool measurementWait) override;

 private:
  Console& console_;
};

}  // namespace tarvo
