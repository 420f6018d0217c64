#include "shell/link_on_console.h"

#include "console/instrument_corner.h"
#include "console/screen_regions.h"

namespace tarvo {

void CornerLinkEvents::measurementBegun() {
  showMeasurementDots(console_);
}

void CornerLinkEvents::measurementEcho(std::string_view received, bool cut) {
  echoMeasurement(console_, received, cut);
}

void CornerLinkEvents::replyReceived(std::string_view text) {
  showReply(console_, text);
  // A notice left on the message row belongs to the exchange the reply ends.
  blankCorner(console_, kMessageRow);
}

void CornerLinkEvents::wrongFormat(bool warned, bool componentsUsed, const LinkHandler& stop) {
  showWrongFormat(console_, warned, componentsUsed, stop);
}

void CornerLinkEvents::noMessage(std::string_view notice, bool measurementWait) {
  showNoMessage(console_, notice, measurementWait);
}

}  // namespace tarvo
