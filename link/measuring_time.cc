/*
 * Asks the instrument for a measuring time and records the outcome on the link. A request changes
 * the time itself only on a confirming reply, while the revolution count follows the caller's
 * rule, so after an unconfirmed request the two can belong to different times.
 */
#include "link/measuring_time.h"

#include <string>

namespace tarvo {

namespace {

// The instrument confirms a measuring time by naming it at the start of its reply.
bool confirms(const std::string& reply, MeasuringTime t) {
  // Indexed by the enum's value, so the words must stand in the order of MeasuringTime; Unset has
  // no word and is turned away before the lookup.
  static const char* const kWords[] = {"Normal", "Short", "Long"};
  if (t == MeasuringTime::Unset) return false;
  const std::string word = kWords[static_cast<int>(t)];
  return reply.compare(0, word.size(), word) == 0;
}

}  // namespace

void resetMeasuringTime(InstrumentLink& link) {
  link.setMeasuringTime(MeasuringTime::Unset);
  link.setRevolutions(revolutionCount(MeasuringTime::Normal));
}

void forgetMeasuringTime(InstrumentLink& link) {
  link.setMeasuringTime(MeasuringTime::Unset);
}

const DeviceReply& requestMeasuringTime(InstrumentLink& link, MeasuringTime t,
                                        RevolutionsTaken revolutions) {
  sendCommand(link, measuringTimeCode(t));
  const DeviceReply& reply = awaitReply(link);
  const bool confirmed = !reply.noReply && confirms(reply.text, t);
  if (confirmed) link.setMeasuringTime(t);
  if (confirmed || revolutions == RevolutionsTaken::Always ||
      (revolutions == RevolutionsTaken::OnAnyReply && !reply.noReply))
    link.setRevolutions(revolutionCount(t));
  return reply;
}

}  // namespace tarvo
